/*
 * Builds and checks the concentrator's frames and turns the fields of its answers into display
 * text. A request runs through Merc225BuildRequest, which writes the header and its CRC, then the
 * data, then the sum, since the sum reads the length byte from the header. Two lookup tables
 * computed at compile time serve the CRC and the fraction decoding; no other state is shared. The
 * text functions read the bytes as they stand and do not run the CRC or sum checks themselves. A
 * meter-table answer is walked record by record, each giving a label, a value and a time stamp.
 */
#include "electricity/merc225_frames.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "foundation/byte_reader.h"
#include "foundation/text_hex.h"

namespace {

// Entry i is the remainder of byte i placed in the top 8 of 24 bits. The constant 0x1864CFB
// includes bit 24, so the XOR also clears the bit just shifted out. For i = 1 only the eighth
// shift reaches bit 24, giving 0x864CFB.
constexpr std::array<uint32_t, 256> Merc225Crc24Table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i << 16;
    for (int bit = 0; bit < 8; ++bit) {
      c <<= 1;
      if (c & 0x1000000u) c ^= 0x1864CFBu;
    }
    table[i] = c & 0xFFFFFFu;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kMerc225Crc24 = Merc225Crc24Table();

// Check column of data bit i: 0xD4 rotated left by i within 8 bits.
constexpr uint8_t Merc225EccColumn(int i) {
  // For i = 1, 0x1A8 | 0x01 masked to a byte is 0xA9. For i = 0 the right shift by 8 yields 0 and
  // leaves 0xD4 itself.
  return static_cast<uint8_t>(((0xD4u << i) | (0xD4u >> (8 - i))) & 0xFFu);
}

// XOR of the columns of the set bits, so the check of a ^ b is the XOR of both checks. The decoder
// needs this: the syndrome then depends on the error bits alone, not on the data sent. 0x03 gives
// 0xD4 ^ 0xA9 = 0x7D.
constexpr uint8_t Merc225EccCheck(uint8_t data) {
  uint8_t check = 0;
  for (int i = 0; i < 8; ++i)
    if (data & (1u << i)) check ^= Merc225EccColumn(i);
  return check;
}

// Syndrome -> the data-byte part of the error of weight 0..2 that gives it;
// 0xFF where no such error does.
constexpr std::array<uint8_t, 256> Merc225EccTable() {
  std::array<uint8_t, 256> table{};
  // An error of at most two bits cannot have a data part of 0xFF, so this value is free to mean
  // uncorrectable.
  for (auto& t : table) t = 0xFF;
  // -1 stands for no bit: both -1 is the error-free word, a = -1 with b >= 0 a single error, a < b
  // a double one. Bits 8..15 lie in the check byte, so an error only there stores mask 0 and
  // leaves the data as received.
  for (int a = -1; a < 16; ++a) {
    for (int b = a; b < 16; ++b) {
      if (a == b && a != -1) continue;
      uint16_t e = 0;
      if (a >= 0) e |= static_cast<uint16_t>(1u << a);
      if (b >= 0) e |= static_cast<uint16_t>(1u << b);
      const uint8_t data = static_cast<uint8_t>(e & 0xFF);
      const uint8_t check = static_cast<uint8_t>(e >> 8);
      table[static_cast<uint8_t>(Merc225EccCheck(data) ^ check)] = data;
    }
  }
  return table;
}
constexpr std::array<uint8_t, 256> kMerc225EccFix = Merc225EccTable();

const char* const kMerc225Weekdays[7] = {"пнд", "втр", "срд", "чтв", "птн", "сб", "вск"};

}  // namespace

uint32_t Crc24(const uint8_t* bytes, size_t count) {
  uint32_t crc = 0xB704CEu;
  // Bits above 23 pile up in the 32-bit register but are masked out of the index here and out of
  // the result at the end. With a count of 0 the start value comes back.
  for (size_t i = 0; i < count; ++i) crc = (crc << 8) ^ kMerc225Crc24[((crc >> 16) ^ bytes[i]) & 0xFF];
  return crc & 0xFFFFFFu;
}

void Merc225InitHeader(Merc225Frame& frame, uint16_t word_a, uint16_t address, uint8_t n) {
  frame.bytes[3] = static_cast<uint8_t>(word_a & 0xFF);
  frame.bytes[4] = static_cast<uint8_t>(word_a >> 8);
  frame.bytes[5] = static_cast<uint8_t>(address & 0xFF);
  frame.bytes[6] = static_cast<uint8_t>(address >> 8);
  frame.bytes[7] = n;
  // The CRC covers bytes 3..7, so all five must be in place before this call.
  const uint32_t crc = Merc225HeaderCrc(frame);
  frame.bytes[0] = static_cast<uint8_t>(crc & 0xFF);
  frame.bytes[1] = static_cast<uint8_t>((crc >> 8) & 0xFF);
  frame.bytes[2] = static_cast<uint8_t>((crc >> 16) & 0xFF);
}

uint32_t Merc225HeaderCrc(const Merc225Frame& frame) { return Crc24(frame.bytes + 3, 5); }

bool Merc225CheckHeaderCrc(const Merc225Frame& frame) {
  const uint32_t crc = Merc225HeaderCrc(frame);
  return frame.bytes[0] == (crc & 0xFF) && frame.bytes[1] == ((crc >> 8) & 0xFF) &&
         frame.bytes[2] == ((crc >> 16) & 0xFF);
}

// Takes the length from byte 7 of the frame. At the largest length, 255, the sum sits at index
// 263, the last byte of the buffer. One data byte 0x01 gives 0xFF + 0x01, stored as 0x00.
uint8_t Merc225DataSum(const Merc225Frame& frame) {
  unsigned sum = 0xFF;
  for (unsigned i = 0; i < frame.bytes[7]; ++i) sum += frame.bytes[8 + i];
  return static_cast<uint8_t>(sum & 0xFF);
}

void Merc225SetDataSum(Merc225Frame& frame) { frame.bytes[8 + frame.bytes[7]] = Merc225DataSum(frame); }

bool Merc225CheckDataSum(const Merc225Frame& frame) {
  return frame.bytes[8 + frame.bytes[7]] == Merc225DataSum(frame);
}

uint8_t Ecc16CheckByte(uint8_t data) { return Merc225EccCheck(data); }

uint16_t Ecc16Decode(uint16_t word) {
  const uint8_t data = static_cast<uint8_t>(word & 0xFF);
  const uint8_t check = static_cast<uint8_t>(word >> 8);
  // Data 0x01 travels as 0xD401. If bit 1 flips, 0xD403 arrives: 0x7D ^ 0xD4 = 0xA9 is the column
  // of bit 1, the mask is 0x02, and 0x01 is restored.
  const uint8_t mask = kMerc225EccFix[static_cast<uint8_t>(Merc225EccCheck(data) ^ check)];
  if (mask == 0xFF) return 0x8000;
  return static_cast<uint16_t>(data ^ mask);
}

std::string Merc225TimeText(const Merc225Frame& frame) {
  const uint8_t* b = frame.bytes;
  if (b[8] != 0x81 && b[8] != 0x01) return "?";
  char text[64];
  // Day and month are held from 0 and the year from 2000, hence the additions. Values are printed
  // without a range check; only the weekday is tested, because it indexes the name table.
  std::snprintf(text, sizeof text, "%02d/%02d/%04d  %02d:%02d:%02d (%s)", b[13] + 1, b[14] + 1, b[15] + 2000, b[11],
                b[10], b[9], b[12] < 7 ? kMerc225Weekdays[b[12]] : "?");
  return text;
}

namespace {

// Seconds of a clock block (from its second byte: second, minute, hour,
// weekday, day - 1, month - 1, year - 2000) since 2000-01-01 00:00:00; none
// for a date or time that cannot be, or a weekday not of its date.
std::optional<int64_t> Merc225ClockSeconds(std::span<const uint8_t, 7> clock) {
  const int second = clock[0], minute = clock[1], hour = clock[2], weekday = clock[3];
  const int day = clock[4] + 1, month = clock[5] + 1, year = clock[6] + 2000;
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  // The month test must stand before the day test, which uses month - 1 as an index into kDays.
  if (second > 59 || minute > 59 || hour > 23 || month > 12 || day > kDays[month - 1] + (month == 2 && leap))
    return std::nullopt;
  // Days since 2000-01-01 (a Saturday) by the civil calendar.
  const int y = month <= 2 ? year - 1 : year;
  // Years are counted from March, so the leap day falls at the end of a year and January and
  // February belong to the year before. (153 * m + 2) / 5 is the number of days before month m: 0
  // for March, 31 for April, 61 for May.
  const int era_day = 365 * y + y / 4 - y / 100 + y / 400 + (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int days = era_day - (365 * 1999 + 1999 / 4 - 1999 / 100 + 1999 / 400 + (153 * 10 + 2) / 5);
  if ((days + 5) % 7 != weekday) return std::nullopt;  // Monday 0: 2000-01-01 is 5
  // Widened before multiplying, as years up to 2255 give more seconds than 32 bits hold.
  return static_cast<int64_t>(days) * 86400 + hour * 3600 + minute * 60 + second;
}

}  // namespace

bool Merc225ClockAnswerMatches(const Merc225Frame& answer, std::span<const uint8_t, 8> sent, int64_t elapsed_seconds) {
  if (answer.bytes[7] != 8 || answer.bytes[8] != 0x01) return false;
  const std::optional<int64_t> set = Merc225ClockSeconds(sent.subspan<1, 7>());
  const std::optional<int64_t> held = Merc225ClockSeconds(std::span<const uint8_t, 7>(answer.bytes + 9, 7));
  if (!set || !held) return false;
  // With 2 seconds elapsed, a clock sent as 12:00:00 is accepted from 12:00:00 to 12:00:03.
  return *held >= *set && *held - *set <= elapsed_seconds + 1;
}

std::string Merc225ValueText(std::span<const uint8_t, 11> record) {
  const uint8_t type = record[0];
  // These types hold a three-byte whole part and a plain fraction byte. All others have a two-byte
  // whole part, leaving bytes 3 and 4 for the protected fraction, data byte first; an
  // uncorrectable one prints as 0.
  if (type >= 0x40 && type <= 0x43) {
    const unsigned whole = record[1] | (record[2] << 8) | (static_cast<unsigned>(record[3]) << 16);
    return std::to_string(whole) + "." + std::to_string(record[4]);
  }
  const unsigned whole = record[1] | (record[2] << 8);
  const uint16_t fraction = Ecc16Decode(static_cast<uint16_t>(record[3] | (record[4] << 8)));
  return std::to_string(whole) + "." + std::to_string(fraction == 0x8000 ? 0 : (fraction & 0xFF));
}

std::string Merc225StampText(std::span<const uint8_t, 11> record) {
  char text[48];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d", record[8] + 1, record[9] + 1, record[10] + 2000,
                record[7], record[6]);
  return std::string(text) + " Ур=" + std::to_string(record[5] & 7);
}

std::string Merc225RecordText(std::span<const uint8_t, 11> record) {
  return Merc225ValueText(record) + " (" + Merc225StampText(record) + ")";
}

namespace electricity {

size_t Merc225BuildRequest(Merc225Frame& frame, uint16_t address, std::span<const uint8_t> data) {
  // The length field is one byte, so data past 255 bytes is dropped, which also keeps the frame
  // within its 264 bytes.
  const size_t n = std::min<size_t>(data.size(), 255);
  Merc225InitHeader(frame, 0xFFFF, address, static_cast<uint8_t>(n));
  for (size_t i = 0; i < n; ++i) frame.bytes[8 + i] = data[i];
  Merc225SetDataSum(frame);
  return 9 + n;
}

const char* Merc225RecordLabel(uint8_t type) {
  switch (type) {
    case 0x00: return "T1=";
    case 0x01: return "T2=";
    case 0x02: return "T3=";
    case 0x03: return "T4=";
    case 0x0E: return "Tсрез=";
    case 0x0F: return "T=";
    case 0x10: return "xT1=";
    case 0x11: return "xT2=";
    case 0x12: return "xT3=";
    case 0x13: return "xT4=";
    case 0x18: return "xTA=";
    case 0x19: return "xTB=";
    case 0x1A: return "xTC=";
    case 0x1E: return "xTсрез=";
    case 0x1F: return "xT=";
    case 0x40: return "t1=";
    case 0x41: return "t2=";
    case 0x42: return "t3=";
    case 0x43: return "t4=";
    default: return nullptr;
  }
}

// Matches exactly the types whose label begins with "x"; a new label of that kind needs adding
// here too.
bool Merc225ThreePhase(uint8_t type) {
  return (type >= 0x10 && type <= 0x13) || (type >= 0x18 && type <= 0x1A) || type == 0x1E || type == 0x1F;
}

// Bits 2 and 3 together pick the mode; bits 6 and 7 are not shown. For 0x15 the rows read ДА, НЕТ,
// Master (SR), ДА, НЕТ.
std::vector<std::pair<std::string, std::string>> Merc225ConfigRows(uint8_t config) {
  static const char* const kModes[4] = {"Обычный", "Master (SR)", "Slave (SRT)", "Slave (SR)"};
  const auto yes = [config](int bit) { return std::string((config >> bit) & 1 ? "ДА" : "НЕТ"); };
  return {{"Прозрачный режим", yes(0)},
          {"Нулевой порог", yes(1)},
          {"Режим работы", kModes[(config >> 2) & 3]},
          {"Переход на зимнее время", yes(4)},
          {"Запрет функционирования PLC-интерфейса", yes(5)}};
}

std::string Merc225MeterText(std::span<const uint8_t> answer, int* three_phase) {
  wire::ByteReader reader(answer);
  reader.Skip(7);
  const uint8_t n_byte = reader.U8();
  if (!reader.ok() || n_byte <= 1) return std::string();
  reader.Skip(3);  // code and two unused bytes
  std::string text;
  // One more than the record bytes, N - 3, so whole records normally leave a remainder of at least
  // 1. N = 14 gives 12: one record, 1 left. N = 13 gives 11: the record's last byte is the data
  // sum and 0 is left, which adds the mark below.
  int n = n_byte - 2;
  for (; n >= 11; n -= 11) {
    const std::span<const uint8_t> bytes = reader.Take(kMerc225RecordSize);
    if (bytes.size() != kMerc225RecordSize) break;  // past what came
    const std::span<const uint8_t, 11> record(bytes.data(), 11);
    text += "  ";
    if (const char* label = Merc225RecordLabel(record[0])) {
      text += label;
      text += Merc225RecordText(record);
    } else {
      char type[8];
      std::snprintf(type, sizeof type, "0x%02X", record[0]);
      text += type;
    }
    // Adds to the caller's count without resetting it, so it must be initialised beforehand; a
    // null pointer skips counting.
    if (three_phase && Merc225ThreePhase(record[0])) ++*three_phase;
  }
  if (n == 0) text += " !!!Len=0";
  return text;
}

bool Merc225AddressFromText(const std::string& text, uint16_t* address) {
  for (const char c : text)
    if (!IsHexDigit(c) && c != ' ' && c != '\t' && c != ',') return false;
  // The text has its high byte first, the frame its low byte first: "2001" becomes 0x2001 and is
  // sent as 0x01, 0x20. Empty text passes the loop above, so the size test has to follow.
  const std::optional<std::vector<uint8_t>> bytes = HexTextToBytes(text, 2);
  if (!bytes || bytes->size() != 2) return false;
  *address = static_cast<uint16_t>((*bytes)[0] * 256 + (*bytes)[1]);
  return true;
}

std::string Merc225AddressText(uint16_t address) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(address));
  return text;
}

}  // namespace electricity
