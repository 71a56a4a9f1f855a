#pragma once
// The rows of the ROMB4 lift program views: one per lift or signal, its
// number, name and the text of its bit (a lift in alarm "ДА", a signal "1"
// or "0"), and the status texts. The data comes over Modbus from the lift
// program; the views only show it.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lift {

struct Romb4Row {
  std::string number, name, value;
};

// Bit i of byte i / 8, least significant bit first; false past the array.
bool Romb4Bit(std::span<const uint8_t> bits, size_t index);
std::vector<Romb4Row> Romb4LiftRows(const std::vector<std::string>& names, std::span<const uint8_t> bits);
std::vector<Romb4Row> Romb4SignalRows(const std::vector<std::string>& names, std::span<const uint8_t> bits);

}  // namespace lift
