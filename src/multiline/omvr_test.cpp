/*
 * Polls an ОМВР unit for its lamps and texts and runs the debug transactions that read and write
 * its memory. Everything passes through UnitExchange, which leaves the answer in reply_ and
 * error_; the next exchange reuses both, so each step must take its answer before sending again.
 * Tick is the periodic path, while the debug methods chain Send calls and stop at the first one
 * that fails. The timing state of the line frame is shared by all instances.
 */
#include "multiline/omvr_test.h"

#include <chrono>
#include <optional>
#include <thread>

#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "platform/ticks.h"
#include "site/controller_identity.h"

namespace multiline {

namespace {
// One object for every OmvrTest: each frame gets its address, and ClearErrors changes its cycle
// time for all of them.
lines::PollClass g_omvr_class;
constexpr uint8_t kOmvrUnitCommand = 4;
constexpr int kOmvrBellPolls = 30;
}  // namespace

OmvrTest::OmvrTest(uint8_t address) : frame_(address, lines::FrameValues{1, true, 99}, &g_omvr_class) {}

std::string OmvrTest::Open() {
  if (!frame_.ReadIdentity()) return "ОМВР (МЗР без ID)";
  return foundation::CFormat("ОМВР (МЗР ID=%u VER=%u [%s])", static_cast<unsigned>(frame_.identity().id),
                             static_cast<unsigned>(frame_.identity().version), frame_.ModelName().c_str());
}

bool OmvrTest::UnitExchange(uint8_t byte) { return frame_.Quiet(byte, kOmvrUnitCommand, &reply_, &error_); }

const char* OmvrTest::StateText(uint8_t state) { return GetOmvrExchangeStatusName(state); }

const char* OmvrTest::SignalText(uint8_t line_byte) {
  static const char* const kTexts[4] = {"нет сигналов в линии", "обнаружен длинный гудок",
                                        "обнаружено \"Занято\"", "сигналы не определяются"};
  // The top two bits give an index of 0 to 3, so any byte stays inside the table; 0xC0 selects the
  // last text.
  return kTexts[line_byte >> 6];
}

std::string OmvrTest::FrequencyText(uint16_t n) {
  // Held as int so that n = 0 gives 65536 rather than 0. For n = 63869 the period is 1667 and the
  // text is "25.0"; for n = 0 the result 0.6 is shown as ".6".
  const int period = 65536 - n;
  if (period == 1) return "-";
  std::string text = foundation::FormatFixedPoint(16000000.0 / (12.0 * 32.0 * period), 1);
  // "##.0": no digit before the point when the whole part is 0.
  if (text.rfind("0.", 0) == 0) text.erase(0, 1);
  return text;
}

void OmvrTest::Tick() {
  if (!frame_.BeginTick()) return;
  const uint64_t t0 = sys::GetTickCount64();
  auto messages_after = [&](uint64_t ms) {
    if (process_messages && sys::GetTickCount64() - t0 > ms) process_messages();
  };
  // The steps run in a lambda called on the spot, so a return after a failed exchange leaves only
  // the steps and still reaches EndTick below.
  [&] {
    if (!UnitExchange(0x25)) return frame_.Fail("Ошибка чтения состояние линии (ком.25h)");
    if (!UnitExchange(0x21)) return frame_.Fail("Ошибка получения статуса (ком.21h)");
    // Without bit 7 the reply is not taken as a line state and the lamps keep their last colours.
    if (reply_ & 0x80) {
      const uint8_t s = reply_;
      // Bits 1, 2, 3 and 5 light their lamp when clear, the others when set: 0x80 gives red for
      // lamps 1, 2, 3 and 5.
      const bool red[7] = {(s & 0x01) != 0, !(s & 0x02), !(s & 0x04), !(s & 0x08),
                           (s & 0x10) != 0, !(s & 0x20), (s & 0x40) != 0};
      for (int i = 0; i < 7; ++i) line_lamps_[i].red = red[i];
    }
    messages_after(100);
    if (!UnitExchange(0x22)) return frame_.Fail("Ошибка получения ошибок (ком.22h)");
    state_text_ = StateText(reply_);
    for (int i = 0; i < 3; ++i) state_lamps_[i].red = (reply_ >> (7 - i)) & 1;
    messages_after(200);
    if (UnitExchange(0x40)) {
      signal_text_ = SignalText(reply_);
      for (int i = 0; i < 3; ++i) error_lamps_[i].red = (reply_ >> (2 - i)) & 1;
    } else {
      // Unlike the failures above, this one does not end the tick: the ringing level is still
      // measured.
      frame_.MarkFailed();
    }
    if (auto_bell) {
      bell_text_ = "?";
      bell_red_ = true;
      bell_value_ = 0;
      bool fetched = false;
      if (UnitExchange(0x48)) {
        // Up to 30 tries with a 10 ms sleep before each, so a level that never comes costs at
        // least 300 ms and leaves the red "?" standing.
        for (int i = 0; i < kOmvrBellPolls && !fetched; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          fetched = UnitExchange(0x21) && error_ == 0;
          if (!fetched) messages_after(200);
        }
      }
      if (fetched) {
        bell_text_ = std::to_string(reply_);
        bell_red_ = false;
        bell_value_ = reply_;
      }
    }
  }();
  // Taken before EndTick closes the tick. A tick that BeginTick turns down leaves the previous
  // value.
  last_tick_good_ = !frame_.tick_failed();
  frame_.EndTick();
}

void OmvrTest::ClearErrors() {
  UnitExchange(0x23);
  // Set whether or not the exchange came through.
  g_omvr_class.last_cycle_end = sys::GetTickCount64();
}

OmvrTest::Result OmvrTest::Send(uint8_t byte, bool check_flag, int echo) {
  // The exchange and its flag are judged before the echo, since the reply means nothing if they
  // failed. An echo of -1 can match no byte and stands for no check.
  if (!UnitExchange(byte) || (check_flag && error_ != 0)) return Result::kExchange;
  if (echo >= 0 && reply_ != echo) return Result::kEcho;
  return Result::kOk;
}

const char* OmvrTest::ResultText(Result result) {
  switch (result) {
    case Result::kExchange: return "Не удалось выполнить обмен с ОМВР...";
    case Result::kEcho: return "Ошибка в обмене с ОМВР...";
    case Result::kChecksum: return "Ошибка KS...";
    case Result::kOk: break;
  }
  return "";
}

OmvrTest::Result OmvrTest::ReadBellParameters() {
  // Cleared first, so a failed read leaves the level empty, while EditDel and EditFr keep their
  // old text.
  EditBellLevel.clear();
  const uint8_t header[4] = {0x35, 0xED, 0x1F, 0xFF};
  for (int i = 0; i < 4; ++i)
    if (Result r = Send(header[i], i > 0, i > 0 ? header[i - 1] : -1); r != Result::kOk) return r;
  uint8_t data[16] = {};
  // The sum starts with the address bytes sent in the header: 0xED + 0x1F = 0x10C, kept as 0x0C.
  // Starting from 0 would fail the comparison with the unit's sum.
  uint8_t sum = static_cast<uint8_t>(0xED + 0x1F);
  for (uint8_t& d : data) {
    if (Result r = Send(0xFF, true); r != Result::kOk) return r;
    d = reply_;
    sum = static_cast<uint8_t>(sum + d);
  }
  if (Result r = Send(0x21, true); r != Result::kOk) return r;
  if (reply_ != sum) return Result::kChecksum;
  EditBellLevel = std::to_string(data[2]);
  // Reading starts at kBellTimerLow, so bytes 0 and 1 are the timer, low byte first, and byte 2 is
  // the level. 0x7D and 0xF9 give 63869.
  const auto n = static_cast<uint16_t>(data[0] + 256 * data[1]);
  EditDel = std::to_string(n);
  EditFr = FrequencyText(n);
  return Result::kOk;
}

OmvrTest::Result OmvrTest::WriteUnitByte(uint16_t address, uint8_t byte) {
  const auto low = static_cast<uint8_t>(address & 0xFF);
  const auto high = static_cast<uint8_t>(address >> 8);
  // The sum covers address and value but not the command: 0x7D to 0x1FED gives 0xED + 0x1F + 0x7D
  // = 0x189, sent as 0x89.
  const auto check = static_cast<uint8_t>(low + high + byte);
  const uint8_t bytes[5] = {0x36, low, high, byte, check};
  for (int i = 0; i < 5; ++i)
    if (Result r = Send(bytes[i], i > 0, i > 0 ? bytes[i - 1] : -1); r != Result::kOk) return r;
  if (Result r = Send(0x15, true); r != Result::kOk) return r;
  // The reply to 0x15 must equal the check byte, the one byte whose echo the loop has not
  // compared.
  return reply_ == check ? Result::kOk : Result::kChecksum;
}

OmvrTest::Result OmvrTest::WriteBellTimer(const std::string& frequency_text, bool high, std::string* refusal) {
  // The frequency as shown ("25.0") or typed with a comma: its decimals count.
  if (foundation::ReadFieldDecimal(frequency_text, 0, 0)) return Result::kOk;
  const std::optional<double> typed = foundation::ReadFieldDecimal(frequency_text, kMinBellHz, kMaxBellHz);
  if (!typed) {
    if (refusal) *refusal = foundation::FieldRangeMessage(frequency_text, kMinBellHz, kMaxBellHz);
    // Refused text also returns kOk, so a caller has to look at the refusal to know that nothing
    // was written.
    return Result::kOk;
  }
  const double f = *typed;
  const double x = 16000000.0 / (12.0 * 32.0 * f);
  // For 25 Hz x is 1666.67 and n is 63869 (0xF97D): the low write sends 0x7D, the high write 0xF9.
  // Each call writes one half, so a new frequency takes two calls. The lower limit of 1 Hz keeps n
  // positive.
  const auto n = static_cast<int64_t>(65536.0 - x);
  EditDel = std::to_string(static_cast<int64_t>(x)) + " (" + std::to_string(n) + ")";
  return high ? WriteUnitByte(kBellTimerHigh, static_cast<uint8_t>((n / 256) & 0xFF))
              : WriteUnitByte(kBellTimerLow, static_cast<uint8_t>(n & 0xFF));
}

bool OmvrTest::ReadRam(const std::string& address_text, std::string* refusal) {
  const std::optional<int64_t> address = foundation::ReadFieldInteger(address_text, 0, 255);
  if (!address) {
    if (refusal) *refusal = foundation::FieldRangeMessage(address_text, 0, 255);
    return false;
  }
  const auto a = static_cast<uint8_t>(*address);
  EditRamAdr = std::to_string(a);
  EditRamVal.clear();
  // The address goes out twice, and only the reply to the last byte, 0x15, is the value. Echoes
  // are not compared here.
  for (uint8_t byte : {uint8_t{0x41}, a, a, uint8_t{0x46}, uint8_t{0x15}})
    if (Send(byte, true) != Result::kOk) return false;
  EditRamVal = std::to_string(reply_);
  return true;
}

}  // namespace multiline
