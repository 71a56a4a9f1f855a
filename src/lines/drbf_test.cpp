/*
 * Tests and sets up a ДРБФ serial adapter on the device line and keeps the results as texts,
 * colours and flags for a window to show. Open reads the identity, settings and serial number and
 * decides which pages are visible; Tick then does one round of the given page and returns the
 * interval to the next. Most commands go through Exchange, which also feeds the link quality,
 * while the serial number's cells go through MemoryExchange, which does not. WriteSettings
 * compares against the values ReadSettings stored, so the reading must come first.
 */
#include "lines/drbf_test.h"

#include <chrono>
#include <thread>

#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "foundation/text_hex.h"
#include "lines/line_test_conventions.h"
#include "link/controller_connection.h"
#include "link/link_settings.h"
#include "services/current_connection.h"
#include "site/controller_identity.h"

namespace lines {

namespace {

// Command bytes. The data byte sent along often picks the action: kBuffers with 0 and 1 asks for
// the transmit and receive buffer sizes, with 2 and 3 for the receive and transmit counts.
constexpr uint8_t kReceive = 3, kRts = 5, kSend = 7, kBuffers = 8, kReadParams = 9, kSetParams = 10,
                  kStoreParams = 11, kTemState = 32, kPortStatus = 60, kReset = 61, kStopTx = 62,
                  kReadInterface = 64, kSetInterface = 65, kStoreInterface = 66, kLoop485Mode = 67, kVcc = 68,
                  kSwitchTimes = 77, kDrbfSelectByte = 100, kDrbfWriteByte = 101, kLineVoltage = 210,
                  kThresholdKind = 240, kDrbfSetThreshold = 245, kIdentity = 255, kVersion = 248;
constexpr uint8_t kDrbfSerialAddress = 32;
constexpr uint8_t kThresholdByte = 18;  // memory: the receive threshold
// Bits of the second byte Receive gets: with kNothingReceived set the first byte is no data, with
// kMoreWaiting set another Receive will find more.
constexpr uint8_t kNothingReceived = 0x02, kMoreWaiting = 0x08;

// One object for the whole program: each DrbfTest hands the same poll class to its session_.
PollClass g_drbf_class;

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string ByteText(uint8_t b) {
  return foundation::CFormat("%u [0x%02X]", static_cast<unsigned>(b), static_cast<unsigned>(b));
}

}  // namespace

// Baud is bits 0 to 3, flow bits 4 and 5, parity bits 6 and 7: 0x9A gives baud 10, flow 1, parity
// 2.
DrbfSerialParams DrbfSerialParams::FromByte(uint8_t byte) { return {byte & 0x0F, (byte >> 4) & 3, (byte >> 6) & 3}; }

// The masks keep a too large field out of its neighbours: baud 17 would go as 1.
uint8_t DrbfSerialParams::ToByte() const { return static_cast<uint8_t>((baud & 0x0F) + 16 * (flow & 3) + 64 * (parity & 3)); }

// A function static, so both loop pages and successive DrbfTest objects share it, and a new test
// goes on from the last value sent.
uint8_t& DrbfTest::LoopTestByte() {
  static uint8_t byte = 0;
  return byte;
}

// Pages start visible, and ReadSettings then hides those that do not apply to the adapter found.
DrbfTest::DrbfTest(uint8_t address) : session_(address, &g_drbf_class), address_(address) {
  pages_visible_.fill(true);
  lamps_.fill(Colour::kGrey);
  tem05_.fill(Colour::kGrey);
}

// Sends one command and counts its outcome in quality_. Without a current connection it fails like
// an unanswered command. The answer pointers may be null and are left untouched on failure, so
// callers must not use them then.
bool DrbfTest::Exchange(uint8_t data, uint8_t command, uint8_t* a1, uint8_t* a2) {
  uint8_t b1 = 0, b2 = 0;
  TZVDConnection* connection = CurrentConnection;
  const int32_t attempts = TestOpros > 0 ? TestOpros : 1;
  const bool ok = connection && connection->LineExchange(address_, data, command, 0, &b1, &b2, attempts, 1);
  // A running average in which each exchange weighs 5 percent: from 100 one failure gives 95. The
  // average only approaches 100, so from 99 up it is set to 100; after that one failure this takes
  // 32 successes.
  quality_ = quality_ * 0.95 + (ok ? 100.0 : 0.0) * 0.05;
  if (quality_ >= 99) quality_ = 100;
  if (ok) {
    if (a1) *a1 = b1;
    if (a2) *a2 = b2;
  }
  return ok;
}

// Like Exchange, but quality_ stays as it is and selecting a memory cell gets 10 tries instead of
// 1.
bool DrbfTest::MemoryExchange(uint8_t data, uint8_t command, uint8_t* a2) {
  uint8_t b1 = 0, b2 = 0;
  TZVDConnection* connection = CurrentConnection;
  const int32_t attempts = TestOpros > 0 ? TestOpros : 1;
  if (!connection ||
      !connection->LineExchange(address_, data, command, 0, &b1, &b2, attempts, command == kDrbfSelectByte ? 10 : 1))
    return false;
  if (a2) *a2 = b2;
  return true;
}

void DrbfTest::Open() {
  ReadSettings();
  FinishOpening();
}

// Runs even when the identity got no answer, as reading the serial number needs none of the
// settings.
void DrbfTest::FinishOpening() {
  packet_ = "12,FF,5A";
  ReadSerialNumber();
}

// Reads in dependent steps: the ID and version decide which pages and commands apply, and only
// then are the parameters asked for. An adapter that does not answer the identity command is asked
// nothing more here. A later read that fails leaves its field as it was, except the buffer sizes,
// which become "?".
void DrbfTest::ReadSettings() {
  pages_visible_[kTem05] = false;
  uint8_t a1 = 0, a2 = 0;
  identified_ = Exchange(0, kIdentity, &a1, &a2);
  if (!identified_) {
    quality_ = 0;
    return;
  }
  // Replaces the one step the identity exchange made in the average, so an answering adapter
  // starts at full quality.
  quality_ = 100;
  id_ = a2;
  // GetDeviceModelName takes a device record, so a blank one is filled with just the ID and
  // version read here.
  SRufDevice identity{};
  identity.id = id_;
  bool have_version = false;
  unsigned version = 0;
  if (Exchange(0, kVersion, &a1, &a2)) {
    have_version = true;
    version = a2 * 256u + a1;
    identity.version = static_cast<uint16_t>(version);
  }
  model_text_ = foundation::CFormat("ID=%u [%s]", static_cast<unsigned>(id_), GetDeviceModelName(identity).c_str());
  if (have_version) {
    model_text_ += foundation::CFormat("  VER=%u", version);
    version_text_ = foundation::CFormat("VER=%u", version);
    // Only the last two decimal digits count: version 149 hides the interface choice and the
    // timing page, 150 and 250 leave them.
    if (version % 100 < 50) {
      interface_visible_ = false;
      pages_visible_[kTiming] = false;
    }
    if (id_ == 59) {
      cts_text_ = version > 200 ? "Питание RS485" : "---";
      rts_text_ = "---";
    } else {
      cts_text_ = "Входной сигнал CTS";
      rts_text_ = "Выходной сигнал RTS";
    }
  }
  vcc_visible_ = id_ == 50;
  // ID 58 shows the kTem05 page in place of those from kState to kReference, and the return skips
  // the serial parameter, buffer and threshold commands.
  if (id_ == 58) {
    pages_visible_[kTem05] = true;
    for (int p = kState; p <= kReference; ++p) pages_visible_[p] = false;
    start_page_ = kTem05;
    return;
  }
  if (Exchange(0, kReadParams, &a1, &a2)) params_ = DrbfSerialParams::FromByte(a1);
  if (interface_visible_ && Exchange(0, kReadInterface, &a1, &a2)) {
    // Bit 0 of the interface byte means RS485, so exactly one of the two loop pages is left
    // visible here.
    interface_byte_ = a1;
    pages_visible_[kLoop232] = !(a1 & 1);
    pages_visible_[kLoop485] = a1 & 1;
  }
  tx_size_ = Exchange(0, kBuffers, &a1, &a2) ? std::to_string(a2) : "?";
  rx_size_ = Exchange(1, kBuffers, &a1, &a2) ? std::to_string(a1 + 256 * a2) : "?";
  extended_ = false;
  // Answers 13 and 14 mark an adapter with the wider threshold list, and each also hides one loop
  // page. extended_ must be settled before the threshold is read below, because ThresholdItem
  // interprets the byte by it.
  if (Exchange(1, kThresholdKind, &a1, &a2) && (a1 == 13 || a1 == 14)) {
    extended_ = true;
    pages_visible_[a1 == 13 ? kLoop232 : kLoop485] = false;
  }
  if (Exchange(kThresholdByte, kDrbfSelectByte, &a1, &a2)) threshold_item_ = ThresholdItem(a2);
}

// Turns the stored threshold byte into a list position. Without extended_ only two bits count, so
// 6 gives 2. With it 0 gives 3, 7 gives 7, 40 gives 15 and 255 gives 16.
int DrbfTest::ThresholdItem(uint8_t byte) const {
  if (!extended_) return byte & 3;
  if (byte == 0) return 3;  // the list's marked default
  return byte == 255 ? 16 : (byte >= 16 ? 15 : byte);
}

// Lamps 0 and 1 are lit by a cleared bit, the other three by a set one. Yellow on all of them
// means the status could not be read; `manual` only changes the lit colour of lamp 3 to red.
void DrbfTest::PortLamps(bool manual) {
  uint8_t a1 = 0;
  if (!Exchange(0, kPortStatus, &a1, nullptr)) {
    lamps_.fill(Colour::kYellow);
    return;
  }
  lamps_[0] = (a1 & 0x01) ? Colour::kGrey : Colour::kLime;
  lamps_[1] = (a1 & 0x04) ? Colour::kGrey : Colour::kLime;
  lamps_[2] = (a1 & 0x20) ? Colour::kLime : Colour::kGrey;
  lamps_[3] = (a1 & 0x40) ? (manual ? Colour::kRed : Colour::kLime) : Colour::kGrey;
  lamps_[4] = (a1 & 0x80) ? Colour::kLime : Colour::kGrey;
}

void DrbfTest::BufferCounts() {
  uint8_t a1 = 0, a2 = 0;
  if (Exchange(2, kBuffers, &a1, &a2)) {
    rx_count_value_ = a1 + 256 * a2;
    rx_count_ = std::to_string(rx_count_value_);
  } else {
    // Zero keeps TextReception from reading by a count left over from an earlier tick.
    rx_count_value_ = 0;
    rx_count_ = "?";
  }
  tx_count_ = Exchange(3, kBuffers, &a1, &a2) ? std::to_string(a2) : "?";
}

bool DrbfTest::Receive(uint8_t* a1, uint8_t* a2) { return Exchange(0, kReceive, a1, a2); }

// Takes the second byte of the Receive just done, so nothing is sent when no more bytes wait.
// Bytes left in the adapter would be compared with the wrong test byte on a later tick.
void DrbfTest::EmptyBuffer(uint8_t a2) {
  uint8_t b1 = 0;
  // Bounded: an adapter that always reports more bytes cannot hold the tick.
  for (int n = 0; (a2 & kMoreWaiting) && n < 1024; ++n)
    if (!Receive(&b1, &a2)) break;
}

// Reads at most the number of bytes BufferCounts last found. A line feed (10) is dropped and a
// carriage return (13) opens a new list line, so "A", 13, 10, "B" ends up as two lines. Other
// bytes are appended unchanged to the last line.
void DrbfTest::TextReception() {
  if (!receive_text || rx_count_value_ <= 0) return;
  for (int n = 0; n < rx_count_value_; ++n) {
    uint8_t a1 = 0, a2 = 0;
    if (!Receive(&a1, &a2) || (a2 & kNothingReceived)) break;
    if (a1 == 10) continue;
    if (a1 == 13) {
      list_.emplace_back();
    } else {
      if (list_.empty()) list_.emplace_back();
      list_.back() += static_cast<char>(a1);
    }
  }
}

// Does one round of exchanges for `page` and returns its interval: 200 for the loop and manual
// pages, 500 for timing, 1000 otherwise.
int DrbfTest::Tick(Page page) {
  int interval = 1000;
  uint8_t a1 = 0, a2 = 0;
  switch (page) {
    case kState:
      voltage_ = Exchange(1, kLineVoltage, &a1, &a2) ? VoltageText(a2) : "---";
      PortLamps(false);
      BufferCounts();
      break;
    case kLoop232: {
      interval = 200;
      uint8_t& test = LoopTestByte();
      // The byte received now is the one sent on the previous tick, so it is compared before
      // `test` moves on. Sending first would compare the old byte with the new value.
      if (!Receive(&a1, &a2)) {
        loop_tx_ = loop_rts_ = false;
      } else {
        loop_tx_ = !(a2 & kNothingReceived) && a1 == test;
        // Needs both bits of 0x05 clear in the same answer.
        loop_rts_ = !(a2 & 0x05);
        EmptyBuffer(a2);
      }
      ++test;
      uint8_t accepted = 0;
      // A send that fails turns the indicator off even when the previous byte came back right.
      if (!Exchange(test, kSend, &accepted, nullptr)) loop_tx_ = false;
      break;
    }
    case kLoop485: {
      interval = 200;
      uint8_t& test = LoopTestByte();
      // Same order as on the other loop page: compare with the last byte sent, drain the rest,
      // then send the next one.
      if (!Receive(&a1, &a2)) {
        loop485_text_ = "Нет ответа по РУФ-47...";
        loop485_colour_ = Colour::kGrey;
      } else {
        if (a2 & kNothingReceived) {
          loop485_text_ = "Не принят посланный байт...";
          loop485_colour_ = Colour::kRed;
        } else if (a1 == test) {
          loop485_text_ = "OK...";
          loop485_colour_ = Colour::kLime;
          picture_counter_ = 6;
        } else {
          loop485_text_ = "Несовпадение принятого и посланного байтов...";
          loop485_colour_ = Colour::kRed;
        }
        EmptyBuffer(a2);
      }
      ++test;
      Exchange(test, kSend);
      if (picture_counter_ != 0 && --picture_counter_ == 0) picture_counter_ = 6;
      break;
    }
    case kManual:
      interval = 200;
      PortLamps(true);
      // Must come before TextReception, which takes its number of bytes from rx_count_value_.
      BufferCounts();
      TextReception();
      break;
    case kTiming:
      interval = 500;
      if (Exchange(0, kSwitchTimes, &a1, &a2)) {
        timing_colour_ = Colour::kLime;
        // A zero first byte means no time was measured, so neither value is converted.
        if (a1 == 0) {
          active_time_ = passive_time_ = "Нет петли";
        } else {
          active_time_ = SwitchTimeText(a1);
          passive_time_ = SwitchTimeText(a2);
        }
      } else {
        timing_colour_ = Colour::kRed;
        active_time_ = passive_time_ = "?";
      }
      break;
    case kTem05:
      if (Exchange(0, kTemState, &a1, &a2)) {
        // Bit i belongs to lamp i: 0x05 turns lamps 0 and 2 red.
        for (int i = 0; i < kTem05Lamps; ++i) tem05_[i] = ((a1 >> i) & 1) ? Colour::kRed : Colour::kGrey;
      } else {
        tem05_.fill(Colour::kYellow);
      }
      break;
    default:
      break;
  }
  return interval;
}

// A count of 194 gives 200 * 30.7 / 256 = 23.98, shown as 24.0.
std::string DrbfTest::VoltageText(uint8_t count) {
  return "U= " + foundation::FormatFixedPoint((count + 6) * 30.7 / 256, 1) + " В";
}

// One count above 1 is worth about 1.22 us: 129 gives 128 * 1.220703125 = 156.25, shown as 156.3.
std::string DrbfTest::SwitchTimeText(uint8_t count) {
  // Halves (156.25 us) round away from zero.
  return foundation::FormatFloatPattern("0.0", (count - 1) * 0.244140625 * 5) + " мкс";
}

bool DrbfTest::ResetAdapter() { return Exchange(0, kReset); }

// Returns true only when bit 0 of the interface was changed while the adapter's bit 0x80 was
// clear. False therefore also follows a plain success; status_ and settings_not_read_ tell the
// outcomes apart.
bool DrbfTest::WriteSettings(const DrbfSerialParams& typed, bool rs485, bool inverter, bool seven_bit,
                             int typed_threshold_item) {
  settings_not_read_ = false;
  // The adapter's settings as they are now: the threshold, the parameter
  // byte and the interface byte are read again, and only what the operator
  // changed against the page as it was shown is laid over them. Without
  // all of them nothing is written.
  uint8_t a1 = 0, a2 = 0, present_interface = 0;
  int present_threshold = 0;
  DrbfSerialParams present;
  bool read = Exchange(kThresholdByte, kDrbfSelectByte, &a1, &a2);
  if (read) present_threshold = ThresholdItem(a2);
  read = read && Exchange(0, kReadParams, &a1, &a2);
  if (read) present = DrbfSerialParams::FromByte(a1);
  read = read && (!interface_visible_ || Exchange(0, kReadInterface, &present_interface, &a2));
  if (!read) {
    settings_not_read_ = true;
    status_ = "Не удалось прочитать параметры ДРБФ перед записью.\nНичего не записано.";
    return false;
  }
  // A value equal to the one shown counts as untouched. Shown 5, typed 5 and 7 now in the adapter
  // gives 7; typed 6 gives 6.
  const int threshold_item = typed_threshold_item != threshold_item_ ? typed_threshold_item : present_threshold;
  DrbfSerialParams params = present;
  if (typed.baud != params_.baud) params.baud = typed.baud;
  if (typed.flow != params_.flow) params.flow = typed.flow;
  if (typed.parity != params_.parity) params.parity = typed.parity;
  const uint8_t shown_interface = interface_byte_;
  // The same rule for one interface bit: a choice that differs from the page as shown wins,
  // otherwise the adapter's present bit stays.
  const auto laid = [&](bool chosen, uint8_t bit) {
    return chosen != ((shown_interface & bit) != 0) ? chosen : (present_interface & bit) != 0;
  };
  rs485 = laid(rs485, 1);
  inverter = laid(inverter, 2);
  seven_bit = laid(seven_bit, 4);
  // From here the member holds the adapter's present byte, for the comparison with `next`; the
  // shown value lives on in shown_interface.
  interface_byte_ = present_interface;
  const auto threshold = static_cast<uint8_t>(extended_ ? threshold_item : (threshold_item & 3));
  Exchange(threshold, kDrbfSetThreshold);
  if (!Exchange(threshold, kDrbfSetThreshold)) status_ = "Не удалось записать порог...";
  const uint8_t byte = params.ToByte();
  if (!Exchange(byte, kSetParams) || !Exchange(byte, kStoreParams)) {
    status_ = "Не удалось записать параметры...";
    return false;
  }
  Pause(50);
  bool jumper = false;
  if (interface_visible_) {
    const auto next = static_cast<uint8_t>((rs485 ? 1 : 0) + (inverter ? 2 : 0) + (seven_bit ? 4 : 0));
    if (next != interface_byte_) {
      if (!Exchange(next, kSetInterface) || !Exchange(next, kStoreInterface)) {
        status_ = "Не удалось записать тип интерфейса...";
        return false;
      }
      Pause(50);
      // Worked out before interface_byte_ takes the new value, since both the changed bit and 0x80
      // are taken from the old one.
      jumper = ((next ^ interface_byte_) & 1) && !(interface_byte_ & 0x80);
      interface_byte_ = next;
    }
  }
  status_ = "Параметры записаны...";
  Pause(50);
  return jumper;
}

void DrbfTest::SetLoop485(bool on) {
  if (Exchange(on ? 1 : 0, kLoop485Mode)) {
    loop485_on_ = on;
    picture_counter_ = on ? 7 : 0;
  }
}

// Data 128 is sent where SetLoop485 sends 0 or 1, and bit 0 of the answer is taken as the present
// mode.
void DrbfTest::QueryLoop485() {
  uint8_t a1 = 0;
  if (Exchange(128, kLoop485Mode, &a1, nullptr)) {
    loop485_on_ = a1 & 1;
    picture_counter_ = loop485_on_ ? 7 : 0;
  }
}

void DrbfTest::ShowLoop232Page() {
  status_ = Exchange(1, kRts) ? "Установлен активный RTS" : "Не удалось установить RTS...";
}

void DrbfTest::SetRts(bool active) {
  if (Exchange(active ? 1 : 0, kRts)) status_ = active ? "Установлен активный RTS" : "Установлен пассивный RTS";
}

void DrbfTest::SetVcc(bool on) {
  if (Exchange(on ? 1 : 0, kVcc))
    status_ = on ? "Питание приемопередатчика включено" : "Питание приемопередатчика выключено";
}

void DrbfTest::StopTransmission(bool stop) {
  if (Exchange(stop ? 1 : 0, kStopTx))
    status_ = stop ? "Передча остановлена..." : "Передча возобновлена...";
  else
    status_ = "Не удалось выполнить команду...";
  list_.push_back(status_);
}

void DrbfTest::ClearReceiver() {
  list_.push_back(Exchange(0, kReset) ? "Выполнена команда сброса ДРБФ..." : "Не удалось выполнить команду сброса ДРБФ...");
}

// A first answer byte of 0 means the adapter did not take the byte. `next` moves on only after an
// accepted byte, and wraps from 255 to 0.
void DrbfTest::SendByte(uint8_t byte, bool advance, uint8_t* next) {
  uint8_t a1 = 0;
  if (!Exchange(byte, kSend, &a1, nullptr)) {
    list_.push_back("Не удалось выполнить команду...");
  } else if (a1 == 0) {
    list_.push_back("Не удалось послать байт: " + std::to_string(byte));
  } else {
    list_.push_back("Послан байт: " + ByteText(byte));
    if (advance && next) *next = static_cast<uint8_t>(byte + 1);
  }
}

void DrbfTest::ReceiveByte() {
  uint8_t a1 = 0, a2 = 0;
  if (!Receive(&a1, &a2))
    list_.push_back("Не удалось выполнить команду...");
  else if (a2 & kNothingReceived)
    list_.push_back("Не удалось принять байт...");
  else
    list_.push_back("Принят байт: " + ByteText(a1));
}

std::optional<std::vector<uint8_t>> DrbfTest::ParsePacket(const std::string& text) {
  return CommaHexTextToBytes(text, kCommaHexPacketBytes);
}

// False means only that the text is no packet, and then nothing is sent. A failed or refused byte
// ends the sending but still returns true, with the reason in list_. The typed text is kept in
// packet_ either way.
bool DrbfTest::SendPacket(const std::string& text) {
  packet_ = text;
  const std::optional<std::vector<uint8_t>> packet = ParsePacket(text);
  if (!packet) return false;
  for (uint8_t byte : *packet) {
    uint8_t a1 = 0;
    if (!Exchange(byte, kSend, &a1, nullptr)) {
      list_.push_back("Не удалось выполнить команду  7...");
      return true;
    }
    if (a1 == 0) {
      list_.push_back("Не удалось послать байт: " + std::to_string(byte));
      return true;
    }
    list_.push_back("Послан байт: " + ByteText(byte));
  }
  return true;
}

void DrbfTest::ReadSerialNumber() {
  uint8_t serial[4];
  // The four cells go into a local array, so a failed read leaves the serial fields as they were.
  for (int k = 0; k < 4; ++k)
    if (!MemoryExchange(static_cast<uint8_t>(kDrbfSerialAddress + k), kDrbfSelectByte, &serial[k])) return;
  serial_read_ = true;
  // The fourth byte makes the sum a multiple of 256: prefix 12 and number 1234 are stored as 12,
  // 210, 4, 30, together 256.
  serial_bad_ = static_cast<uint8_t>(serial[0] + serial[1] + serial[2] + serial[3]) != 0;
  if (serial_bad_) return;
  serial_prefix_ = foundation::CFormat("%02d", serial[0]);
  serial_number_ = foundation::CFormat("%04d", serial[2] * 256 + serial[1]);
}

// Nothing is sent when ReadTypedSerialNumber turns the typed text down. Otherwise the number goes
// out low byte first with its check byte last, in the layout ReadSerialNumber expects.
bool DrbfTest::WriteSerialNumber(const std::string& prefix, const std::string& number, std::string* refusal) {
  uint8_t p = 0;
  uint16_t n = 0;
  if (!ReadTypedSerialNumber(prefix, number, &p, &n, refusal)) return false;
  const uint8_t bytes[4] = {p, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                            static_cast<uint8_t>(-(p + static_cast<uint8_t>(n) + static_cast<uint8_t>(n >> 8)))};
  // Whole or not at all (WriteCellsWhole), each cell read back.
  const MemoryCells cells{[this](uint8_t at, uint8_t* byte) { return MemoryExchange(at, kDrbfSelectByte, byte); },
                          [this](uint8_t at, uint8_t byte) {
                            // The cell must be selected before its byte is written, as the write
                            // command carries no address; a failed selection skips the write.
                            const bool written = MemoryExchange(at, kDrbfSelectByte, nullptr) &&
                                                 MemoryExchange(byte, kDrbfWriteByte, nullptr);
                            Pause(20);
                            return written;
                          }};
  serial_write_ = WriteCellsWhole(cells, kDrbfSerialAddress, bytes, true);
  // Read again even after a failed write, so the number shown comes from the adapter's memory and
  // not from the typed text.
  ReadSerialNumber();
  return serial_write_ == CellsWrite::kWritten;
}

}  // namespace lines
