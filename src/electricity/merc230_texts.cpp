/*
 * Turns what the operator types into the bytes a request carries, and bytes of the meter's answers
 * into texts for display. Typed text is either accepted whole or refused with a message: the
 * address text is split at its first comma, the number goes through the field reader and the rest
 * through the password parser. Numeric fields share one word-swapping reader and one fixed-point
 * formatter, with a marker text where there is no value. The functions keep no state between
 * calls, so their order does not matter.
 */
#include "electricity/merc230_texts.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "foundation/bits.h"
#include "foundation/byte_reader.h"
#include "foundation/text_hex.h"
#include "foundation/typed_number.h"
#include "platform/codepage.h"

namespace {

// Upper case of one 1251 byte: Latin letters, Cyrillic а..я (E0..FF ->
// C0..DF) and ё (B8 -> A8).
uint8_t Upper1251(uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 'A');
  if (c >= 0xE0) return static_cast<uint8_t>(c - 0x20);
  if (c == 0xB8) return 0xA8;
  return c;
}

}  // namespace

bool ParseMerc230Password(const std::string& text, std::span<uint8_t, 6> password) {
  // In UTF-8 a Cyrillic letter takes two bytes; after the conversion it takes one, so "пароль"
  // gives exactly six.
  const std::string bytes = cp::Utf8ToCp1251(text);
  std::array<uint8_t, 6> read{};
  size_t stored = 0;
  for (size_t i = 0; i < bytes.size();) {
    if (stored == read.size()) return false;  // a seventh byte: the password is longer than six
    const uint8_t c = Upper1251(static_cast<uint8_t>(bytes[i]));
    // Upper-casing has already merged "x" and "X", so this Latin letter always starts a
    // hexadecimal byte; as a character of the password it has to be written x58.
    if (c != 'X') {
      read[stored++] = c;
      ++i;
      continue;
    }
    // "X" and one or two hexadecimal digits; a blank after them only parts
    // them from the next byte.
    size_t digits = 0;
    unsigned value = 0;
    // The whole run of hexadecimal digits is taken before it is counted, so "x051" has three and
    // is refused rather than read as 05 and "1". In "x5x9" the second "x" is no digit and ends the
    // first byte.
    for (++i; i < bytes.size() && IsHexDigit(bytes[i]); ++i, ++digits) value = value << 4 | HexCharToNibble(bytes[i]);
    if (digits == 0 || digits > 2) return false;
    read[stored++] = static_cast<uint8_t>(value);
    // One blank is skipped here; a second one, or a blank between plain characters, counts as a
    // password byte of 20 hex.
    if (i < bytes.size() && bytes[i] == ' ') ++i;
  }
  if (stored != read.size()) return false;
  std::copy(read.begin(), read.end(), password.begin());
  return true;
}

// Printable bytes are written as hexadecimal too, so ParseMerc230Password reads the text back to
// the same six bytes.
std::string Merc230PasswordToText(std::span<const uint8_t, 6> password) {
  std::string text;
  for (size_t i = 0; i < password.size(); ++i) {
    char part[8];
    std::snprintf(part, sizeof part, "%sx%02X", i ? " " : "", password[i]);
    text += part;
  }
  return text;
}

std::optional<uint32_t> electricity::ReadMeterField(const std::string& text, uint32_t min, uint32_t max,
                                                    std::string* refusal) {
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, min, max);
  if (!value) {
    *refusal = foundation::FieldRangeMessage(text, min, max);
    return std::nullopt;
  }
  return static_cast<uint32_t>(*value);
}

std::optional<electricity::SMerc230Address> electricity::ReadMerc230AddressText(const std::string& text,
                                                                                std::string* refusal) {
  const size_t comma = text.find(',');
  const std::string number = text.substr(0, comma);
  std::string message;
  const std::optional<uint32_t> address = ReadMeterField(number, 0, 255, &message);
  if (!address) {
    if (refusal) *refusal = "Сетевой адрес прибора: " + message;
    return std::nullopt;
  }
  SMerc230Address parsed;
  parsed.address = static_cast<uint8_t>(*address);
  std::memcpy(parsed.password, kMerc230DefaultPassword, 6);
  // The default password is already in place and is overwritten only by an accepted one. "5"
  // therefore keeps the default, while "5," carries an empty password and is refused. Later commas
  // belong to the password.
  if (comma != std::string::npos && !ParseMerc230Password(text.substr(comma + 1), parsed.password)) {
    if (refusal) *refusal = "Пароль 2 уровня: " + Merc230PasswordRefusal(text.substr(comma + 1));
    return std::nullopt;
  }
  return parsed;
}

std::string electricity::Merc230PasswordRefusal(const std::string& text) {
  return "Значение «" + text + "» не принято: введите 6 символов или 6 байтов вида x05 (x05 x09 x03 x07 x01 x04)";
}

std::string electricity::FixedPointText(int64_t value, int scale) {
  const int digits = scale >= 1000 ? 3 : 2;
  // The sign is taken off first because -500 / 1000 is 0 in integer division and would lose it;
  // here -500 with scale 1000 gives "-0,500".
  const bool negative = value < 0;
  const int64_t magnitude = negative ? -value : value;
  char out[48];
  std::snprintf(out, sizeof out, "%s%lld,%0*lld", negative ? "-" : "", static_cast<long long>(magnitude / scale),
                digits, static_cast<long long>(magnitude % scale));
  return out;
}

namespace {

// The field b0 b1 b2 b3 as b1 b0 b3 b2 from the most significant byte, the
// top bits of b1 kept by `high_mask`; false when the field is shorter.
bool SwappedWord(std::span<const uint8_t> field, uint8_t high_mask, uint32_t* value) {
  // The bytes 01 00 E8 03 give 000103E8 hex, which is 66536. ok() is asked after all four reads,
  // so one check covers a field that ends at any of them.
  wire::ByteReader reader(field);
  const uint32_t b0 = reader.U8(), b1 = reader.U8() & high_mask, b2 = reader.U8(), b3 = reader.U8();
  *value = b1 << 24 | b0 << 16 | b3 << 8 | b2;
  return reader.ok();
}

}  // namespace

int32_t electricity::EnergyValue(std::span<const uint8_t> field) {
  uint32_t raw = 0;
  // Four FF bytes also give -1, so EnergyText shows both cases as no value.
  if (!SwappedWord(field, 0xFF, &raw)) return -1;
  return static_cast<int32_t>(raw);
}

std::string electricity::LimitText(std::span<const uint8_t> field) {
  uint32_t v = 0;
  // The mask turns four FF bytes into 3FFFFFFF, so the marker has to be compared in that form.
  if (!SwappedWord(field, 0x3F, &v) || v == 0x3FFFFFFF) return "НЕТ";
  return FixedPointText(v, 100) + " ?";
}

uint32_t electricity::AuxValue(std::span<const uint8_t> answer, bool masked) {
  wire::ByteReader reader(answer);
  reader.Skip(1);  // the address
  const uint32_t high = reader.U8(), low = reader.U8(), middle = reader.U8();
  if (!reader.ok()) return 0;
  // The middle byte comes last in the answer: 00 D2 04 after the address is 4 * 256 + 210 = 1234.
  return (masked ? (high & 0x3F) : high) * 65536 + middle * 256 + low;
}

std::string electricity::EnergyText(int32_t value) {
  if (value == -1) return "НЕТ";
  return FixedPointText(value, 1000);
}

uint8_t electricity::SeasonByte(int month) { return (month >= 5 && month <= 10) ? 0 : 1; }

std::array<uint8_t, 8> electricity::ClockBytes(const std::tm& now) {
  const int weekday = now.tm_wday == 0 ? 7 : now.tm_wday;
  // The year byte holds two digits: a year before 2000 goes out as 00, and 2105 as 05.
  const int year = now.tm_year + 1900 - 2000;
  return {ByteToBcd(static_cast<unsigned>(now.tm_sec)),
          ByteToBcd(static_cast<unsigned>(now.tm_min)),
          ByteToBcd(static_cast<unsigned>(now.tm_hour)),
          static_cast<uint8_t>(weekday),
          ByteToBcd(static_cast<unsigned>(now.tm_mday)),
          ByteToBcd(static_cast<unsigned>(now.tm_mon + 1)),
          ByteToBcd(static_cast<unsigned>(year < 0 ? 0 : year % 100)),
          SeasonByte(now.tm_mon + 1)};
}

std::string electricity::JournalRecordText(std::span<const uint8_t> record, int record_size) {
  // Keeps the size within what b holds, since it is also the number of bytes read below.
  if (record_size != 6 && record_size != 12) return std::string();
  wire::ByteReader reader(record);
  uint8_t b[12] = {};
  if (!reader.Read(std::span<uint8_t>(b, static_cast<size_t>(record_size)))) return std::string();
  char text[64];
  // BCD needs no conversion: printed in hexadecimal, the byte 59 hex shows as "59".
  std::snprintf(text, sizeof text, "%02x:%02x:%02x  %02x/%02x/%02x", b[2], b[1], b[0], b[3], b[4], b[5]);
  std::string out = text;
  if (record_size == 12) {
    std::snprintf(text, sizeof text, " - %02x:%02x:%02x  %02x/%02x/%02x", b[8], b[7], b[6], b[9], b[10], b[11]);
    out += text;
  }
  return out;
}

std::string electricity::NewAddressRefusal(const std::string& text, uint8_t old_address, uint8_t* new_address) {
  *new_address = 0;
  // The range read is far wider than 1..240, so 300 passes here and gets the wrong-address message
  // below, while a text that is no number gets the field message naming 1..240.
  const std::optional<int64_t> typed = foundation::ReadFieldInteger(text, 0, 999999999);
  if (!typed) return foundation::FieldRangeMessage(text, 1, 240);
  const long long value = *typed;
  char out[128];
  if (value == old_address) {
    std::snprintf(out, sizeof out, "Новый адрес %lld должен отличаться от старого %d !", value, old_address);
    return out;
  }
  // Past this check the value is 1..240, so narrowing it to one byte loses nothing.
  if (value == 0 || value > 240) {
    std::snprintf(out, sizeof out, "Задан неверный адрес %lld. Адрес должен быть от 1 до 240 !", value);
    return out;
  }
  *new_address = static_cast<uint8_t>(value);
  return std::string();
}
