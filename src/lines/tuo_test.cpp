/*
 * Drives one actuator block over the line: it reads the block's identity, relays, numbers and
 * channel counts once, then polls it in cycles and keeps display texts and flags for a window to
 * show. Open comes first, because the identity and input count it stores choose the formulas and
 * the kind of cycle that Tick runs. Most requests go through Exchange, which leaves its two answer
 * bytes in a1_ and a2_, so they must be used before the next Exchange. Tick takes either the
 * power-supply cycle or the general cycle plus one input step, under a busy flag shared by all
 * windows of the kind.
 */
#include "lines/tuo_test.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "devkit/line_commands.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "lines/device_memory_actions.h"
#include "devkit/eser_num.h"
#include "link/controller_connection.h"
#include "link/link_settings.h"
#include "platform/ticks.h"
#include "services/current_connection.h"
#include "site/controller_identity.h"

namespace lines {

namespace {

namespace cmd = devkit::line_command;

// The block's own commands.
constexpr uint8_t kReadStates = 1;      // a1 inputs, a2 temperature
constexpr uint8_t kReadRelays = 2;      // a1 inputs, a2 relays (0 = on)
constexpr uint8_t kSetRelays = 3;       // data: relay mask (0 = on)
constexpr uint8_t kReadZero = 4;        // data: input; a2 zero duration
constexpr uint8_t kTuoReadVoltage = 10;    // data 1 line, 0 mains, 16 water level
constexpr uint8_t kReadCounts = 200;    // a1 inputs, a2 relays

constexpr uint8_t kIdTuo = 46;    // '.'
constexpr uint8_t kIdPower = 44;  // ','
// The electronic number fills cells 24 to 31 and the serial number cells 32 to 35, so the two
// ranges adjoin without overlapping.
constexpr uint8_t kESerNumAddress = 24;
constexpr uint8_t kTuoSerialAddress = 32;
// The temperature byte is signed, and its lowest value, 0x80, marks an absent sensor instead of a
// reading.
constexpr int8_t kNoSensor = -128;

// One object for all windows of the kind: Tick keeps the busy flag and the end time of the last
// cycle here, so windows take turns.
PollClass g_tuo_class;

const char* const kPowerInputTexts[TuoTest::kChannels] = {
    "Закоротка в УЛЗ-РУФ47",
    "Перегрузка в УЛЗ-РУФ47 (I > 1.5А)",
    "Питание УЛЗ-РУФ47 Откл.",
    "Питание от батареи или от РУФ-47",
    "Датчик воды - верхний уровень G+1+2",
    "Низкий заряд батареи (U < 20В)",
    "Датчик воды - нижний уровень G+2",
    "Вход ~220В",
};

// The byte is read as two's complement: 0xF6 gives "T= -10 °C", while 0x80 gives "НЕТ".
std::string TemperatureText(uint8_t a2) {
  const auto t = static_cast<int8_t>(a2);
  if (t == kNoSensor) return "НЕТ";
  return foundation::CFormat("T= %d °C", static_cast<int>(t));
}

}  // namespace

// All channels start visible; Open then hides those the ID or the block's own counts rule out.
TuoTest::TuoTest(uint8_t address) : frame_(address, FrameValues{1, true, kSpacingMs}, &g_tuo_class) {
  input_visible_.fill(true);
  relay_visible_.fill(true);
  mains_voltage_text_ = "---";
}

// The answers mean something only when this returns true. Calls that go to frame_.Quiet directly
// bypass the counters.
bool TuoTest::Exchange(uint8_t data, uint8_t command, int32_t attempts) {
  const bool ok = frame_.Quiet(data, command, &a1_, &a2_, attempts);
  counters_.CountExchange(ok);
  return ok;
}

void TuoTest::SetInputs(uint8_t bits) {
  for (int i = 0; i < kChannels; ++i) input_on_[i] = (bits >> i) & 1;
}

// Works in 64 bits so that neither the sum nor the product by 100 can overflow. The division
// truncates: 197 good and 3 failed give 98, while 99 good and 1 failed give 99, shown as 100. With
// no exchanges yet the result is 0.
int TuoTest::Quality(uint32_t exchanges, uint32_t errors) {
  const uint64_t total = uint64_t{exchanges} + errors;
  if (total == 0) return 0;
  const auto p = static_cast<int>(uint64_t{exchanges} * 100 / total);
  return p >= 99 ? 100 : p;
}

// The bits are inverted against relay_on_: with only relays 1 and 3 on, bits 0 and 2 are clear and
// the mask is 0xFA.
uint8_t TuoTest::RelayMask() const {
  uint8_t mask = 0;
  for (int i = 0; i < kChannels; ++i)
    if (!relay_on_[i]) mask = static_cast<uint8_t>(mask | (1u << i));
  return mask;
}

std::string TuoTest::Open() {
  std::string caption = "ТУО без ID";
  SRufDevice& identity = frame_.identity();
  identity = SRufDevice();
  identity.address = frame_.address();
  if (Exchange(0, cmd::kReadId)) {
    identified_ = true;
    identity.id = a2_;
    // The high byte comes in a2 and the low one in a1: a2 = 0 and a1 = 111 make version 111.
    if (Exchange(0, cmd::kReadVersion)) identity.version = static_cast<uint16_t>(a2_ * 256u + a1_);
    char text[256];
    std::snprintf(text, sizeof text, "ТУО ID=%u VER=%u [%s]", static_cast<unsigned>(identity.id),
                  static_cast<unsigned>(identity.version), frame_.ModelName().c_str());
    caption = text;
    if (identity.id != kIdTuo) input_count_ = 6;
  }
  // Without the ID, or with an ID other than 46, only the first two relays are shown, unless the
  // count question below is answered.
  if (!identified_ || identity.id != kIdTuo)
    for (int j = 2; j < kChannels; ++j) relay_visible_[j] = false;

  if (Exchange(0, kReadRelays)) {
    SetInputs(a1_);
    for (int i = 0; i < kChannels; ++i) relay_on_[i] = ((a2_ >> i) & 1) == 0;
  }

  // The first failed cell ends the loop, since a part of the number is of no use.
  uint8_t serial[4] = {};
  bool read = true;
  for (int k = 0; k < 4 && read; ++k) {
    read = Exchange(static_cast<uint8_t>(kTuoSerialAddress + k), cmd::kSelectByte);
    if (read) serial[k] = a2_;
  }
  // The number counts as set when its four bytes add up to 0 modulo 256. Bytes 24, 44, 1, 187 add
  // up to 256, and the text is "24-0300" (1 * 256 + 44 = 300).
  if (!read) {
    serial_text_ = "Не удалось прочитать...";
  } else if (static_cast<uint8_t>(serial[0] + serial[1] + serial[2] + serial[3]) != 0) {
    serial_text_ = "Не задан";
  } else {
    serial_text_ = foundation::CFormat("%02d-%04d", serial[0], serial[2] * 256 + serial[1]);
  }

  // A failed cell does not stop this loop, it only clears eser_read. A new number is written when
  // all eight cells came, they hold no valid number and the address is 255.
  bool eser_read = true;
  for (int i = 0; i < 8; ++i) {
    if (Exchange(static_cast<uint8_t>(kESerNumAddress + i), cmd::kSelectByte))
      eser_[i] = a2_;
    else
      eser_read = false;
  }
  // A new number only over a memory read whole: a byte that did not come
  // back may belong to a number the block has.
  if (IsValidESerNum(eser_))
    ShowESerNum();
  else if (!eser_read || frame_.address() != 255 || !WriteNewESerNum())
    date_text_ = "Не задана";

  // The block's own counts override the guesses made from the ID; without an answer those stay. An
  // answer of 5 inputs and 2 relays shows inputs 1..5 and relays 1..2. The clamp keeps
  // input_count_ within the arrays.
  uint8_t inputs = 0, relays = 0;
  if (frame_.Quiet(0, kReadCounts, &inputs, &relays, 3)) {
    input_count_ = inputs > kChannels ? kChannels : inputs;
    for (int i = 0; i < kChannels; ++i) {
      input_visible_[i] = i < inputs;
      relay_visible_[i] = i < relays;
    }
  }
  return caption;
}

// TestOpros is a global: it is 10 just for the block write and 1 after it, whether the write
// succeeded or not.
bool TuoTest::WriteESerNum(std::span<const uint8_t, 8> number) {
  TestOpros = 10;
  const bool written = frame_.WriteESerNumBlock(number, 0);
  TestOpros = 1;
  return written;
}

void TuoTest::ShowESerNum() {
  date_text_ = ' ';
  date_text_ += devkit::ESerNumDateText(eser_);
  eser_text_ = ' ';
  eser_text_ += devkit::ESerNumHexText(eser_, true);
}

// The number is made in a local buffer and copied to eser_ only after the block took it, so a
// failed write leaves both the bytes and the texts as they were.
bool TuoTest::WriteNewESerNum() {
  uint8_t made[8];
  GenerateESerNum(made);
  if (!WriteESerNum(made)) return false;
  std::copy(made, made + 8, eser_);
  ShowESerNum();
  return true;
}

TuoTest::SerialWrite TuoTest::WriteSerialNumber(const std::string& text) {
  uint8_t serial[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  ParseSerialNumber(serial, text.c_str());
  if (!IsValidSerialNumber(serial)) return SerialWrite::kBadNumber;
  // Whole or not at all (WriteCellsWhole); the answers of a write say
  // nothing, so each cell is read back.
  const MemoryCells cells{[this](uint8_t at, uint8_t* byte) {
                            // Reading a cell is the select command alone: its a2 answer is the
                            // cell's content.
                            if (!Exchange(at, cmd::kSelectByte)) return false;
                            *byte = a2_;
                            return true;
                          },
                          [this](uint8_t at, uint8_t byte) {
                            // The write command carries only the byte, so the cell must be
                            // selected just before it.
                            if (!Exchange(at, cmd::kSelectByte)) return false;
                            Exchange(byte, cmd::kWriteByte);
                            // A 20 ms pause follows cells 32 to 34; after cell 35, the last, there
                            // is none.
                            if (at < kTuoSerialAddress + 3) Wait(20);
                            return true;
                          }};
  serial_write_ = WriteCellsWhole(cells, kTuoSerialAddress, serial, true);
  if (serial_write_ != CellsWrite::kWritten) return SerialWrite::kFailed;
  serial_text_ = FormatSerialNumber(serial);
  return SerialWrite::kWritten;
}

void TuoTest::ClickRelay(int index) {
  if (index < 0 || index >= kChannels) return;
  // The button asks for the opposite of what it shows; the other relays
  // are written back as the block holds them now (read just before: the
  // opening's read may be old, or never came). Without it nothing is
  // written and the button stays as it was.
  const bool on = !relay_on_[index];
  uint8_t inputs = 0, relays = 0;
  if (!frame_.Quiet(0, kReadRelays, &inputs, &relays)) return;
  // All eight states are refreshed from the block first and the clicked one is set after,
  // otherwise the refresh would undo the click.
  for (int i = 0; i < kChannels; ++i) relay_on_[i] = ((relays >> i) & 1) == 0;
  relay_on_[index] = on;
  frame_.Quiet(RelayMask(), kSetRelays, nullptr, nullptr);
}

double TuoTest::LineVoltage(uint8_t id, uint16_t version, int input_count, uint8_t a) {
  if (id == kIdPower) return input_count == 5 ? a * 3.92 * 309 / 9984 : a * 91.0 / 730;
  if (version == 115) return a * 26.0 / 167;
  return a * 129.0 / 940;
}

double TuoTest::MainsVoltage(uint8_t id, int input_count, uint8_t a) {
  if (id == kIdPower) return input_count == 5 ? 0 : a * 75.0 / 76;
  return a;
}

std::string TuoTest::InputVoltageText(uint8_t id, uint8_t a) {
  if (id == kIdTuo) return foundation::FormatFixedPoint(a * 4.0 / 255, 2) + " B";
  if (a < 5) return "нет";
  if (a >= 100) return "Постоянное напряжение!";
  // The zero of a sine of amplitude U lasts while |U sin| stays under the
  // input's threshold; 240 V gives 70 (of 200 per half period).
  constexpr double kPi = 3.14158;
  // k is the threshold, about 109 V. A longer zero means a smaller amplitude angle left, so the
  // cosine falls and the estimate rises: a = 5 gives "~ 109 [В]". The limit of 100 above keeps the
  // cosine from reaching zero.
  const double k = 240 * std::cos(70 * kPi * 0.005);
  return foundation::CFormat("~ %d [В]", static_cast<int>(k / std::cos(a * kPi * 0.005)));
}

void TuoTest::PowerSupplyCycle() {
  for (int i = 0; i < kChannels; ++i) voltage_texts_[i] = kPowerInputTexts[i];
  line_voltage_text_ = "не поддерживается";
  mains_voltage_text_ = "не поддерживается";
  if (Exchange(0, kReadRelays)) SetInputs(a1_);
  temperature_text_ = Exchange(0, kReadStates) ? TemperatureText(a2_) : "XXX";
  // The water level is asked of the line master at address 0.
  uint8_t a1 = 0, a2 = 0;
  TZVDConnection* connection = CurrentConnection;
  // Goes past the frame and the counters, so a failure here shows as "XXX" but is not counted as
  // an error. Both water sensor rows, 4 and 6, show the same reading.
  if (connection && connection->LineExchange(0, 16, kTuoReadVoltage, 0, &a1, &a2, 1, 1)) {
    value_texts_[4] = ">150 W=" + std::to_string(a2);
    value_texts_[6] = ">60  W=" + std::to_string(a2);
  } else {
    value_texts_[4] = "XXX";
    value_texts_[6] = "XXX";
  }
}

void TuoTest::OtherCycle() {
  const uint8_t id = frame_.identity().id;
  if (Exchange(0, kReadStates)) {
    SetInputs(a1_);
    if (id == kIdTuo)
      temperature_visible_ = false;
    else
      temperature_text_ = TemperatureText(a2_);
  }
  if (id != kIdTuo) Wait(40);
  // Just these two IDs are asked for voltages; for others the line voltage label is hidden.
  if (id == kIdPower || id == kIdTuo) {
    line_voltage_text_ =
        Exchange(1, kTuoReadVoltage)
            ? foundation::CFormat("ULINE= %d В", static_cast<int>(LineVoltage(id, frame_.identity().version,
                                                                               input_count_, a2_)))
            : "xxx";
    mains_voltage_text_ =
        Exchange(0, kTuoReadVoltage)
            ? foundation::CFormat("Uсети= %d В", static_cast<int>(MainsVoltage(id, input_count_, a2_)))
            : "xxx";
  } else {
    line_voltage_visible_ = false;
  }
}

// Measures one input per cycle, so eight inputs take eight cycles to refresh. The index moves on
// even after a failed read, so one silent input does not hold up the rest, and it wraps at
// input_count_.
void TuoTest::InputStep() {
  if (Exchange(0, kReadRelays)) SetInputs(a1_);
  Wait(20);
  const int index = input_index_;
  if (Exchange(static_cast<uint8_t>(index), kReadZero) && index < kChannels) {
    value_texts_[index] = std::to_string(a2_);
    voltage_texts_[index] = InputVoltageText(frame_.identity().id, a2_);
  }
  input_index_ = index + 1 >= input_count_ ? 0 : index + 1;
}

void TuoTest::Tick() {
  const uint64_t t0 = sys::GetTickCount64();
  // The waits inside a cycle call back to the owner, which may let another timer tick in; the flag
  // makes that tick return at once.
  if (g_tuo_class.busy) return;
  if (spacing_ms != 0 && t0 - g_tuo_class.last_cycle_end < spacing_ms) return;
  g_tuo_class.busy = true;
  const SRufDevice& identity = frame_.identity();
  if (identity.id == kIdPower && identity.version == 111) {
    PowerSupplyCycle();
  } else {
    OtherCycle();
    InputStep();
  }
  counters_.EndCycle(static_cast<uint32_t>(sys::GetTickCount64() - t0));
  // The spacing runs from the end of a cycle, so a slow cycle is still followed by a full pause.
  g_tuo_class.last_cycle_end = sys::GetTickCount64();
  g_tuo_class.busy = false;
  pulse_ = !pulse_;
}

}  // namespace lines
