#include "foundation/touch_memory.h"

#include "foundation/text_hex.h"

uint8_t OneWireCrc8(const uint8_t* bytes, int count) {
  uint8_t crc = 0;
  for (int i = 0; i < count; ++i) {
    uint8_t data = bytes[i];
    for (int bit = 0; bit < 8; ++bit) {
      const bool feedback = ((crc ^ data) & 1) != 0;
      crc = static_cast<uint8_t>(crc >> 1);
      if (feedback) crc ^= 0x8C;
      data = static_cast<uint8_t>(data >> 1);
    }
  }
  return crc;
}

bool IsValidKeyCode(const uint8_t code[8]) {
  bool any_set = false;
  for (int i = 0; i < 8; ++i) any_set = any_set || code[i] != 0;
  // An all-zero code has CRC 0 too, but no key reads as all zeros.
  return any_set && OneWireCrc8(code, 8) == 0;
}

namespace {

void AppendHexByte(std::string& out, uint8_t b) {
  if (!out.empty()) out.push_back('-');
  out.push_back(NibbleToHexChar(b >> 4));
  out.push_back(NibbleToHexChar(b));
}

}  // namespace

std::string KeyCodeToHex(const uint8_t code[8]) {
  std::string out;
  for (int i = 0; i < 8; ++i) AppendHexByte(out, code[i]);
  return out;
}

std::string KeyCodeToHexReversed(const uint8_t code[8]) {
  std::string out;
  for (int i = 7; i >= 0; --i) AppendHexByte(out, code[i]);
  return out;
}

int HexDigitToInt(char c) { return HexCharToNibble(c); }
