/*
 * Translates between the grid rows of an SA-94/2M window and the meter's bytes. One row number
 * leads through the whole path: Sa94RowCode gives the byte to send, and Sa94ValueText turns the
 * four answer bytes into the cell text, through Sa94Float and the row's pattern and scale unless
 * it is a clock row. Nothing is kept between calls, and rows outside 1..16 give an empty result.
 */
#include "heat/sa94_frames.h"

#include <cstdio>
#include <cstring>

#include "foundation/byte_reader.h"
#include "foundation/float_pattern.h"
#include "instruments/link_probes.h"

namespace heat {

namespace {

struct Sa94Row {
  const char* name;
  // "" for the clock rows, which print their bytes.
  const char* pattern;
  // Multiplies the meter's number before formatting: with 3600 in the two flow rows an answer of
  // 0.5 is shown as 1800.
  double scale;
};

// Rows 1..16; the names of rows 4 and 5 begin with a Latin T, as the meter's
// documents print them.
const Sa94Row kSa94RowTable[16] = {
    {"Расход теплоносителя в прямом трубопроводе (т/ч)", "0.###", 3600.0},
    {"Расход теплоносителя в обратном трубопроводе (т/ч)", "0.###", 3600.0},
    {"Температура теплоносителя в прямом трубопроводе (°С)", "0.##", 1.0},
    {"Tемпература теплоносителя в обратном трубопроводе (°С)", "0.##", 1.0},
    {"Tемпература теплоносителя в третьем трубопроводе (°С)", "0.##", 1.0},
    {"Разность температур в прямом и обратном трубопроводе(°С)", "0.##", 1.0},
    {"Потребляемая тепловая мощность (кВт)", "0.####", 1.0},
    {"Количество теплоты (МВт*ч)", "0.####", 1.0},
    {"Масса теплоносителя в прямом трубопроводе (т)", "0.###", 1.0},
    {"Масса теплоносителя в обратном трубопроводе (т)", "0.###", 1.0},
    {"Суточное время", "", 1.0},
    {"Текущая дата", "", 1.0},
    {"Время работы теплосчетчика в режиме <Работа> и <Счет> (сек)", "0.#", 1.0},
    {"", "", 1.0},
    {"p1 - давление в первом канале измерения (МПа)", "0.####", 1.0},
    {"p2 - давление во втором канале измерения (МПа)", "0.####", 1.0},
};

constexpr int kSa94TimeRow = 11;
constexpr int kSa94DateRow = 12;
constexpr int kSa94SkippedRow = 14;

}  // namespace

std::array<uint8_t, 3> Sa94WakeUp(uint32_t number) { return link_probes::Sa94Request(number); }

const char* Sa94RowName(int row) { return row >= 1 && row <= 16 ? kSa94RowTable[row - 1].name : ""; }

std::optional<uint8_t> Sa94RowCode(int row) {
  if (row < 1 || row > 16 || row == kSa94SkippedRow) return std::nullopt;
  // Row 1 asks with 0x80 and row 16 with 0x8F. Row 14 keeps its place in the numbering, so row 15
  // is still 0x8E.
  return static_cast<uint8_t>(0x80 + row - 1);
}

std::optional<double> Sa94Float(std::span<const uint8_t> answer) {
  wire::ByteReader reader(answer);
  const uint8_t exponent = reader.U8();
  const uint8_t high = reader.U8();
  const uint16_t low = reader.U16Be();
  if (!reader.ok()) return std::nullopt;
  // The same sign and mantissa in an IEEE single; the exponent bias is two
  // less (129 against 127), and exponent bytes 0 and 1 give exponent 0.
  const uint32_t ieee_exponent = exponent < 2 ? 0u : static_cast<uint32_t>(exponent - 2);
  // The sign is the top bit of the second byte and moves to bit 31. Bytes 82 20 00 00 give
  // exponent 0x82 - 2 = 128 and mantissa 0x200000, which is 1.25 * 2 = 2.5; with A0 as the second
  // byte it is -2.5.
  const uint32_t bits = (static_cast<uint32_t>(high & 0x80) << 24) | (ieee_exponent << 23) |
                        (static_cast<uint32_t>(high & 0x7F) << 16) | low;
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return static_cast<double>(value);
}

std::string Sa94ValueText(int row, std::span<const uint8_t> answer) {
  if (row < 1 || row > 16 || answer.size() < 4) return std::string();
  // The clock rows hold packed decimal digits, so printing in hex shows them as they are: 12 34 56
  // becomes 12:34:56. The first answer byte is not shown.
  if (row == kSa94TimeRow || row == kSa94DateRow) {
    char text[16];
    std::snprintf(text, sizeof text, row == kSa94TimeRow ? "%02X:%02X:%02X" : "%02X/%02X/%02X", answer[1],
                  answer[2], answer[3]);
    return text;
  }
  const Sa94Row& entry = kSa94RowTable[row - 1];
  const std::optional<double> value = Sa94Float(answer);
  if (!value || !*entry.pattern) return std::string();
  return foundation::FormatFloatPattern(entry.pattern, *value * entry.scale);
}

}  // namespace heat
