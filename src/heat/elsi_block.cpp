/*
 * Finds the newest valid data block in a run of received bytes, decodes it and turns it into the
 * named text rows of a grid. ElsiDecodeBlock searches from the end and reads fields at fixed
 * offsets with the BCD and 3-byte float helpers. ElsiRows then works on the decoded block alone,
 * converting rates to hourly values and tenths of an hour to decimal text. Nothing is kept between
 * calls.
 */
#include "heat/elsi_block.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/checksums.h"
#include "foundation/float_pattern.h"

namespace heat {

namespace {

// Each byte adds two decimal digits: 0x12 0x34 gives 12, then 12 * 100 + 34 = 1234.
uint32_t ElsiBcdDigits(std::span<const uint8_t> bytes) {
  uint32_t value = 0;
  for (const uint8_t b : bytes) value = value * 100 + (b >> 4) * 10 + (b & 0x0F);
  return value;
}

std::string ElsiFixed(double value, const char* unit) {
  return foundation::FormatFloatPattern("0.0000", value) + unit;
}

}  // namespace

double ElsiFloat3(std::span<const uint8_t> bytes) {
  if (bytes.size() < 3) return 0;
  const int exponent = (bytes[0] & 0x7F) - 64;
  const double fraction = static_cast<double>(bytes[1] << 8 | bytes[2]) / 65536.0;
  // For the bytes 42 C0 00 the exponent is 66 - 64 = 2 and the fraction 0.75, so the result is
  // 0.75 * 2^1 = 1.5; with C2 as the first byte it is -1.5.
  const double value = std::ldexp(fraction, exponent - 1);
  return (bytes[0] & 0x80) ? -value : value;
}

uint32_t ElsiBcd8(std::span<const uint8_t> bytes) { return ElsiBcdDigits(bytes.first(std::min<size_t>(4, bytes.size()))); }
uint32_t ElsiBcd6(std::span<const uint8_t> bytes) { return ElsiBcdDigits(bytes.first(std::min<size_t>(3, bytes.size()))); }

std::optional<ElsiBlock> ElsiDecodeBlock(std::span<const uint8_t> bytes) {
  if (bytes.size() < kElsiBlockSize) return std::nullopt;
  // The test comes before the decrement, so the unsigned p never wraps inside the body: with 100
  // bytes it runs from 10 down to 0.
  for (size_t p = bytes.size() - kElsiBlockSize + 1; p-- > 0;) {
    const std::span<const uint8_t> b = bytes.subspan(p, kElsiBlockSize);
    // The letter 'Y' can also occur inside the data, so a position counts only when the CRC over
    // its 90 bytes agrees as well.
    if (b[0] != 'Y' || foundation::OneWireCrc8(b.data(), static_cast<int>(kElsiBlockSize)) != 0) continue;
    ElsiBlock block;
    block.position = p;
    block.version = b[1];
    block.serial = static_cast<uint32_t>(b[2] << 16 | b[3] << 8 | b[4]);
    block.state = b[5];
    block.fault = static_cast<uint16_t>(b[6] << 8 | b[7]);
    // The fields lie back to back: floats in bytes 8..34, integer parts of the totals in 35..58,
    // their fractions in 59..76, the two times in 77..82, the clock in 83..88 and the CRC in 89.
    for (size_t k = 0; k < 9; ++k) block.floats[k] = ElsiFloat3(b.subspan(8 + 3 * k, 3));
    for (size_t k = 0; k < 6; ++k)
      block.totals[k] = ElsiBcd8(b.subspan(35 + 4 * k, 4)) + ElsiFloat3(b.subspan(59 + 3 * k, 3));
    block.operating = ElsiBcd6(b.subspan(77, 3));
    block.failure = ElsiBcd6(b.subspan(80, 3));
    for (size_t k = 0; k < 6; ++k) block.clock[k] = static_cast<uint8_t>(ElsiBcdDigits(b.subspan(83 + k, 1)));
    return block;
  }
  return std::nullopt;
}

std::array<ElsiRow, kElsiRows - 1> ElsiRows(const ElsiBlock& b) {
  char text[64];
  // Index 0 holds grid row 1, so each index is one below its row number.
  std::array<ElsiRow, kElsiRows - 1> rows;
  std::snprintf(text, sizeof text, "%02X", b.version);
  rows[0] = {"Номер версии ПО", text};
  std::snprintf(text, sizeof text, "%06X", b.serial);
  rows[1] = {"Серийный номер", text};
  rows[2] = {"Состояние теплосчетчика", std::to_string(b.state)};
  rows[3] = {"Код аварии", std::to_string(b.fault)};
  // The cold temperature comes first in the grid although it is third in the block, and it is
  // shown with two decimals instead of four.
  rows[4] = {"Температура холодного источника", foundation::FormatFloatPattern("0.00", b.floats[2]) + " °C"};
  rows[5] = {"Температура прямая", ElsiFixed(b.floats[0], " °C")};
  rows[6] = {"Температура обратная", ElsiFixed(b.floats[1], " °C")};
  // The block carries rates per second, so this and the next five rows multiply by 3600: 0.002
  // becomes 7.2 per hour.
  rows[7] = {"Объемный расход прямой", ElsiFixed(b.floats[3] * 3600, " м3/ч")};
  rows[8] = {"Объемный расход обратный", ElsiFixed(b.floats[4] * 3600, " м3/ч")};
  rows[9] = {"Массовый расход прямой", ElsiFixed(b.floats[5] * 3600, " т/ч")};
  rows[10] = {"Массовый расход обратный", ElsiFixed(b.floats[6] * 3600, " т/ч")};
  rows[11] = {"Тепловая мощность прямая", ElsiFixed(b.floats[7] * 3600, " ГДж/ч")};
  rows[12] = {"Тепловая мощность обратная", ElsiFixed(b.floats[8] * 3600, " ГДж/ч")};
  rows[13] = {"Накоп. объемный расход прямой", ElsiFixed(b.totals[0], " м3")};
  rows[14] = {"Накоп. объемный расход обратный", ElsiFixed(b.totals[1], " м3")};
  rows[15] = {"Накоп. массовый расход прямой", ElsiFixed(b.totals[2], " т")};
  rows[16] = {"Накоп. массовый расход обратный", ElsiFixed(b.totals[3], " т")};
  rows[17] = {"Накоп. тепл мощность прямая", ElsiFixed(b.totals[4], " ГДж")};
  rows[18] = {"Накоп. тепл мощность обратная", ElsiFixed(b.totals[5], " ГДж")};
  // The clock is stored from seconds up to the year, hence the mixed indexes; numbers are not
  // padded, as in 5.3.24  9:7:0.
  std::snprintf(text, sizeof text, "%d.%d.%d  %d:%d:%d", b.clock[3], b.clock[4], b.clock[5], b.clock[2], b.clock[1],
                b.clock[0]);
  rows[19] = {"Текущее время", text};
  rows[20] = {"Время работы", std::to_string(b.operating / 10) + "." + std::to_string(b.operating % 10) + " часов"};
  std::string failure = std::to_string(b.failure / 10) + "." + std::to_string(b.failure % 10) + " часов ";
  // An operating time of 0 leaves the percentage out, which avoids a division by zero. The
  // percentage is cut to a whole number: 5 of 300 gives 1.
  if (b.operating != 0)
    failure += "(" + std::to_string(static_cast<uint64_t>(b.failure) * 100 / b.operating) + " %)";
  rows[21] = {"Время аварии", failure};
  return rows;
}

}  // namespace heat
