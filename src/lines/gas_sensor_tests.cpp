/*
 * Polls three kinds of gas-sensing block and turns their answer bytes into texts and colours for
 * display. In each class Open reads the identity and builds the caption, and Tick does its
 * measuring between the frame's BeginTick and EndTick, or skips it when BeginTick refuses. Results
 * stay in the object until a later successful read replaces them. Exchanges made through Step
 * carry an error text for the operator, while those made through Quiet leave the reaction to the
 * caller.
 */
#include "lines/gas_sensor_tests.h"

#include "devkit/line_commands.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "site/controller_identity.h"
#include "site/controller_records.h"

namespace lines {

namespace {

// The НЗТ1's command: data the control bits, a1 the status bits, a2 the
// temperature.
constexpr uint8_t kNztReadStatus = 1;
// The РВК's commands.
constexpr uint8_t kRvkReadState = 1;          // a1 temperature, a2 state value
constexpr uint8_t kRvkReadConcentration = 2;  // a1, a2 concentration in tenths, high byte first
constexpr uint8_t kRvkReadChannel = 3;        // data channel; a1, a2 code, high byte first
constexpr uint8_t kRvkReadSwitch = 4;         // a2 0x81 when the sensor is off
constexpr uint8_t kRvkSwitchedOff = 0x81;
// The CO sensor's channel read: data channel; a1, a2 code, low byte first.
constexpr uint8_t kCoReadChannel = 10;

// The journal-record types whose state texts the two methane windows show.
constexpr uint8_t kNztJournalType = 10;
constexpr uint8_t kRvkJournalType = 16;

// One object per kind of block, shared by every test object of that kind, so polling state is
// common within a kind and separate between kinds.
PollClass g_nzt_class;
PollClass g_rvk_class;
PollClass g_co_class;

std::string GasStateText(uint8_t type, uint8_t value) {
  // Only the type and value are filled in, so the state wording comes from the same function that
  // words journal records.
  SJurRecord record;
  record.type = type;
  record.value = value;
  return GetDeviceStateText(record);
}

std::string GasTemperatureText(uint8_t byte) {
  // The byte is signed: 0xF6 is shown as -10 degrees.
  return foundation::CFormat("T= %d °C", static_cast<int>(static_cast<int8_t>(byte)));
}

// The format must take two unsigned numbers and then a string, in the order ID, version, model
// name.
std::string GasCaption(const LineBlockFrame& frame, const char* format) {
  return foundation::CFormat(format, static_cast<unsigned>(frame.identity().id),
                             static_cast<unsigned>(frame.identity().version), frame.ModelName().c_str());
}

}  // namespace

// --- НЗТ1 -------------------------------------------------------------------

NztTest::NztTest(uint8_t address)
    : frame_(address, FrameValues{1, true, 0}, &g_nzt_class), indicators_(IndicatorColours(0)) {}

std::string NztTest::Open() {
  if (!frame_.ReadIdentity()) return "НЗТ1 без ID";
  return GasCaption(frame_, "НЗТ1 ID=%u VER=%u [%s]");
}

uint8_t NztTest::ControlData(bool sensor_test, bool sensor_power) {
  // The power bit is inverted: test off with power on gives 0, test on with power on gives 2, both
  // off gives 1.
  return static_cast<uint8_t>((sensor_test ? 2 : 0) | (sensor_power ? 0 : 1));
}

std::array<Colour, NztTest::kIndicators> NztTest::IndicatorColours(uint8_t status) {
  std::array<Colour, kIndicators> colours{};
  for (int bit = 0; bit < 5; ++bit) colours[bit] = (status >> bit) & 1 ? Colour::kRed : Colour::kGrey;
  // Bit 5 works the other way round from the first five: clear is lime, set is grey. Status 0,
  // used by the constructor, therefore gives five grey indicators and a lime sixth.
  colours[5] = status & 0x20 ? Colour::kGrey : Colour::kLime;
  return colours;
}

void NztTest::Tick(bool sensor_test, bool sensor_power) {
  if (!frame_.BeginTick()) return;
  uint8_t a1 = 0, a2 = 0;
  // When the step fails, the colours and texts of the last good answer stay as they are.
  if (frame_.Step(ControlData(sensor_test, sensor_power), kNztReadStatus, &a1, &a2,
                  "Ошибка чтения состояния датчика (ком.1)")) {
    indicators_ = IndicatorColours(a1);
    state_text_ = GasStateText(kNztJournalType, a1);
    temperature_text_ = GasTemperatureText(a2);
  }
  frame_.EndTick();
}

// --- РВК --------------------------------------------------------------------

RvkTest::RvkTest(uint8_t address) : frame_(address, FrameValues{1, true, kSpacingMs}, &g_rvk_class) {}

std::string RvkTest::Open() {
  if (!frame_.ReadIdentity()) return "РВК без ID";
  uint8_t a2 = 0;
  // Not counted: the window only says it could not tell the switch.
  if (frame_.Quiet(0, kRvkReadSwitch, nullptr, &a2))
    sensor_on_ = a2 != kRvkSwitchedOff;
  else
    frame_.SetHint("Ошибка чтения состояния датчика (ком.4)");
  return GasCaption(frame_, "РВК ID=%u VER=%u [%s]");
}

std::string RvkTest::ConcentrationText(uint8_t high, uint8_t low) {
  // The two bytes form a signed number before scaling: 0x00 0x7B is 123, or 12.3, and 0xFF 0xF6 is
  // -10, or -1.0.
  const auto tenths = static_cast<int16_t>(static_cast<uint16_t>(high << 8 | low));
  return " %НКПР=" + foundation::FormatFloatPattern("0.0", tenths * 0.1);
}

std::string RvkTest::ChannelText(int channel, uint16_t code) {
  switch (channel) {
    // Exact halves (11.25) round away from zero, as the operator reads them.
    case 0: return foundation::FormatFloatPattern("0.00", code * 5.0 / 1023);
    // Full scale, code 1023, gives 500.0 here and 5.00 on channels 0 and 3.
    case 1: return foundation::FormatFloatPattern("0.0", code * 500.0 / 1023);
    // Code 1000 gives (7500 + 300) / 256 = 30.47, shown as 30.5.
    case 2: return foundation::FormatFloatPattern("0.0", (code * 7.5 + 300) / 256);
    default: return foundation::FormatFloatPattern("0.00", code * 5.0 / 1023);
  }
}

bool RvkTest::ReadChannel(int channel) {
  uint8_t a1 = 0, a2 = 0;
  // A failed read keeps the channel's previous text, and the false result makes Tick leave out the
  // rest of the round.
  if (!frame_.Step(static_cast<uint8_t>(channel), kRvkReadChannel, &a1, &a2, "Ошибка чтения напряжение АЦП (ком.3)"))
    return false;
  channel_texts_[channel] = ChannelText(channel, static_cast<uint16_t>(a1 << 8 | a2));
  return true;
}

void RvkTest::Tick() {
  if (!frame_.BeginTick()) return;
  // Taken once, so commands 2 and 1 of one round send the same switch state; a change made further
  // down takes effect in the next round.
  const uint8_t data = sensor_on_ ? 1 : 0;
  uint8_t a1 = 0, a2 = 0;
  // The lambda is called at once, so that a return after a failed step skips the remaining reads
  // but still reaches EndTick.
  [&] {
    if (!frame_.Step(data, kRvkReadConcentration, &a1, &a2, "Ошибка чтения концентрации газа (ком.2)")) return;
    concentration_text_ = ConcentrationText(a1, a2);
    for (int channel = 0; channel < kChannels; ++channel)
      if (!ReadChannel(channel)) return;
    if (!frame_.Step(data, kRvkReadState, &a1, &a2, "Ошибка чтения состояния датчика (ком.1)")) return;
    temperature_text_ = GasTemperatureText(a1);
    state_text_ = GasStateText(kRvkJournalType, a2);
    // Only the first state read may turn the switch on, and it never turns it off; after that the
    // operator's choice stands. As a signed byte 0x81 is -127, below the limit, so it leaves the
    // switch alone.
    if (!state_seen_ && static_cast<int8_t>(a2) >= -100) sensor_on_ = true;
    state_seen_ = true;
  }();
  frame_.EndTick();
}

// --- CO sensor --------------------------------------------------------------

CoTest::CoTest(uint8_t address) : frame_(address, FrameValues{1, true, kSpacingMs}, &g_co_class) {}

std::string CoTest::Open() {
  if (!frame_.ReadIdentity()) return "датчик СО";
  return GasCaption(frame_, "DCO id=%u ver=%u [%s]");
}

std::string CoTest::ChannelText(uint16_t code) {
  // The divisor is 1024, not the 1023 of the РВК: code 512 gives 2500.0 mV.
  return foundation::FormatFloatPattern("0.0", code * 5000.0 / 1024) + " mV";
}

std::string CoTest::ChannelHint(uint16_t code) { return foundation::CFormat("0x %X ", static_cast<unsigned>(code)); }

std::string CoTest::SliderText(int position) {
  // The bracket shows the distance from the default position: 30 reads "0.59 В  (0)".
  return foundation::FormatFloatPattern("0.00", position * 5.0 / 255) + " В  (" + std::to_string(position - kSliderDefault) + ")";
}

void CoTest::CheckLink() {
  link_hint_ = "Связь с ФНВ";
  if (frame_.Quiet(0, devkit::line_command::kReadId, nullptr, nullptr)) {
    // The phase flips on each answer, so a live link alternates between lime and blue, starting
    // with lime. A failure shows red and leaves the phase where it was.
    link_phase_ = !link_phase_;
    link_colour_ = link_phase_ ? Colour::kLime : Colour::kBlue;
  } else {
    link_colour_ = Colour::kRed;
    link_hint_ = "Нет связи с ФНВ по RS232";
  }
}

void CoTest::Tick() {
  // Runs ahead of BeginTick, so the link is checked even on ticks that start no measurement.
  CheckLink();
  if (!frame_.BeginTick()) return;
  for (int channel = 0; channel < kChannels; ++channel) {
    uint8_t a1 = 0, a2 = 0;
    // A channel that does not answer fails no cycle.
    if (frame_.Quiet(static_cast<uint8_t>(channel), kCoReadChannel, &a1, &a2)) {
      // The low byte comes first here, the reverse of the РВК: a1 0x34 and a2 0x12 give 0x1234.
      const auto code = static_cast<uint16_t>(a2 << 8 | a1);
      channel_texts_[channel] = ChannelText(code);
      channel_hints_[channel] = ChannelHint(code);
    } else {
      // Only the value text is replaced; the hint keeps the last code that was read.
      channel_texts_[channel] = "XX";
    }
  }
  frame_.EndTick();
}

}  // namespace lines
