/*
 * Decodes a heat meter's replies into records, numbers and display lines, and formats an array of
 * 32 values as grid text. Text replies of the form {NAME=value} are split into a VIST_REPLY, from
 * which the number, date and time parsers take their fields. Binary replies are read as byte
 * spans: a presence mask and a slot table locate an integer, and its last byte gives the decimal
 * scale. The functions keep no state between calls, so a record or display that is reused still
 * holds whatever the latest reply did not overwrite.
 */
#include "heat/vist_frames.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/codepage.h"
#include "foundation/float_pattern.h"

namespace heat {

namespace {

// The decimal number at the start of a text (sign allowed, none: 0), as
// the meter's replies write them.
long VistNumberAt(const std::string& text, size_t at) {
  // A start at or past the end gives 0, so a date value cut to "05" reads as day 5, month 0, year
  // 0.
  if (at >= text.size()) return 0;
  return std::strtol(text.c_str() + at, nullptr, 10);
}

// Cuts the text to 31 bytes so that the closing zero fits; a longer name is therefore compared in
// its cut form.
void VistCopy(char (&into)[32], const std::string& text) {
  const size_t n = std::min<size_t>(text.size(), sizeof into - 1);
  std::memcpy(into, text.data(), n);
  into[n] = 0;
}

struct VistRow {
  const char* name;
  const char* pattern;
};

// Row r of the grid is entry r - 1. Entries 24 and 25, the date and time, have an empty pattern
// because VistRowText builds their text itself.
const VistRow kVistRowTable[28] = {
    {"Суммарное время работы прибора, час", "0.##"},
    {"Итог подающего объема, мЗ", "0.###"},
    {"Итог обратного объема, мЗ", "0.###"},
    {"Итог объема подпитки, мЗ", "0.##"},
    {"Итог подающей массы, тонн", "0.##"},
    {"Итог обратной массы, тонн", "0.##"},
    {"Итог массы подпитки, тонн", "0.##"},
    {"Итог тепла, ГКал", "0.##"},
    {"Текущий объемный расход в прямом трубопроводе, мЗ/ч", "0.##"},
    {"Текущий объемный расход в обратном трубопроводе, мЗ/ч", "0.##"},
    {"Текущий объемный расход в трубопроводе подпитки, мЗ/ч", "0.##"},
    {"Текущий массовый расход в подающем трубопроводе, т/ч", "0.##"},
    {"Текущий массовый расход в обратном трубопроводе, т/ч", "0.##"},
    {"Текущий массовый расход в трубопроводе подпитки, т/ч", "0.#"},
    {"Текущая температура в подающем трубопроводе, °С", "0.##"},
    {"Текущая температура в обратном трубопроводе, °С", "0.##"},
    {"Текущая температура в трубопроводе подпитки, °С", "0.##"},
    {"Температура окружающей среды, °С", "0.##"},
    {"Текущее давление в прямом трубопроводе, атм", "0.##"},
    {"Текущее давление в обратном трубопроводе, атм", "0.##"},
    {"Текущее давление в трубопроводе подпитки, атм", "0.##"},
    {"Тепловая мощность, ГКал/ч", "0.##"},
    {"Маска текущих ошибок", "0.#"},
    {"Текущая дата", ""},
    {"Текущее время", ""},
    {"Версия протокола", "0.#"},
    {"Серийный номер прибора", "0.#"},
    {"Версия программного обеспечения", "0.##"},
};

}  // namespace

// A size counts the integer's bytes plus one exponent byte: 5 is a 32-bit integer, 9 a 64-bit one.
// Size 0 marks a slot without a value, which VistMonValue reports as absent even if its mask bit
// is set.
const VistSlotTable kVistMonG = {5, 5, 5, 5, 5, 5, 5, 9, 0, 0, 0, 0, 0, 0, 0, 0};
// Besides 32-bit slots this table has 16-bit ones (size 3) and single bytes (size 2).
const VistSlotTable kVistMonC = {5, 5, 5, 5, 5, 5, 3, 3, 3, 3, 2, 2, 2, 5, 5, 0};

// "HL0[3:2" gives network 3 and virtual number 2. Another prefix leaves the record untouched;
// without a colon the old virtual number stays.
void VistParseHL0(VIST_REPLY& record, const std::string& reply) {
  if (reply.rfind("HL0[", 0) != 0) return;
  record.network = static_cast<uint8_t>(VistNumberAt(reply, 4));
  const size_t colon = reply.find(':', 4);
  if (colon != std::string::npos) record.virtual_number = static_cast<uint8_t>(VistNumberAt(reply, colon + 1));
}

// Takes the text between the first '{' and the next '='. If either is missing the name becomes
// empty, so a name from an earlier reply cannot match by accident.
void VistReplyName(VIST_REPLY& record, const std::string& reply) {
  const size_t open = reply.find('{');
  const size_t equal = open == std::string::npos ? std::string::npos : reply.find('=', open + 1);
  VistCopy(record.name, equal == std::string::npos ? std::string() : reply.substr(open + 1, equal - open - 1));
}

// Needs the closing '}' as well: a reply cut off inside its value gives an empty value, not a
// shortened one.
void VistReplyValue(VIST_REPLY& record, const std::string& reply) {
  const size_t open = reply.find('{');
  const size_t equal = open == std::string::npos ? std::string::npos : reply.find('=', open + 1);
  const size_t close = equal == std::string::npos ? std::string::npos : reply.find('}', equal + 1);
  VistCopy(record.value, close == std::string::npos ? std::string() : reply.substr(equal + 1, close - equal - 1));
}

// The name is compared without regard to case, unlike DATE and TIME below. On a mismatch *value
// keeps its content, though the record's name and value are already replaced; a value that does
// not start with a number gives 0.
bool VistParseInt(VIST_REPLY& record, const std::string& name, const std::string& reply, int* value) {
  VistReplyName(record, reply);
  VistReplyValue(record, reply);
  if (strcasecmp(record.name, name.c_str()) != 0) return false;
  *value = static_cast<int>(std::strtol(record.value, nullptr, 10));
  return true;
}

// Reads the fields at fixed positions 0, 3 and 6 and does not check the separators: "05.11.07"
// gives day 5, month 11, year 7. The year is kept as written, without a century.
bool VistParseDate(VIST_REPLY& record, const std::string& reply) {
  VistReplyName(record, reply);
  VistReplyValue(record, reply);
  const std::string value = record.value;
  if (std::strcmp(record.name, "DATE") != 0 || value.empty()) return false;
  record.day = static_cast<uint8_t>(VistNumberAt(value, 0));
  record.month = static_cast<uint8_t>(VistNumberAt(value, 3));
  record.year = static_cast<uint8_t>(VistNumberAt(value, 6));
  return true;
}

bool VistParseTime(VIST_REPLY& record, const std::string& reply) {
  VistReplyName(record, reply);
  VistReplyValue(record, reply);
  const std::string value = record.value;
  if (std::strcmp(record.name, "TIME") != 0 || value.empty()) return false;
  record.hour = static_cast<uint8_t>(VistNumberAt(value, 0));
  record.minute = static_cast<uint8_t>(VistNumberAt(value, 3));
  record.second = static_cast<uint8_t>(VistNumberAt(value, 6));
  return true;
}

// Bytes beyond the second are ignored, which lets VistMonValue pass a slot with its exponent byte
// still attached. The bytes 34 12 (hex) give 0x1234 in little-endian order and 0x3412 otherwise.
uint16_t VistWord(std::span<const uint8_t> b, bool little_endian) {
  if (b.size() < 2) return 0;
  return little_endian ? static_cast<uint16_t>(b[0] | b[1] << 8) : static_cast<uint16_t>(b[0] << 8 | b[1]);
}

// Built up in an unsigned value so that no shift reaches a sign bit; the final cast then gives the
// signed reading, FF FF FF FF becoming -1.
int32_t VistLong(std::span<const uint8_t> b, bool little_endian) {
  if (b.size() < 4) return 0;
  uint32_t u = 0;
  for (size_t i = 0; i < 4; ++i) u |= static_cast<uint32_t>(b[little_endian ? i : 3 - i]) << (8 * i);
  return static_cast<int32_t>(u);
}

int64_t VistInt64(std::span<const uint8_t> b, bool little_endian) {
  if (b.size() < 8) return 0;
  uint64_t u = 0;
  for (size_t i = 0; i < 8; ++i) u |= static_cast<uint64_t>(b[little_endian ? i : 7 - i]) << (8 * i);
  return static_cast<int64_t>(u);
}

double VistPow10(int n) {
  double value = 1;
  for (int i = 0; i < n; ++i) value *= 10;
  return value;
}

// Byte 0 carries the byte order in its top bit, bytes 3 and 4 the mask with the high byte first
// whatever that order is, and the slots start at byte 5. Absent slots take no room, so the offset
// adds up the sizes of the present slots before this one. With kVistMonG and mask 0x0005, slot 2
// starts at 5 + 5 = 10; the integer 12345 with exponent 2 gives 123.45.
double VistMonValue(std::span<const uint8_t> data, int slot, const VistSlotTable& table) {
  if (data.size() < 5 || slot < 0 || slot > 15) return kVistAbsent;
  const bool little_endian = (data[0] & 0x80) != 0;
  const unsigned mask = static_cast<unsigned>(data[3]) << 8 | data[4];
  size_t offset = 5;
  for (int i = 0; i < slot; ++i)
    if (mask & (1u << i)) offset += table[static_cast<size_t>(i)];
  const size_t size = table[static_cast<size_t>(slot)];
  if (!(mask & (1u << slot)) || size == 0) return kVistAbsent;
  // A slot the data does not hold counts as absent.
  if (offset + size > data.size()) return kVistAbsent;
  const std::span<const uint8_t> bytes = data.subspan(offset, size);
  double number = 0;
  switch (size) {
    case 2: number = bytes[0]; break;
    case 3: number = VistWord(bytes, little_endian); break;
    case 5: number = VistLong(bytes, little_endian); break;
    case 9: number = static_cast<double>(VistInt64(bytes, little_endian)); break;
    default: return kVistAbsent;
  }
  // The exponent is the slot's last byte and is held to 20, which bounds the divisor at 1e20.
  const int exponent = std::min<int>(bytes[size - 1], 20);
  return number / VistPow10(exponent);
}

uint8_t VistChecksum(uint8_t kind, std::span<const uint8_t> data) {
  unsigned sum = kind;
  for (const uint8_t byte : data) sum += byte;
  return static_cast<uint8_t>(sum);
}

// Expects two zero-ended texts followed by the serial number's digits, and looks at no more than
// 256 bytes. The version comes from the digits around the first point of the first text: "3.12"
// gives 312 and "3.5" gives 305.
VistSysInfo VistSysSpc(std::span<const uint8_t> data) {
  VistSysInfo info;
  const size_t limit = std::min<size_t>(data.size(), 256);
  const std::string all(reinterpret_cast<const char*>(data.data()), limit);
  const size_t first_end = std::min(all.find('\0'), all.size());
  const std::string first = all.substr(0, first_end);
  const size_t point = first.find('.');
  if (point != std::string::npos) {
    size_t start = point;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(first[start - 1]))) --start;
    const long major = VistNumberAt(first.substr(start, point - start), 0);
    const long minor = VistNumberAt(first, point + 1);
    // Digits beyond any firmware's version are held within range rather
    // than overflowing.
    const long long major_part = std::clamp<long long>(major, -1000000, 1000000);
    const long long minor_part = std::clamp<long long>(minor, -1000000, 1000000);
    info.version = static_cast<int>(major_part * 100 + minor_part);
  }
  if (first_end >= all.size()) return info;
  const size_t second_end = all.find('\0', first_end + 1);
  if (second_end == std::string::npos) return info;
  info.serial = static_cast<double>(std::strtoll(all.c_str() + second_end + 1, nullptr, 10));
  return info;
}

// The special codes are tested before the range below 32, since four of them lie in it and would
// otherwise show as dots. The result is a string because one code can take several UTF-8 bytes.
std::string VistDisplayChar(uint8_t code) {
  switch (code) {
    case 2: return "<";
    case 11: return ">";
    case 26: return "}";
    case 14: return "¬";
    case 39: return "°";
    default: break;
  }
  if (code < 32) return ".";
  if (code < 0x80) return std::string(1, static_cast<char>(code));
  const char raw[2] = {static_cast<char>(code), 0};
  return cp::Cp1251ToUtf8(raw);
}

// Three cursor bytes come first, then text that ends at a zero byte or the end of the data, with
// code 10 between lines. Data shorter than three bytes changes nothing.
void VistDecodeDisplay(std::span<const uint8_t> data, VistDisplay& display) {
  if (data.size() < 3) return;
  display.cursor_shown = data[0] != 0;
  display.cursor_line = data[1];
  display.cursor_column = data[2];
  std::string line;
  size_t count = 0;
  // The count advances for an empty line too, so later lines keep their positions; lines past the
  // fourth are dropped.
  const auto store = [&] {
    if (!line.empty() && count < display.lines.size()) display.lines[count] = line;
    ++count;
    line.clear();
  };
  for (size_t i = 3; i < data.size() && data[i] != 0; ++i) {
    if (data[i] == 10) {
      store();
      continue;
    }
    line += VistDisplayChar(data[i]);
  }
  // The last line has no line feed after it, so it is stored here.
  store();
}

const char* VistRowName(int row) { return row >= 1 && row <= 28 ? kVistRowTable[row - 1].name : ""; }

std::string VistRowText(int row, const std::array<double, 32>& v) {
  if (row < 1 || row > 28) return std::string();
  char text[48];
  if (row == 24) {
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", static_cast<int>(v[23]), static_cast<int>(v[24]),
                  2000 + static_cast<int>(v[25]));
    return text;
  }
  if (row == 25) {
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(v[26]), static_cast<int>(v[27]),
                  static_cast<int>(v[28]));
    return text;
  }
  // The date uses v[23] to v[25] and the time v[26] to v[28], so rows 26 to 28 take v[29] to
  // v[31], while rows 1 to 23 take v[row - 1]. Below, a negative value in rows 1 to 23 gives an
  // empty text, which is how kVistAbsent shows as a blank cell.
  const double value = row <= 23 ? v[static_cast<size_t>(row - 1)] : row == 26 ? v[29] : row == 27 ? v[30] : v[31];
  if (row <= 23 && value < 0) return std::string();
  return foundation::FormatFloatPattern(kVistRowTable[row - 1].pattern, value);
}

}  // namespace heat
