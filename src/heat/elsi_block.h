#pragma once
// The ELSI-T-2000 heat meter's 90-byte data block, which the meter sends on
// its own: 'Y', the version, serial number, state and fault code, nine
// 3-byte floats (temperatures, flows and powers per second), six totals
// (BCD integer parts and float fractions), the operating and failure times
// in tenths of an hour, the clock in BCD and the Dallas/Maxim CRC-8 that
// makes the CRC over the whole block 0 (foundation::OneWireCrc8).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace heat {

inline constexpr size_t kElsiBlockSize = 90;
inline constexpr int kElsiRows = 23;

// Sign bit, exponent e + 64 in bits 0..6, a 16-bit fraction M high byte
// first: M / 65536 x 2^(e - 1). The exponent field 64 (e = 0) follows the
// same rule, so the scale runs on without a jump.
double ElsiFloat3(std::span<const uint8_t> bytes);
// Packed BCD, most significant byte first: 4 bytes, 8 digits; 3 bytes, 6.
uint32_t ElsiBcd8(std::span<const uint8_t> bytes);
uint32_t ElsiBcd6(std::span<const uint8_t> bytes);

struct ElsiBlock {
  size_t position = 0;  // where the block starts in the bytes received
  uint8_t version = 0;
  uint32_t serial = 0;
  uint8_t state = 0;
  uint16_t fault = 0;
  std::array<double, 9> floats{};  // forward, return, cold temperature; flows; masses; powers
  std::array<double, 6> totals{};
  uint32_t operating = 0;  // tenths of an hour
  uint32_t failure = 0;
  std::array<uint8_t, 6> clock{};  // second, minute, hour, day, month, year (decimal)
};

// The last complete block in the bytes: the highest start position with
// 'Y' whose 90 bytes have the CRC 0. None for fewer than 90 bytes or no
// such position.
std::optional<ElsiBlock> ElsiDecodeBlock(std::span<const uint8_t> bytes);

// Rows 1..22 of the grid: the name and the value text.
struct ElsiRow {
  std::string name;
  std::string value;
};
std::array<ElsiRow, kElsiRows - 1> ElsiRows(const ElsiBlock& block);

}  // namespace heat
