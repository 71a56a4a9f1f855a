/*
 * Builds firmware records as text, with checksums worked out from the bytes so that the records
 * are valid. HexFileOf chains HexRecord calls into a whole file, and PatternBytes supplies
 * repeatable content.
 */
#include "support/hex_records.h"

#include <cstdio>

namespace testsupport {

namespace {
void AppendHex(std::string& out, uint8_t b) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", b);
  out += text;
}
}  // namespace

std::string HexRecord(uint8_t type, uint16_t address, const std::vector<uint8_t>& data, const std::string& line_end) {
  std::vector<uint8_t> bytes{static_cast<uint8_t>(data.size()), static_cast<uint8_t>(address >> 8),
                             static_cast<uint8_t>(address), type};
  bytes.insert(bytes.end(), data.begin(), data.end());
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
  // The two's complement makes all bytes add up to 0 modulo 256: the end record 00 00 00 01 sums
  // to 1 and gets FF.
  bytes.push_back(static_cast<uint8_t>(-sum));
  std::string out = ":";
  for (uint8_t b : bytes) AppendHex(out, b);
  return out + line_end;
}

std::string HexFileOf(const std::vector<uint8_t>& image, const std::string& line_end) {
  std::string out;
  for (size_t at = 0; at < image.size(); at += 16) {
    // Data records carry only the low 16 address bits. At 0x10000 the upper half 00 01 goes out
    // first, then the offset restarts at 0.
    if (at % 0x10000 == 0)
      out += HexRecord(4, 0, {static_cast<uint8_t>(at >> 24), static_cast<uint8_t>(at >> 16)}, line_end);
    const size_t n = std::min<size_t>(16, image.size() - at);
    out += HexRecord(0, static_cast<uint16_t>(at), std::vector<uint8_t>(image.begin() + at, image.begin() + at + n),
                     line_end);
  }
  return out + HexRecord(1, 0, {}, line_end);
}

std::string SRecord(char kind, uint32_t address, const std::vector<uint8_t>& data) {
  const int address_size = (kind == '2' || kind == '8') ? 3 : (kind == '3' || kind == '7') ? 4 : 2;
  // The count covers address, data and checksum: 2 + 4 + 1 = 7 for four data bytes under kind '1'.
  // It is one byte, so larger data would wrap it.
  std::vector<uint8_t> bytes{static_cast<uint8_t>(address_size + data.size() + 1)};
  for (int i = address_size - 1; i >= 0; --i) bytes.push_back(static_cast<uint8_t>(address >> (8 * i)));
  bytes.insert(bytes.end(), data.begin(), data.end());
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
  // One's complement here, unlike HexRecord: 03 00 00 sums to 3 and gets FC.
  bytes.push_back(static_cast<uint8_t>(~sum));
  std::string out = std::string("S") + kind;
  for (uint8_t b : bytes) AppendHex(out, b);
  return out + "\r\n";
}

std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  // Adding 1 lets seed 0 start from 1; a state of 0 would stay 0 through the shifts.
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  return bytes;
}

}  // namespace testsupport
