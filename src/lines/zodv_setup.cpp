/*
 * Polls and drives one emergency-call block and keeps the results as texts and colours ready to
 * show. Open reads the identity and the volume that SetVolume later compares against; Tick then
 * refreshes lamps, temperature and uptime. A failed exchange in Tick marks the frame and the next
 * group of reads still runs, while a failed operator action leaves a text in message_. The poll
 * state is one object shared by all instances, so the spacing of cycles is measured across
 * windows, not per window.
 */
#include "lines/zodv_setup.h"

#include "foundation/number_text.h"
#include "platform/ticks.h"

namespace lines {

namespace {

// Commands of the window's address.
constexpr uint8_t kReadOutputs = 2;   // a1 output byte: bit 0 +12 V, bit 1 contact
constexpr uint8_t kUptimeDays = 3;    // a1, a2 days, low byte first
constexpr uint8_t kUptimeHours = 4;   // a1 minutes, a2 hours
constexpr uint8_t kUptimeSeconds = 5; // a1 seconds
constexpr uint8_t kWriteOutputs = 7;  // data: the new output byte
constexpr uint8_t kZodvVolumeByte = 224;  // memory
// Commands of line address 1.
constexpr uint8_t kZodvReadState = 1;        // a1 bit 3 case opened, a2 bit 0 call button
constexpr uint8_t kReadTemperature = 2;  // a2 bit 7 minus, bits 0..6 degrees
constexpr uint8_t kZodvSetVolume = 5;
constexpr uint8_t kZodvMeasure = 8;          // data 0 silence, 1 self test
constexpr uint8_t kReadResult = 13;      // a1 255: not finished; a2 level
constexpr uint8_t kPhrase = 57;          // data 255

PollClass g_zodv_class;

}  // namespace

ZodvSetup::ZodvSetup(uint8_t address) : frame_(address, FrameValues{1, true, 0}, &g_zodv_class) {}

bool ZodvSetup::Block(uint8_t data, uint8_t command, uint8_t* a1, uint8_t* a2) {
  return frame_.QuietAt(kBlockAddress, data, command, a1, a2);
}

// Uses the frame's address, where a command number can mean something else than in Block: 2 is the
// output byte here and the temperature there.
bool ZodvSetup::Own(uint8_t data, uint8_t command, uint8_t* a1, uint8_t* a2) {
  return frame_.Quiet(data, command, a1, a2);
}

Colour ZodvSetup::BitLedColor(bool bit) { return bit ? Colour::kLime : Colour::kSilver; }

// Bit 7 is a sign flag, not two's complement: 0x85 gives 0x85 & 0x7F = 5 and so "-5", while 0x17
// gives "+23".
std::string ZodvSetup::TemperatureText(uint8_t a2) {
  return (a2 & 0x80) ? "-" + std::to_string(a2 & 0x7F) : "+" + std::to_string(a2);
}

std::string ZodvSetup::UptimeText(unsigned days, unsigned hours, unsigned minutes, unsigned seconds) {
  // The last letter is a Latin c.
  return foundation::CFormat("%uд %uч %uм %uc", days, hours, minutes, seconds);
}

// Integer division rounds down: 32 gives 3200 / 63 = 50, and within the range only 63 reaches 100.
std::string ZodvSetup::PercentText(int volume) { return std::to_string(volume * 100 / kMaxVolume) + " %"; }

// Command 7 writes the whole byte, so one bit is changed and the rest carried over: 0x02 with
// kPowerOn becomes 0x03, and kContactOpen then makes that 0x01.
uint8_t ZodvSetup::OutputByte(uint8_t outputs, Output output) {
  switch (output) {
    case Output::kPowerOn: return static_cast<uint8_t>(outputs | 0x01);
    case Output::kPowerOff: return static_cast<uint8_t>(outputs & 0xFE);
    case Output::kContactClose: return static_cast<uint8_t>(outputs | 0x02);
    case Output::kContactOpen: return static_cast<uint8_t>(outputs & 0xFD);
  }
  return outputs;
}

std::string ZodvSetup::Open() {
  std::string caption;
  uint8_t a1 = 0, a2 = 0;
  if (Own(0, 255, nullptr, &a2)) {
    frame_.identity().id = a2;
    if (Own(0, 248, &a1, &a2)) {
      // Answer 2 is the major part: a2 = 3 and a1 = 7 are kept as 775 and shown as "VER=3.7".
      frame_.identity().version = static_cast<uint16_t>(a2 * 256 + a1);
      caption = foundation::CFormat("ЗОД-В ID=%u VER=%u.%u", static_cast<unsigned>(id()), static_cast<unsigned>(a2),
                                    static_cast<unsigned>(a1));
    } else {
      caption = foundation::CFormat("ЗОД-В ID=%u ", static_cast<unsigned>(id()));
    }
  } else {
    message_ = "Ошибка чтения ID контроллера (ком.255)";
    frame_.MarkFailed();
  }
  if (Own(kZodvVolumeByte, 100, nullptr, &a2)) {
    // A value above the maximum is not taken over: volume_ and volume_read_ stay as they were. The
    // frame is not marked failed, because the exchange itself passed.
    if (a2 > kMaxVolume) {
      message_ = "Некорректное значение громкости динамика (ком.100)";
    } else {
      volume_ = a2;
      volume_read_ = true;
    }
  } else {
    message_ = "Ошибка чтения громкости динамика (ком.100)";
    frame_.MarkFailed();
  }
  return caption;
}

void ZodvSetup::Tick() {
  // A gap of 700 ms since the last cycle's end returns here and one of 1050 ms goes on. While a
  // cycle is busy the gap is not looked at and BeginTick decides.
  if (spacing_ms != 0 && !g_zodv_class.busy &&
      sys::GetTickCount64() - g_zodv_class.last_cycle_end < spacing_ms)
    return;
  // Once this has passed, control has to reach EndTick, so the failed reads below fall through
  // instead of returning.
  if (!frame_.BeginTick()) return;
  uint8_t a1 = 0, a2 = 0;
  if (Block(0, kZodvReadState, &a1, &a2)) {
    lamps_[kCall] = BitLedColor(a2 & 0x01);
    lamps_[kCase] = BitLedColor(a1 & 0x08);
  } else {
    // Yellow stands for an unknown state, apart from silver, which means the bit was read as
    // clear.
    lamps_[kCall] = lamps_[kCase] = Colour::kYellow;
    frame_.MarkFailed();
  }
  if (Own(0, kReadOutputs, &a1, nullptr)) {
    outputs_ = a1;
    lamps_[kPower12] = BitLedColor(outputs_ & 0x01);
    lamps_[kOptical] = BitLedColor(outputs_ & 0x02);
  } else {
    lamps_[kPower12] = lamps_[kOptical] = Colour::kYellow;
    frame_.MarkFailed();
  }
  if (Block(0, kReadTemperature, nullptr, &a2)) {
    temperature_colour_ = Colour::kInfoBackground;
    temperature_text_ = TemperatureText(a2);
  } else {
    temperature_colour_ = Colour::kGrayText;
    temperature_text_ = "XX";
    frame_.MarkFailed();
  }
  uint8_t seconds = 0, minutes = 0, hours = 0, days_low = 0, days_high = 0;
  // The answers land in locals and are kept only when all three reads pass, so new seconds are
  // never shown beside old hours. Days span 16 bits: days_low 44 and days_high 1 give 300.
  if (Own(0, kUptimeSeconds, &seconds, nullptr) && Own(0, kUptimeHours, &minutes, &hours) &&
      Own(0, kUptimeDays, &days_low, &days_high)) {
    seconds_ = seconds;
    minutes_ = minutes;
    hours_ = hours;
    days_ = days_high * 256u + days_low;
  } else {
    frame_.MarkFailed();
  }
  // After a failed read this repeats the last uptime that came whole, or zeros before the first
  // one.
  uptime_text_ = UptimeText(days_, hours_, minutes_, seconds_);
  frame_.EndTick();
}

void ZodvSetup::SwitchOutput(Output output) {
  // Indexed by the Output value, so the texts must stay in the order of that enum.
  static const char* const kFailures[] = {
      "Ошибка включения напряжения +12В (ком.7)", "Ошибка отключения напряжения +12В (ком.7)",
      "Ошибка замыкания контакта (ком.7)", "Ошибка отключения контакта (ком.7)"};
  // The other output is written back as the block holds it now: its byte is
  // read just before the write (the poll's may be old, or never came), and
  // without it nothing is written.
  uint8_t present = 0;
  if (!Own(0, kReadOutputs, &present, nullptr)) {
    message_ = "Ошибка чтения состояния выходов (ком.2)";
    return;
  }
  outputs_ = present;
  const uint8_t byte = OutputByte(present, output);
  if (!Own(byte, kWriteOutputs, nullptr, nullptr)) {
    message_ = kFailures[static_cast<int>(output)];
    return;
  }
  // A second switch before the next poll builds on this one.
  outputs_ = byte;
}

void ZodvSetup::PlayPhrase() {
  if (!Block(255, kPhrase, nullptr, nullptr)) message_ = "Ошибка запуска звуковой фразы (ком.57)";
}

// Starts a measurement, then waits before each result read: 40 polls of 500 ms make 20 s at most,
// plus the time of the exchanges. *level counts only when true is returned, since a poll answered
// "not finished" is handed the same pointer.
bool ZodvSetup::Measure(uint8_t mode, const char* start_failure, const char* read_failure, const char* timeout,
                        uint8_t* level) {
  if (!Block(mode, kZodvMeasure, nullptr, nullptr)) {
    message_ = start_failure;
    return false;
  }
  for (int poll = 0; poll < kResultPolls; ++poll) {
    Wait(kResultWaitMs);
    // Abandon can be called while the wait callback runs, so the flag is looked at before the line
    // is used again. The message is left alone in that case.
    if (abandoned_) return false;
    uint8_t a1 = 0;
    if (!Block(0, kReadResult, &a1, level)) {
      message_ = read_failure;
      return false;
    }
    if (a1 != 255) return true;
  }
  message_ = timeout;
  return false;
}

// The silence level is measured first and taken off the second level: 90 over a silence of 20
// shows 70. The difference is signed, so a result below the silence level shows as a negative
// number. When either phase fails, the test ends with the text Measure has set.
void ZodvSetup::RunSelfTest() {
  uint8_t silence = 0, result = 0;
  if (!Measure(0, "Ошибка измерения уровня тишины (ком.8)", "Ошибка чтения результата уровня тишины (ком.13)",
               "Истекло время ожидания результата уровня тишины (ком.13)", &silence))
    return;
  if (!Measure(1, "Ошибка запуска тест контроля (ком.8)", "Ошибка чтения результата тест контроля (ком.13)",
               "Истекло время ожидания результата тест контроля (ком.13)", &result))
    return;
  message_ = "Результат тест контроля: " + std::to_string(static_cast<int>(result) - static_cast<int>(silence));
}

bool ZodvSetup::SetVolume(int position) {
  // The range is checked before the cast to a byte below, where -1 would otherwise go out as 255.
  if (position == volume_ || position < 0 || position > kMaxVolume) return false;
  volume_ = position;
  if (!Block(static_cast<uint8_t>(volume_), kZodvSetVolume, nullptr, nullptr))
    message_ = "Ошибка записи уровня громкости (ком.5)";
  return true;
}

}  // namespace lines
