/*
 * Reads and sets a loop and counter block over the current controller connection and turns its
 * answer bytes into the texts of the window. Open fills VersionWord, which then decides which
 * exchanges Tick makes; each tick ends in MarkTick, whose history LinkQuality turns into percent.
 * The free functions above the class methods convert codes, resistances and typed texts without
 * touching the line. A successful exchange replaces answer1_ and answer2_, so a value needed later
 * has to be copied before the next one. Memory writes go through a write that reads the cell back,
 * and serial numbers are built on top of it.
 */
#include "lines/gpn2_test.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "devkit/eser_num.h"
#include "foundation/float_pattern.h"
#include "foundation/typed_number.h"
#include "link/controller_connection.h"
#include "link/link_settings.h"
#include "platform/ticks.h"
#include "services/current_connection.h"

namespace lines {

namespace {

// Shown numbers round exact halves away from zero.
std::string Gpn2Format(double value) { return foundation::FormatFloatPattern("0.0", value); }

// `step` is the number of counts in a second, and fractions of a second are cut: 1600 at 25.6 is
// 62.5 s and shows "01:02". The top value 0xFFFF stands for a longer time, not a count, so it is
// caught before the division.
std::string Gpn2Time(unsigned v, double step) {
  if (v == 0xFFFF) return "T > 40 мин";
  const auto seconds = static_cast<int>(v / step);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d", seconds / 60, seconds % 60);
  return text;
}

}  // namespace

// Counter copies take four bytes each, so 134 gives (134 - 128) / 4 + 1 = 2. From 208 up the cells
// go in groups of eight, one per loop, and as 208 is a multiple of 8 the low three bits are the
// loop: 217 gives channel 2. An address outside the ranges gets the first line alone.
std::string Gpn2EpromCellHint(uint8_t address, uint8_t value) {
  std::string hint = "Адрес: " + std::to_string(address) + " Значение=" + std::to_string(value);
  std::string meaning;
  if (address <= 7)
    meaning = "Руф адрес";
  else if (address >= 24 && address <= 31)
    meaning = "Сериальный номер (дата изготовления)";
  else if (address >= 32 && address <= 35)
    meaning = "Серийный номер";
  else if (address >= 128 && address <= 159)
    meaning = "Копия счетчика номер " + std::to_string((address - 128) / 4 + 1) + " в EPROM";
  else if (address >= 208)
    meaning = "Настройка НАМУР для канала " + std::to_string((address & 7) + 1);
  if (!meaning.empty()) hint += "\n" + meaning;
  return hint;
}

std::optional<uint8_t> Gpn2EpromInput(const std::string& text) {
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, 0, 255, true);
  if (!value) return std::nullopt;
  return static_cast<uint8_t>(*value);
}

std::optional<uint32_t> Gpn2CounterValue(const std::string& text) {
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, 0, UINT32_MAX);
  if (!value) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

// The code is the divider ratio against 5.1 kOhm on a scale of 255, cut to a whole number and
// raised by 6: 5.1 kOhm gives 127.5, then 127, then 133. From 250 up the 6 is left out, because
// the sum would no longer fit in the byte. Clamping comes before the cast, which is undefined for
// a NaN or a value outside int.
uint8_t Gpn2ResistanceToCode(float kohm) {
  float y = 255.0f * kohm / (kohm + 5.1f);
  if (!(y <= 255.0f)) y = 255.0f;  // also a NaN of a negative sum
  if (y < 0.0f) y = 0.0f;
  const int t = static_cast<int>(y);
  return static_cast<uint8_t>(t < 250 ? t + 6 : t);
}

// Inverse of Gpn2ResistanceToCode up to its rounding: 133 gives x = 127 and 127 * 5.1 / 128, about
// 5.06 kOhm. As x is at most 249, the divisor never falls below 6. Codes under 6 are used without
// the shift, which keeps x from going negative.
double Gpn2CodeToResistance(uint8_t code) {
  const int x = code >= 6 ? code - 6 : code;
  return x * 5.1 / (255 - x);
}

// The top code is caught first, as the formula would turn it into an ordinary value of about
// 211.65 kOhm.
std::string Gpn2ResistanceText(uint8_t code) {
  if (code == 255) return "R > 1.3 мОм";
  return Gpn2Format(Gpn2CodeToResistance(code)) + " кОм";
}

// The sum is formed in int, so codes above 249 do not wrap. Code 100 gives 106 * 30.7 / 256, shown
// as 12.7.
std::string Gpn2LineVoltageText(uint8_t code) {
  return "Напряжение в УЛЗ = " + Gpn2Format((code + 6) * 30.7 / 256) + " [В]";
}

// The full scale of 256 steps is 5 V: code 192 shows 3.75.
std::string Gpn2BatteryText(uint8_t code) {
  return "Напряжение на аккуммлятое U= " + foundation::FormatFloatPattern("0.00", code * 5.0 / 256) + " [B]";
}

// `a` is the parallel resistor and `b` the series one by parameter name; p is the value of both in
// parallel. The middle threshold is the mean of a and p in kOhm, while the outer two are halved in
// codes. With 5.1 and 5.1: p = 2.55, mid = 3.825 kOhm with code 115, low = 45, and high = (133 +
// 255) / 2 = 194.
Gpn2Thresholds Gpn2CalculateThresholds(const std::string& rpos, const std::string& rpar) {
  Gpn2Thresholds t;
  const std::optional<double> par = foundation::ReadFieldDecimal(rpar, 0, kGpn2MaxKiloOhm);
  const std::optional<double> pos = foundation::ReadFieldDecimal(rpos, 0, kGpn2MaxKiloOhm);
  if (!par || !pos) return t;
  const auto a = static_cast<float>(*par);
  const auto b = static_cast<float>(*pos);
  // Tested after narrowing to float, where a tiny decimal may become 0; the reciprocals below need
  // both values nonzero.
  if (a == 0.0f || b == 0.0f) return t;
  const float p = 1.0f / (1.0f / b + 1.0f / a);
  const float mid = (a + p) * 0.5f;
  t.mid_text = Gpn2Format(mid);
  t.mid = Gpn2ResistanceToCode(mid);
  t.low = static_cast<uint8_t>(Gpn2ResistanceToCode(p) >> 1);
  // The low and high texts come from the codes, so they show what the stored code means after
  // rounding; for code 45 that is "0.9".
  t.low_text = Gpn2Format(Gpn2CodeToResistance(t.low));
  t.high = static_cast<uint8_t>((Gpn2ResistanceToCode(a) + 255) >> 1);
  t.high_text = Gpn2Format(Gpn2CodeToResistance(t.high));
  t.calculated = true;
  return t;
}

Gpn2CounterFile Gpn2ReadCounterFile(const Gpn2FileKey& read, const std::array<uint8_t, 8>& block_serial) {
  Gpn2CounterFile file;
  for (int n = 1; n <= 8; ++n) {
    const auto k = static_cast<size_t>(n - 1);
    const std::optional<std::string> serial = read("SerNum", std::to_string(n));
    const std::optional<int64_t> byte = serial ? foundation::ReadFieldInteger(*serial, 0, 255) : std::nullopt;
    char hex[4] = "??";
    if (byte) std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(*byte));
    file.file_serial += hex;
    if (!byte || *byte != block_serial[k]) file.other_block = true;
    const std::optional<std::string> text = read("Value", std::to_string(n));
    if (!text) {
      file.missing.push_back(n);
      continue;
    }
    // A missing key and an unreadable value both leave values[k] empty, but are listed apart
    // because Question words them differently.
    file.values[k] = Gpn2CounterValue(*text);
    if (!file.values[k]) {
      file.refused.push_back(n);
      file.refused_text[k] = *text;
    }
  }
  return file;
}

// Missing loops share one list such as "2, 5", while each refused loop gets its own line quoting
// the text found. Loop numbers here start at 1, hence the n - 1 when indexing refused_text.
std::string Gpn2CounterFile::Question(const std::string& block_serial) const {
  if (Clean()) return std::string();
  auto list = [](const std::vector<int>& loops) {
    std::string text;
    for (int n : loops) text += (text.empty() ? "" : ", ") + std::to_string(n);
    return text;
  };
  std::string text;
  if (other_block)
    text += "Файл счетчиков записан для другого блока: номер в файле " + file_serial + ", номер блока " +
            block_serial + ".\n";
  if (!missing.empty()) text += "В файле нет значений счетчиков " + list(missing) + ": они не будут изменены.\n";
  for (int n : refused)
    text += "Счетчик " + std::to_string(n) + ": " +
            foundation::FieldRangeMessage(refused_text[static_cast<size_t>(n - 1)], 0, UINT32_MAX) +
            "; он не будет изменен.\n";
  return text + "Записать остальные счетчики из файла?";
}

// The answer lands in locals and is copied over only on success, so a failed exchange or an absent
// connection leaves answer1_ and answer2_ as they were.
bool Gpn2Test::Exchange(uint8_t data, uint8_t command, int32_t attempts) {
  TZVDConnection* connection = CurrentConnection;
  if (!connection) return false;
  uint8_t a1 = 0, a2 = 0;
  if (!connection->LineExchange(address_, data, command, 0, &a1, &a2, attempts > 0 ? attempts : 1,
                                link_layer::TestOprosAttempts()))
    return false;
  answer1_ = a1;
  answer2_ = a2;
  return true;
}

// VersionWord is set only after both the ID and the version were read; until then it stays as it
// was, initially 0, and Tick leaves out the parts that depend on the version. Version 2.1 becomes
// 2 * 256 + 1 = 513.
std::string Gpn2Test::Open() {
  if (!Exchange(0, 255, 1)) return "ГПН-2";
  const uint8_t id = answer2_;
  if (!Exchange(0, 248, 1)) return "ГПН-2";
  const uint8_t major = answer2_, minor = answer1_;
  std::string caption;
  if (id == 92 || id == 95) {
    caption = "ГПН-2  версия ПО " + std::to_string(major) + "." + std::to_string(minor);
    // The same command with data 1 asks for the checksum. An answer that merely repeats the
    // version is not shown as one, and a failed exchange only leaves it out of the caption.
    if (Exchange(1, 248, 1) && (answer1_ != minor || answer2_ != major)) {
      char sum[64];
      std::snprintf(sum, sizeof sum, "  контрольная сумма ПО 0x%02X%02X ", answer2_, answer1_);
      caption += sum;
    }
  } else {
    caption = "ЛБН-8  (v" + std::to_string(major) + "." + std::to_string(minor) + ")";
  }
  VersionWord = static_cast<uint16_t>(major * 256 + minor);
  return caption;
}

// The newest tick is bit 0; after 32 ticks the oldest result is shifted out.
void Gpn2Test::MarkTick(bool good) {
  ++TickCount;
  LinkHistory = LinkHistory << 1 | (good ? 1u : 0u);
}

// Only ticks that took place are counted, so a young history is not diluted by empty bits: good,
// good, bad, good gives 3 * 100 / 4 = 75.
int Gpn2Test::LinkQuality() const {
  const int n = TickCount < 32 ? TickCount : 32;
  if (n == 0) return 0;
  int set = 0;
  for (int i = 0; i < n; ++i) set += (LinkHistory >> i) & 1;
  return set * 100 / n;
}

// The exchanges up to the sabotage bits are required: the first failure marks a bad tick and
// returns, leaving the later texts from the previous tick. The threshold is 1 * 256 + 4, so
// has_codes means a version above 1.4.
void Gpn2Test::Tick(int page) {
  const bool has_codes = VersionWord > 260;
  if ((page == 0 || page == 1) && has_codes) {
    for (int i = 0; i < 4; ++i) {
      // One exchange brings the codes of two neighbouring loops: i = 3 reads address 233 for rows
      // 6 and 7.
      if (!Exchange(static_cast<uint8_t>(227 + 2 * i), 1, 1)) {
        settings[2 * i][3] = settings[2 * i + 1][3] = "Ошибка";
        MarkTick(false);
        return;
      }
      const uint8_t codes[2] = {answer1_, answer2_};
      for (int j = 0; j < 2; ++j) {
        const size_t row = static_cast<size_t>(2 * i + j);
        settings[row][3] = show_eprom ? std::to_string(codes[j]) : Gpn2ResistanceText(codes[j]);
        channels[row][1] = Gpn2ResistanceText(codes[j]);
      }
    }
  }
  // Pages other than the first need no more than the codes above, so their tick ends here as a
  // good one.
  if (page != 0) {
    MarkTick(true);
    return;
  }
  for (int k = 0; k < 8; ++k) {
    uint32_t value = 0;
    if (!ReadCounter(k, &value)) {
      channels[static_cast<size_t>(k)][1] = "Ошибка чтения";
      MarkTick(false);
      return;
    }
    channels[static_cast<size_t>(k)][0] = std::to_string(value);
  }
  if (!Exchange(0, 4, 1)) {
    MarkTick(false);
    return;
  }
  // Bit k of the answer belongs to loop k: an answer of 5 marks rows 0 and 2.
  for (int k = 0; k < 8; ++k) channels[static_cast<size_t>(k)][2] = (answer1_ >> k) & 1 ? "Изм." : "";
  const bool cover = answer2_ & 1, tm_open = answer2_ & 2;
  tamper = cover ? "Крышка закрыта" : "Крышка снята";
  tamper_colour = static_cast<Colour>(cover ? 0xBFFFFF : 0xC6C6FF);
  tm = tm_open ? "TM разомкнут" : "TM замкнут";
  tm_colour = static_cast<Colour>(tm_open ? 0xC6C6FF : 0xBFFFFF);
  if (!Exchange(0, 5, 1)) {
    MarkTick(false);
    return;
  }
  for (int k = 0; k < 8; ++k) channels[static_cast<size_t>(k)][3] = (answer1_ >> k) & 1 ? "Разомкнут" : "ЗАМКНУТ";
  if (has_codes) {
    if (!Exchange(104, 1, 1)) {
      MarkTick(false);
      return;
    }
    for (int k = 0; k < 8; ++k) channels[static_cast<size_t>(k)][4] = (answer1_ >> k) & 1 ? "Саботаж" : "НОРМА";
  }
  // From here on a failed exchange no longer spoils the tick. The voltage, battery and time texts
  // then simply keep their last values.
  if (Exchange(1, 10, 1)) line_voltage = Gpn2LineVoltageText(answer2_);
  if (Exchange(74, 1, 1)) {
    battery = Gpn2BatteryText(answer2_);
    if (answer1_ != 0) {
      // The answer counts steps of 20 minutes, so 6 shows 120.
      charge = "Идет зарядка, осталось " + std::to_string(answer1_ * 20) + " мин";
      charge_colour = static_cast<Colour>(0xC6FFC6);
    } else {
      charge = "Зарядка оконченна";
      charge_colour = Colour::kGrey;
    }
  }
  // Times are two bytes, low byte first. When the first read of a loop fails, its second is not
  // asked for and both columns stay as they were.
  for (int k = 0; k < 8; ++k) {
    const auto row = static_cast<size_t>(k);
    if (!Exchange(static_cast<uint8_t>(32 + 2 * k), 1, 1)) continue;
    channels[row][6] = Gpn2Time(answer1_ + 256u * answer2_, 26.6);
    if (Exchange(static_cast<uint8_t>(48 + 2 * k), 1, 1)) channels[row][5] = Gpn2Time(answer1_ + 256u * answer2_, 25.6);
  }
  // These are versions 2.1, 2.2 and 3.3 as VersionWord holds them. The temperature is a signed
  // byte: 246 shows -10 °C, and 200, being -56, counts as a sensor failure.
  if (VersionWord == 513 || VersionWord == 514 || VersionWord == 771) {
    if (!Exchange(255, 10, 1)) {
      temperature = "Нет ответа";
      temperature_colour = Colour::kGrey;
    } else if (static_cast<int8_t>(answer2_) < -55) {
      temperature = "Датчик неисправен";
      temperature_colour = Colour::kYellow;
    } else {
      temperature = std::to_string(static_cast<int8_t>(answer2_)) + " °C";
      temperature_colour = Colour::kLime;
    }
  }
  MarkTick(true);
}

// All 48 bytes are collected before any text is changed, so a failed read leaves the grid whole.
// Threshold t of loop k lies at 208 + 16t + k with its complement 8 higher; the middle one of loop
// 2 is at 226, the same cell Gpn2MidAddress gives. Column 3 belongs to Tick and is not touched.
bool Gpn2Test::ReadSettings(bool show_codes) {
  std::array<uint8_t, 48> bytes{};
  for (int i = 0; i < 48; ++i)
    if (!ReadMemoryByte(static_cast<uint8_t>(208 + i), &bytes[static_cast<size_t>(i)])) return false;
  for (int k = 0; k < 8; ++k) {
    bool all = true;
    for (int t = 0; t < 3; ++t) {
      const uint8_t c = bytes[static_cast<size_t>(16 * t + k)], d = bytes[static_cast<size_t>(16 * t + 8 + k)];
      std::string text = show_codes ? std::to_string(c) + ":" + std::to_string(d) : std::string();
      // Only a pair that matches is shown as a resistance: 133 with 122 passes. One pair that does
      // not match makes the loop an ordinary one.
      if (static_cast<uint8_t>(d ^ 0xFF) == c) {
        text += "  " + Gpn2Format(Gpn2CodeToResistance(c)) + " кОм";
      } else {
        all = false;
      }
      settings[static_cast<size_t>(k)][static_cast<size_t>(t)] = text;
    }
    namur[static_cast<size_t>(k)] = all;
    settings[static_cast<size_t>(k)][4] = all ? "Цепь НАМУР" : "Обычный";
  }
  return true;
}

// The name is the serial number in hexadecimal, given only when its check byte fits, so callers
// must handle an empty name.
std::string Gpn2Test::CounterFileName() const {
  if (!ESerNumValid()) return std::string();
  char text[20];
  // Each step writes two digits and a terminator that the next step overwrites; the full text
  // takes 17 of the 20 characters.
  for (int i = 0; i < 8; ++i) std::snprintf(text + 2 * i, 3, "%02X", SerialBytes[static_cast<size_t>(i)]);
  return text;
}

std::string Gpn2Test::SerialHex() const {
  char text[20];
  for (int i = 0; i < 8; ++i) std::snprintf(text + 2 * i, 3, "%02X", SerialBytes[static_cast<size_t>(i)]);
  return text;
}

std::string Gpn2Test::SerialLabel() const {
  char text[20];
  for (int i = 0; i < 8; ++i) std::snprintf(text + 2 * i, 3, "%02X", SerialBytes[static_cast<size_t>(i)]);
  return std::string("Номер:  ") + text + (ESerNumValid() ? " OK" : "");
}

// Bytes 3, 2 and 1 print as the time, 4 to 6 as the date. Byte 6 counts years from 1900, so 124
// prints 2024.
std::string Gpn2Test::SerialDateText() const {
  if (!ESerNumValid()) return std::string();
  char text[64];
  std::snprintf(text, sizeof text, "Изготовлен:  %02d:%02d:%02d  %02d/%02d/%04d", SerialBytes[3], SerialBytes[2],
                SerialBytes[1], SerialBytes[4], SerialBytes[5], SerialBytes[6] + 1900);
  return text;
}

bool Gpn2Test::ReadMemoryByte(uint8_t address, uint8_t* byte) {
  if (!Exchange(address, 100, 10)) return false;
  *byte = answer2_;
  return true;
}

// Returns true only when the cell is known to hold the byte. The first read also spares a write
// when nothing would change.
bool Gpn2Test::WriteMemoryByte(uint8_t address, uint8_t byte) {
  uint8_t current = 0;
  if (!ReadMemoryByte(address, &current)) return false;
  if (current == byte) return true;
  // The command carries only the new byte; the cell is the one named by the read just before, so
  // no other exchange may come between them. Its result is ignored because the read-back decides:
  // a write whose answer was lost still counts if the byte is there.
  Exchange(byte, 101, 1);
  sys::Sleep(10);
  return ReadMemoryByte(address, &current) && current == byte;
}

// Command 1 names the loop and brings the two low bytes; commands 2 and 3 carry no loop number and
// continue from it, so the three must stay in this order. `value` is written only on success.
bool Gpn2Test::ReadCounter(int loop, uint32_t* value) {
  uint8_t bytes[4];
  if (!Exchange(static_cast<uint8_t>(4 * loop), 1, 1)) return false;
  bytes[0] = answer1_;
  bytes[1] = answer2_;
  if (!Exchange(0, 2, 1)) return false;
  bytes[2] = answer1_;
  bytes[3] = answer2_;
  if (!Exchange(0, 3, 1)) return false;
  // The third answer is the sum of the four bytes modulo 256. A counter of 10000 is 0x10, 0x27, 0,
  // 0 and needs 0x37 here.
  if (answer1_ != static_cast<uint8_t>(bytes[0] + bytes[1] + bytes[2] + bytes[3])) return false;
  *value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  return true;
}

// Commands 30 to 33 hand over the four bytes, low byte first, and only command 34 names the loop,
// so it has to come last. The counter is not read back; true means that all five exchanges were
// answered.
bool Gpn2Test::WriteCounter(int loop, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    if (!Exchange(static_cast<uint8_t>(value >> (8 * i)), static_cast<uint8_t>(30 + i), 1)) {
      last_error = "Не удалось записать в счетчик....";
      return false;
    }
  }
  if (!Exchange(static_cast<uint8_t>(loop), 34, 1)) {
    last_error = "Не удалось записать в счетчик....";
    return false;
  }
  return true;
}

// The codes are stored once all three texts have been read, even if their order is then refused,
// so a caller must check the result before WriteNamur uses them. Codes are compared, not
// resistances: 5.10 and 5.11 kOhm both become 133 and are refused as equal.
bool Gpn2Test::ValidateThresholds(const std::string& low, const std::string& mid, const std::string& high) {
  uint8_t codes[3] = {};
  const std::string* texts[3] = {&low, &mid, &high};
  for (int i = 0; i < 3; ++i) {
    const std::optional<double> kohm = foundation::ReadFieldDecimal(*texts[i], 0, kGpn2MaxKiloOhm);
    if (!kohm) {
      last_error = foundation::FieldRangeMessage(*texts[i], 0, kGpn2MaxKiloOhm, 1);
      return false;
    }
    codes[i] = Gpn2ResistanceToCode(static_cast<float>(*kohm));
  }
  CodeL = codes[0];
  CodeM = codes[1];
  CodeH = codes[2];
  if (CodeL < CodeM && CodeM < CodeH) return true;
  last_error = "Недопустимые значения порогов...";
  return false;
}

// Writes the codes left by ValidateThresholds, each followed by its complement 8 cells higher: 133
// for the low threshold of loop 0 goes to 208 and 122 to 216. It stops at the first failure, and
// cells already written keep their new values.
bool Gpn2Test::WriteNamur(int loop) {
  const uint8_t codes[3] = {CodeL, CodeM, CodeH};
  const uint8_t at[3] = {Gpn2LowAddress(loop), Gpn2MidAddress(loop), Gpn2HighAddress(loop)};
  for (int i = 0; i < 3; ++i) {
    if (!WriteMemoryByte(at[i], codes[i])) return false;
    if (!WriteMemoryByte(static_cast<uint8_t>(at[i] + 8), static_cast<uint8_t>(codes[i] ^ 0xFF))) return false;
  }
  return true;
}

// With 255 in both cells a pair cannot match, since the complement of 255 is 0, so ReadNamur and
// ReadSettings take the loop as ordinary.
bool Gpn2Test::ClearNamur(int loop) {
  const uint8_t at[3] = {Gpn2LowAddress(loop), Gpn2MidAddress(loop), Gpn2HighAddress(loop)};
  for (uint8_t a : at) {
    if (!WriteMemoryByte(a, 255)) return false;
    if (!WriteMemoryByte(static_cast<uint8_t>(a + 8), 255)) return false;
  }
  return true;
}

// A mismatch does not end the loop, so `codes` receives all three values for an ordinary loop too.
// `namur` is set only if every read succeeds, whereas `codes` may be partly filled on failure.
bool Gpn2Test::ReadNamur(int loop, bool* namur, std::array<uint8_t, 3>* codes) {
  const uint8_t at[3] = {Gpn2LowAddress(loop), Gpn2MidAddress(loop), Gpn2HighAddress(loop)};
  bool all = true;
  for (int i = 0; i < 3; ++i) {
    uint8_t code = 0, complement = 0;
    if (!ReadMemoryByte(at[i], &code) || !ReadMemoryByte(static_cast<uint8_t>(at[i] + 8), &complement)) return false;
    if (complement != static_cast<uint8_t>(code ^ 0xFF)) all = false;
    if (codes) (*codes)[static_cast<size_t>(i)] = code;
  }
  *namur = all;
  return true;
}

// Both numbers are delivered even when the check sum fails; `valid` alone tells whether they can
// be used.
bool Gpn2Test::ReadSerialNumber(int* first, int* second, bool* valid) {
  uint8_t b[4];
  for (int i = 0; i < 4; ++i)
    if (!ReadMemoryByte(static_cast<uint8_t>(32 + i), &b[i])) return false;
  *valid = static_cast<uint8_t>(b[0] + b[1] + b[2] + b[3]) == 0;
  *first = b[0];
  *second = b[1] + 256 * b[2];
  return true;
}

// Only the low 8 bits of `first` and the low 16 of `second` are kept. For 12 and 1000 the bytes
// are 12, 232 and 3, and the check byte is 9, which brings the sum to 256, that is 0 in a byte.
bool Gpn2Test::WriteSerialNumber(int first, int second) {
  const auto a = static_cast<uint8_t>(first);
  const auto lo = static_cast<uint8_t>(second), hi = static_cast<uint8_t>(second >> 8);
  const uint8_t bytes[4] = {a, lo, hi, static_cast<uint8_t>(-(a + lo + hi))};
  cells_write_ = WriteCellsWhole(Cells(), 32, bytes, false);
  return cells_write_ == CellsWrite::kWritten;
}

// The functions capture this object, so the result must not outlive it; here it is used up within
// one call.
MemoryCells Gpn2Test::Cells() {
  return MemoryCells{[this](uint8_t at, uint8_t* byte) { return ReadMemoryByte(at, byte); },
                     [this](uint8_t at, uint8_t byte) { return WriteMemoryByte(at, byte); }};
}

// Bytes go straight into SerialBytes, so a failure partway leaves new bytes followed by old ones.
bool Gpn2Test::ReadESerNum() {
  for (int i = 0; i < 8; ++i)
    if (!ReadMemoryByte(static_cast<uint8_t>(24 + i), &SerialBytes[static_cast<size_t>(i)])) return false;
  return true;
}

// The last byte is the Dallas CRC-8 of the seven before it.
bool Gpn2Test::ESerNumValid() const {
  return SerialBytes[7] == Crc8Dallas(std::span<const uint8_t>(SerialBytes.data(), 7));
}

bool Gpn2Test::WriteNewESerNum() {
  // Whole or not at all; what is shown is what reads back.
  std::array<uint8_t, 8> made{};
  GenerateESerNum(std::span<uint8_t, 8>(made));
  cells_write_ = WriteCellsWhole(Cells(), 24, made, false);
  // The read comes first in the condition so that SerialBytes is refreshed from the block even
  // when the write did not succeed.
  return ReadESerNum() && cells_write_ == CellsWrite::kWritten && SerialBytes == made;
}

}  // namespace lines
