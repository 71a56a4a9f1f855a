/*
 * Checks the CRC of an eight-byte key code and writes the code as hexadecimal text in either byte
 * order, both forms sharing one helper that appends a byte.
 */
#include "foundation/touch_memory.h"

#include "foundation/checksums.h"
#include "foundation/text_hex.h"

bool IsValidKeyCode(const uint8_t code[8]) {
  bool any_set = false;
  for (int i = 0; i < 8; ++i) any_set = any_set || code[i] != 0;
  // An all-zero code has CRC 0 too, but no key reads as all zeros.
  return any_set && foundation::OneWireCrc8(code, 8) == 0;
}

namespace {

void AppendHexByte(std::string& out, uint8_t b) {
  // The separator goes before each byte but the first, so none trails.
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

