/*
 * Drives one unit on the line through the current controller connection and keeps what was read in
 * fields for display. Requests to the unit go through Exchange, apart from the identity and tick
 * handling left to frame_. Open reads the identity and then the stored settings, while Tick sends
 * pending threshold and volume requests and polls voltages, current and lamps. Memory is written
 * by reading a cell and then sending the new byte, so those two exchanges must stay adjacent. The
 * free functions turn raw codes into texts, colours and packed values.
 */
#include "lines/lzi_test.h"

#include <cstdint>
#include <ctime>

#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "link/controller_connection.h"
#include "services/current_connection.h"

namespace lines {

namespace {

// The unit's commands.
constexpr uint8_t kLziState = 1;
constexpr uint8_t kLziSetVolume = 5;
constexpr uint8_t kLziTestSound = 8;
constexpr uint8_t kLziVoltage = 10;
constexpr uint8_t kLziMicrophone = 13;
constexpr uint8_t kLziMeasureAddress = 19;
constexpr uint8_t kLziReadAddress = 20;
constexpr uint8_t kLziTalk = 52;
constexpr uint8_t kLziSay = 57;
constexpr uint8_t kLziReadMemory = 100;
constexpr uint8_t kLziWriteMemory = 101;
constexpr uint8_t kLziReadThreshold = 244;
constexpr uint8_t kLziSetThreshold = 245;
// The controller's own answers at line address 0.
constexpr uint8_t kLziControllerId = 255;
constexpr uint8_t kLziControllerVariant = 240;
constexpr uint8_t kLziControllerMeasure = 10;
// Stored data.
constexpr uint8_t kLziVolumeByte = 9;
constexpr uint8_t kLziPhraseByte = 16;
constexpr uint8_t kLziLengthByte = 17;
constexpr uint8_t kLziSerialByte = 32;
constexpr uint8_t kLziDateByte = 36;
// No value in answer 1 of command 13.
constexpr uint8_t kLziNoValue = 255;
// Tries per controller block exchange of every exchange of this window.
constexpr int32_t kLziTries = 10;

// One object for all LziTest instances: the constructor passes its address to each frame.
PollClass g_lzi_class;

}  // namespace

// Chosen so that the four serial cells add up to 0 modulo 256. Year 24 and number 1234 (bytes 210
// and 4) sum to 238, giving 18. The outer mask matters when the sum is already a multiple of 256:
// 256 - 0 then becomes 0.
uint8_t LziCheckByte(uint8_t year, uint16_t number) {
  const unsigned sum = year + (number & 0xFF) + (number >> 8);
  return static_cast<uint8_t>((256 - (sum & 0xFF)) & 0xFF);
}

// From the lowest bit: seconds 6 bits, minutes 6, hours 5, day 5, month 4, years since 2015 6. The
// year field covers 2015 to 2078; others wrap under the mask, so 2014 would be stored as 63 and
// read back as 2078. LziDateText must use the same layout.
uint32_t LziPackDate(int year, int month, int day, int hour, int minute, int second) {
  return (static_cast<uint32_t>(second) & 0x3F) | (static_cast<uint32_t>(minute) & 0x3F) << 6 |
         (static_cast<uint32_t>(hour) & 0x1F) << 12 | (static_cast<uint32_t>(day) & 0x1F) << 17 |
         (static_cast<uint32_t>(month) & 0x0F) << 22 | (static_cast<uint32_t>(year - 2015) & 0x3F) << 26;
}

uint32_t LziPackDateNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return LziPackDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                     local.tm_sec);
}

std::string LziDateText(uint32_t word) {
  // Tested before decoding, since the marker's bits would otherwise be printed as if they were a
  // date.
  if (word == kLziDateNotSet) return "Не задана...";
  return foundation::CFormat("%02d:%02d:%02d  %02d/%02d/%04d", static_cast<int>((word >> 12) & 0x1F),
                             static_cast<int>((word >> 6) & 0x3F), static_cast<int>(word & 0x3F),
                             static_cast<int>((word >> 17) & 0x1F), static_cast<int>((word >> 22) & 0x0F),
                             static_cast<int>((word >> 26) & 0x3F) + 2015);
}

// The month takes the top four bits and the number the lower twelve. Month 3 with number 5000
// gives 3 * 4096 + 904 = 13192. The second modulo keeps a negative number in range, so -1 becomes
// 4095 instead of borrowing from the month.
uint16_t LziNewFormatNumber(int month, int number) {
  return static_cast<uint16_t>((month & 0x0F) * 4096 + (number % 4096 + 4096) % 4096);
}

// The narrowing cast keeps the value only while the length limits stay within 0..255; the same
// holds for the interval below.
std::optional<uint8_t> LziMessageLength(const std::string& typed) {
  const std::optional<int64_t> v = foundation::ReadFieldInteger(typed, kLziMessageLengthMin, kLziMessageLengthMax);
  if (!v) return std::nullopt;
  return static_cast<uint8_t>(*v);
}

std::optional<uint8_t> LziPhraseInterval(const std::string& typed) {
  const std::optional<int64_t> v = foundation::ReadFieldInteger(typed, kLziPhraseIntervalMin, kLziPhraseIntervalMax);
  if (!v) return std::nullopt;
  return static_cast<uint8_t>(*v);
}

// Code 81 gives 9.89 V and is red, 82 gives 10.00 V and is yellow; 134 gives 15.97 V, still
// yellow, and 135 gives 16.08 V, lime. The colour follows the unrounded voltage.
LziReading LziUnitVoltage(uint8_t code) {
  const double u = code * 25.0 / 218.0 + 0.6;
  return {"U= " + foundation::FormatFixedPoint(u, 1) + " В",
          u < 10 ? Colour::kLightRed : u <= 16 ? Colour::kYellow : Colour::kLime};
}

// Model 6 sends a 16-bit count of thousandths: high 93 and low 192 make 24000, or 24.0 V. Other
// models use the high byte alone, with a divisor that depends on the variant: 200 is 20.1 V
// (yellow) for variant 18 but 24.1 V (lime) for one not listed.
LziReading LziControllerVoltage(uint8_t model, uint8_t variant, uint8_t low, uint8_t high) {
  double u = 0;
  if (model == 6) {
    u = (high * 256 + low) * 0.001;
  } else if (variant == 18 || variant == 19 || variant == 20) {
    u = high / 9.93;
  } else {
    u = high / 8.3077;
  }
  return {foundation::FormatFixedPoint(u, 1) + " В",
          u > 22 ? Colour::kLime : u > 18 ? Colour::kYellow : Colour::kLightRed};
}

// Except for model 6 the code falls as the current rises: high 250 and low 224 make 64224, 1311
// below the top, which is 100 mA. A value of 1000 or more returns an empty text, which Tick takes
// as no reading.
LziReading LziControllerCurrent(uint8_t model, uint8_t low, uint8_t high) {
  const int code = high * 256 + low;
  const double ma = model == 6 ? code : (65535 - code) * 5000.0 / 65535.0;
  if (ma >= 1000) return {"", Colour::kGrey};
  return {foundation::CFormat("%d mA", static_cast<int>(ma)),
          ma >= 130 ? Colour::kLightRed : ma < 4 ? Colour::kYellow : Colour::kLime};
}

LziTest::LziTest(uint8_t address) : frame_(address, FrameValues{1, true, 0}, &g_lzi_class) {}

// The answers are copied out only on success, so callers' variables keep their old values after a
// failure. Null means that answer is not wanted. A missing connection is reported the same way as
// a unit that does not answer.
bool LziTest::Exchange(uint8_t line_address, uint8_t data, uint8_t command, uint8_t* answer1, uint8_t* answer2) {
  uint8_t a1 = 0, a2 = 0;
  TZVDConnection* connection = CurrentConnection;
  if (!connection || !connection->LineExchange(line_address, data, command, 0, &a1, &a2, 1, kLziTries)) return false;
  if (answer1) *answer1 = a1;
  if (answer2) *answer2 = a2;
  return true;
}

std::string LziTest::Open() {
  // One attempt with ten tries per block exchange, as every exchange of
  // this window; a unit that does not answer only fails the first round.
  if (!frame_.ReadIdentity(1, kLziTries)) {
    frame_.SetHint(std::string());
    return "ИАЗ-ДН (ЛЗИ) без ID";
  }
  ReadThreshold();
  ReadVolume();
  ReadConnectorAddress();
  ReadSerial();
  ReadDate();
  ReadMessageSettings();
  const SRufDevice& id = frame_.identity();
  return foundation::CFormat("ИАЗ-ДН (ЛЗИ) ADR=%u ID=%u VER=%u [%s]", static_cast<unsigned>(frame_.address()),
                             static_cast<unsigned>(id.id), static_cast<unsigned>(id.version),
                             frame_.ModelName().c_str());
}

void LziTest::ReadThreshold() {
  threshold_enabled = true;
  uint8_t code = 0;
  if (Exchange(frame_.address(), 0, kLziReadThreshold, nullptr, &code)) {
    // The unit's code is eight times the list item; a code between two items, such as 47, shows
    // the lower one, 5.
    threshold_item = code / 8;
    // Cleared only once the value was read back. Until then Tick sends the threshold again each
    // time.
    threshold_requested_ = false;
  }
}

void LziTest::ReadVolume() {
  volume_enabled = true;
  uint8_t v = 0;
  if (!Exchange(frame_.address(), kLziVolumeByte, kLziReadMemory, nullptr, &v)) return;
  // Only 0..3 are valid volumes; a larger stored byte is flagged and shown as item 2.
  volume_marked = v > 3;
  volume_item = v > 3 ? 2 : v;
}

// Command 19 has to go out first and be given 100 ms, because command 20 only fetches the result.
// The guided test's step 7 keeps the same order.
void LziTest::ReadConnectorAddress() {
  uint8_t a = 0;
  Exchange(frame_.address(), 0, kLziMeasureAddress, nullptr, nullptr);
  Wait(100);
  connector_address = Exchange(frame_.address(), 0, kLziReadAddress, nullptr, &a) ? std::to_string(a) : "нет ответа";
}

// All four cells must answer, though only the first three form the value: bytes 24, 210, 4 give
// year 24 and number 210 + 256 * 4 = 1234. On failure the earlier year and number remain and
// serial_read tells that they are not current.
void LziTest::ReadSerial() {
  uint8_t b[4] = {};
  serial_read = true;
  for (int i = 0; i < 4; ++i)
    if (!Exchange(frame_.address(), static_cast<uint8_t>(kLziSerialByte + i), kLziReadMemory, nullptr, &b[i]))
      serial_read = false;
  if (!serial_read) return;
  serial_year = b[0];
  serial_number = b[1] + 256 * b[2];
}

void LziTest::ReadDate() {
  uint32_t word = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t b = 0;
    if (!Exchange(frame_.address(), static_cast<uint8_t>(kLziDateByte + i), kLziReadMemory, nullptr, &b)) {
      date_text = "-";
      return;
    }
    // The lowest byte comes from the first cell, matching the order in which WriteDate stores
    // them.
    word |= static_cast<uint32_t>(b) << (8 * i);
  }
  date_text = LziDateText(word);
}

// A stored 255 stands for a setting never made and is shown as unset_shows. The value shown also
// goes to ref, against which WriteStoredSetting later decides whether there is anything to write.
// After a failed read ref keeps its previous value.
void LziTest::ReadStoredSetting(uint8_t memory_address, uint8_t unset_shows, std::string* text, bool* enabled,
                                int* ref) {
  uint8_t v = 0;
  if (!Exchange(frame_.address(), memory_address, kLziReadMemory, nullptr, &v)) {
    *text = "-";
    *enabled = false;
    return;
  }
  *enabled = true;
  *ref = v == 255 ? unset_shows : v;
  *text = std::to_string(*ref);
}

void LziTest::ReadMessageSettings() {
  ReadStoredSetting(kLziPhraseByte, 5, &phrase_interval_text, &phrase_interval_enabled, &phrase_interval_ref);
  ReadStoredSetting(kLziLengthByte, 100, &message_length_text, &message_length_enabled, &message_length_ref);
}

// Only notes the wish; the exchange itself happens in the next Tick that runs, and a second choice
// made before then replaces the first.
void LziTest::RequestThreshold(int item) {
  threshold_item = item;
  threshold_requested_ = true;
}

void LziTest::RequestVolume(int item) {
  volume_item = item;
  volume_requested_ = true;
}

void LziTest::Tick() {
  // A refused tick ends here without any exchange and without EndTick.
  if (!frame_.BeginTick()) return;
  const uint8_t unit = frame_.address();
  if (threshold_requested_) {
    Exchange(unit, static_cast<uint8_t>(threshold_item * 8), kLziSetThreshold, nullptr, nullptr);
    ReadThreshold();
  }
  // If the unit does not take the volume, the request stays pending for the next tick. After
  // success ReadVolume replaces the chosen item with what the unit stored.
  if (volume_requested_ && Exchange(unit, static_cast<uint8_t>(volume_item), kLziSetVolume, nullptr, nullptr)) {
    ReadVolume();
    volume_requested_ = false;
  }
  uint8_t a1 = 0, a2 = 0;
  if (Exchange(unit, 1, kLziVoltage, nullptr, &a2)) {
    unit_voltage = LziUnitVoltage(a2);
  } else {
    unit_voltage = {"---", Colour::kGrey};
    // A failed reading is noted in the frame but does not stop the tick; the remaining values are
    // still polled.
    frame_.Fail("Ошибка чтения напряжения (ком.10)");
  }
  if (Exchange(unit, 0, kLziState, &a1, nullptr)) {
    // One status byte drives four lamps through bits 0x40, 0x01, 0x02 and 0x10. An answer of 0x11
    // lights the second and fourth; the last is the bit that step 2 of the guided test waits for.
    lamps = {a1 & 0x40 ? Colour::kRed : Colour::kSilver, a1 & 0x01 ? Colour::kYellow : Colour::kSilver,
             a1 & 0x02 ? Colour::kLime : Colour::kSilver, a1 & 0x10 ? Colour::kRed : Colour::kSilver};
  } else {
    lamps.fill(Colour::kBlack);
    frame_.Fail("Ошибка чтения состояния (ком.1)");
  }
  // Reset first, so a controller that stops answering shows dashes instead of its last reading.
  controller_voltage = controller_current = {"---", Colour::kGrey};
  uint8_t model = 0, variant = 0;
  // Model 0 means that the controller did not identify itself, and its measurements are then
  // skipped because the conversion depends on the model. A variant left at 0 merely selects the
  // default divisor.
  if (!Exchange(0, 0, kLziControllerId, nullptr, &model)) model = 0;
  if (!Exchange(0, 0, kLziControllerVariant, &variant, nullptr)) variant = 0;
  if (model != 0) {
    if (Exchange(0, 0, kLziControllerMeasure, &a1, &a2)) controller_voltage = LziControllerVoltage(model, variant, a1, a2);
    if (Exchange(0, 3, kLziControllerMeasure, &a1, &a2)) {
      const LziReading current = LziControllerCurrent(model, a1, a2);
      if (!current.text.empty()) controller_current = current;
    }
  }
  frame_.EndTick();
}

// Measures twice, 600 ms after switching the sound on and again 600 ms after switching it off. The
// signal should reach at least 30 and the noise stay below 26. When answer 1 says there is no
// value, the previous reading stays in place.
void LziTest::AcousticTest() {
  const uint8_t unit = frame_.address();
  uint8_t a1 = 0, a2 = 0;
  if (!Exchange(unit, 1, kLziTestSound, nullptr, nullptr)) {
    signal = noise = {"Error", Colour::kYellow};
    signal_bar = noise_bar = 0;
    return;
  }
  Wait(600);
  if (!Exchange(unit, 0, kLziMicrophone, &a1, &a2)) {
    signal = {"Error", Colour::kYellow};
  } else if (a1 != kLziNoValue) {
    signal = {std::to_string(a2), a2 >= 30 ? Colour::kButtonFace : Colour::kLightRed};
    signal_bar = a2;
  }
  if (!Exchange(unit, 0, kLziTestSound, nullptr, nullptr)) {
    noise = {"Error", Colour::kYellow};
    return;
  }
  Wait(600);
  if (!Exchange(unit, 0, kLziMicrophone, &a1, &a2)) {
    noise = {"Error", Colour::kYellow};
  } else if (a1 != kLziNoValue) {
    noise = {std::to_string(a2), a2 < 26 ? Colour::kButtonFace : Colour::kLightRed};
    noise_bar = a2;
  }
}

// Takes ten microphone readings with the unit in talk mode 2, showing each as it arrives, then
// replaces them with their average. With its pauses of 600 ms the call blocks for over six
// seconds.
void LziTest::MicrophoneLevel() {
  const uint8_t unit = frame_.address();
  uint8_t a1 = 0, a2 = 0;
  const auto fail = [this](bool bar) {
    noise = {"Error", Colour::kYellow};
    if (bar) noise_bar = 0;
  };
  if (!Exchange(unit, 2, kLziTalk, nullptr, nullptr)) return fail(false);
  Wait(100);
  // The answers of this first reading are discarded; it only has to succeed before the series
  // starts.
  if (!Exchange(unit, 0, kLziMicrophone, nullptr, nullptr)) return fail(false);
  int sum = 0;
  for (int i = 0; i < 10; ++i) {
    if (!Exchange(unit, 0, kLziTestSound, nullptr, nullptr)) return fail(true);
    Wait(600);
    if (!Exchange(unit, 0, kLziMicrophone, &a1, &a2)) return fail(false);
    if (a1 == kLziNoValue) continue;
    noise = {std::to_string(a2), Colour::kYellow};
    noise_bar = a2;
    sum += a2;
  }
  // Integer division drops the fraction before the limits are applied: a sum of 539 gives 53 and
  // passes, 540 gives 54 and turns red.
  const int level = sum / 10;
  noise = {std::to_string(level), level >= 43 && level <= 53 ? Colour::kLime : Colour::kRed};
  noise_bar = level;
  Exchange(unit, 255, kLziTalk, nullptr, nullptr);
}

bool LziTest::SayPhrase() { return Exchange(frame_.address(), 1, kLziSay, nullptr, nullptr); }

// Successive calls step through four positions: 1, 2 and 3 send 1, 2 and 255, while position 0
// sends nothing, so the table's first entry only keeps the indexes aligned.
void LziTest::ResetCall() {
  reset_tag_ = (reset_tag_ + 1) % 4;
  static constexpr uint8_t kLziResetData[4] = {0, 1, 2, 255};
  if (reset_tag_ != 0) Exchange(frame_.address(), kLziResetData[reset_tag_], kLziTalk, nullptr, nullptr);
}

void LziTest::WriteStoredSetting(uint8_t memory_address, uint8_t value, int ref) {
  // The write command carries just the value, so the read directly before it is what names the
  // cell. If that read fails, the write must not go out, as it could land in another cell.
  if (value != ref && Exchange(frame_.address(), memory_address, kLziReadMemory, nullptr, nullptr))
    Exchange(frame_.address(), value, kLziWriteMemory, nullptr, nullptr);
  Wait(10);
  // Read back in every case, so the fields show what the unit holds and not what was typed.
  ReadMessageSettings();
}

// An empty return means that the typed text was accepted, not that the unit stored it; the outcome
// shows in the fields read back. Rejected text is replaced by the stored values and the range
// message is returned.
std::string LziTest::MessageLengthEdited(const std::string& typed) {
  const std::optional<uint8_t> length = LziMessageLength(typed);
  if (!length) {
    ReadMessageSettings();
    return foundation::FieldRangeMessage(foundation::TrimField(typed), kLziMessageLengthMin, kLziMessageLengthMax);
  }
  WriteStoredSetting(kLziLengthByte, *length, message_length_ref);
  return {};
}

std::string LziTest::PhraseIntervalEdited(const std::string& typed) {
  const std::optional<uint8_t> interval = LziPhraseInterval(typed);
  if (!interval) {
    ReadMessageSettings();
    return foundation::FieldRangeMessage(foundation::TrimField(typed), kLziPhraseIntervalMin, kLziPhraseIntervalMax);
  }
  WriteStoredSetting(kLziPhraseByte, *interval, phrase_interval_ref);
  return {};
}

// Makes up to 100 attempts, 1 ms apart. The read selects the cell for the write and also spares a
// write when the byte is already there. An acknowledged write counts as done without being read
// again.
bool LziTest::WriteByte(uint8_t memory_address, uint8_t byte) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint8_t current = 0;
    if (Exchange(frame_.address(), memory_address, kLziReadMemory, nullptr, &current)) {
      if (current == byte) return true;
      if (Exchange(frame_.address(), byte, kLziWriteMemory, nullptr, nullptr)) return true;
    }
    Wait(1);
  }
  return false;
}

bool LziTest::WriteSerial(int year, int number) {
  // Year 0 means there is no serial number to store: nothing is written and the call counts as a
  // success.
  if (year == 0) return true;
  const auto y = static_cast<uint8_t>(year);
  const auto n = static_cast<uint16_t>(number);
  const uint8_t bytes[4] = {y, static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8), LziCheckByte(y, n)};
  return WriteNumber(kLziSerialByte, bytes);
}

// Hands the cell access to WriteCellsWhole as two callbacks, the writing one with WriteByte's
// retries. cells_write_ keeps the detailed outcome, while the caller only learns whether it was
// kWritten.
bool LziTest::WriteNumber(uint8_t first, std::span<const uint8_t> bytes) {
  const MemoryCells cells{
      [this](uint8_t at, uint8_t* byte) { return Exchange(frame_.address(), at, kLziReadMemory, nullptr, byte); },
      [this](uint8_t at, uint8_t byte) { return WriteByte(at, byte); }};
  cells_write_ = WriteCellsWhole(cells, first, bytes, false);
  return cells_write_ == CellsWrite::kWritten;
}

// Stores the lowest byte first: 0x12345678 puts 0x78 into cell 36 and 0x12 into cell 39. The date
// is read back even after a failure, so date_text reflects the unit's memory.
bool LziTest::WriteDate(uint32_t word) {
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(word >> (8 * i));
  const bool ok = WriteNumber(kLziDateByte, bytes);
  ReadDate();
  return ok;
}

}  // namespace lines
