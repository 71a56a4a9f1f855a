/*
 * Converts bytes to hex text and back, so BytesOf(HexOf(b)) gives b again, and an empty buffer
 * gives an empty string.
 */
#include "support/byte_printers.h"

#include <cctype>
#include <stdexcept>

namespace testsupport {

std::string HexOf(const uint8_t* data, size_t size) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    if (i) out.push_back(' ');
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 15]);
  }
  return out;
}

Bytes BytesOf(std::string_view hex) {
  Bytes out;
  // Holds the first digit of a pair, or -1 between pairs; blanks leave it alone, so "1 2" also
  // gives 0x12.
  int high = -1;
  for (char c : hex) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else throw std::invalid_argument("not a hex digit");
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  // A digit left without its partner, as in "12 E", throws instead of being dropped.
  if (high >= 0) throw std::invalid_argument("odd number of hex digits");
  return out;
}

}  // namespace testsupport
