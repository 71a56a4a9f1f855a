/*
 * Builds display rows by pairing each name with the bit of the same index. The names set the
 * number of rows, so bits missing at the end show as clear.
 */
#include "lift/romb4_views.h"

namespace lift {

bool Romb4Bit(std::span<const uint8_t> bits, size_t index) {
  // The size test must come first, as it guards the array access. Index 10 reads bit 2 of byte 1.
  return index / 8 < bits.size() && ((bits[index / 8] >> (index % 8)) & 1);
}

namespace {

std::vector<Romb4Row> Romb4Rows(const std::vector<std::string>& names, std::span<const uint8_t> bits,
                                const char* set, const char* clear) {
  std::vector<Romb4Row> rows;
  rows.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i)
    rows.push_back({std::to_string(i + 1), names[i], Romb4Bit(bits, i) ? set : clear});
  return rows;
}

}  // namespace

std::vector<Romb4Row> Romb4LiftRows(const std::vector<std::string>& names, std::span<const uint8_t> bits) {
  return Romb4Rows(names, bits, "ДА", "");
}

std::vector<Romb4Row> Romb4SignalRows(const std::vector<std::string>& names, std::span<const uint8_t> bits) {
  return Romb4Rows(names, bits, "1", "0");
}

}  // namespace lift
