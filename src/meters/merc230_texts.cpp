/*
 * Converts between the texts of the meter window and the bytes of the protocol. The address parser
 * starts from the default password and lets the password parser overwrite its leading bytes. The
 * value functions undo the meter's mixed byte order and print with integer arithmetic only.
 */
#include "meters/merc230_texts.h"

#include <cstdio>
#include <cstring>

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

int HexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ParseMerc230Password(const std::string& text, uint8_t* password) {
  const std::string bytes = cp::Utf8ToCp1251(text);
  int stored = 0;
  bool in_hex = false;
  uint8_t value = 0;
  auto store = [&](uint8_t b) {
    if (stored < 6) password[stored++] = b;
  };
  // Trace of "x05 x09": the blank ends the first byte and stores 05, the second X opens a new
  // byte, and the end of the text leaves 09 pending for the final store.
  for (size_t i = 0; i < bytes.size() && stored < 6; ++i) {
    const uint8_t c = Upper1251(static_cast<uint8_t>(bytes[i]));
    if (c == 'X') {
      if (in_hex) store(value);
      in_hex = true;
      value = 0;
      continue;
    }
    if (in_hex) {
      const int digit = HexDigit(c);
      if (digit >= 0) {
        // Further digits push out the oldest ones, so "x123" gives 0x23.
        value = static_cast<uint8_t>(value << 4 | digit);
        continue;
      }
      store(value);
      in_hex = false;
      value = 0;
      // A blank only separates bytes, while any other non-digit ends the hex byte and is then
      // stored itself.
      if (c != ' ') store(c);
      continue;
    }
    store(c);
  }
  // Stores the hex byte still open at the end of the text; without it the last byte of "x05 x09"
  // would be lost.
  if (stored < 6) password[stored] = value;
  return true;
}

std::string Merc230PasswordToText(const uint8_t* password) {
  std::string text;
  for (int i = 0; i < 6; ++i) {
    char part[8];
    std::snprintf(part, sizeof part, "%sx%02X", i ? " " : "", password[i]);
    text += part;
  }
  return text;
}

meters::SMerc230Address meters::ParseMerc230AddressText(const std::string& text) {
  SMerc230Address parsed;
  uint32_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    number = number * 10 + static_cast<uint32_t>(c - '0');
  }
  // An overlong number wraps modulo 2^32, which leaves the low byte correct; 300 gives 44.
  parsed.address = static_cast<uint8_t>(number & 0xFF);
  // The default must be copied first: "1,x08" replaces only byte 0 and keeps the other five.
  std::memcpy(parsed.password, kMerc230DefaultPassword, 6);
  const size_t comma = text.find(',');
  if (comma != std::string::npos) ParseMerc230Password(text.substr(comma + 1), parsed.password);
  return parsed;
}

std::string meters::FixedPointText(int64_t value, int scale) {
  const int digits = scale >= 1000 ? 3 : 2;
  const bool negative = value < 0;
  // The sign is split off first because -5 / 100 is 0 and would lose it; -5 at scale 100 prints
  // "-0,05".
  const int64_t magnitude = negative ? -value : value;
  char out[48];
  std::snprintf(out, sizeof out, "%s%lld,%0*lld", negative ? "-" : "", static_cast<long long>(magnitude / scale),
                digits, static_cast<long long>(magnitude % scale));
  return out;
}

int32_t meters::EnergyValue(const uint8_t* b) {
  // Bytes 00 00 39 30 give 0x00003039, which is 12345.
  const uint32_t raw = static_cast<uint32_t>(b[1]) << 24 | static_cast<uint32_t>(b[0]) << 16 |
                       static_cast<uint32_t>(b[3]) << 8 | b[2];
  return static_cast<int32_t>(raw);
}

std::string meters::LimitText(const uint8_t* b) {
  const uint32_t v = static_cast<uint32_t>(b[1] & 0x3F) << 24 | static_cast<uint32_t>(b[0]) << 16 |
                     static_cast<uint32_t>(b[3]) << 8 | b[2];
  if (v == 0x3FFFFFFF) return "НЕТ";
  return FixedPointText(v, 100) + " ?";
}

uint32_t meters::AuxValue(const uint8_t* answer, bool masked) {
  // Byte 0 of the answer is not part of the value. With bytes 1..3 as 40 10 27, masking gives
  // 10000 and no masking gives 4204304.
  const uint32_t high = masked ? (answer[1] & 0x3F) : answer[1];
  return high * 65536 + static_cast<uint32_t>(answer[3]) * 256 + answer[2];
}
