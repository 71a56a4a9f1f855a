#pragma once
// The SA-94/2M heat meter's byte protocol: the meter is woken by its
// six-digit number in three bytes, each parameter is asked with one byte
// 0x80 + i and answered with four, and 0xFF ends the exchange. Numbers come
// in the Microsoft Binary Format single with the exponent byte first.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace heat {

// Grid rows: the header and sixteen parameter rows (row 14 is not asked).
inline constexpr int kSa94Rows = 17;
inline constexpr uint8_t kSa94EndByte = 0xFF;

// The wake-up: 0xC0 | N >> 14, (N >> 7) & 0x7F, N & 0x7F.
std::array<uint8_t, 3> Sa94WakeUp(uint32_t number);
// The name of a parameter row (1..16; row 14 and others: "").
const char* Sa94RowName(int row);
// The request byte of a row, none for row 14 and rows outside 1..16.
std::optional<uint8_t> Sa94RowCode(int row);
// The four answer bytes as a number; none when fewer than four are given.
std::optional<double> Sa94Float(std::span<const uint8_t> answer);
// The cell text of a row from its four answer bytes ("" when short).
std::string Sa94ValueText(int row, std::span<const uint8_t> answer);

}  // namespace heat
