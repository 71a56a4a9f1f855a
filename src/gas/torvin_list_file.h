#pragma once
// The tile list file of the ТОРВИН-Д sensors window (".trvd"): an
// ini-style file with one section per tile in list order, "TorvinD0",
// "TorvinD1", ..., each with "Adr" (the address) and "SerNum" (the serial
// number as a decimal number whose digits are cells 7..0). Loading stops at
// the first missing section number.

#include <string>
#include <string_view>
#include <vector>

#include "gas/torvin_registers.h"

namespace gas {

struct TorvinListEntry {
  int address = 0;
  TorvinSerial serial{};
};

// The serial cells as the file's number (cells 7..0 as decimal digits).
long long TorvinSerialNumber(const TorvinSerial& cells);

// The highest serial number the file holds (eight digits).
inline constexpr long long kTorvinHighestSerial = 99999999;

// The entries of a file's bytes (`path` names the file in a refusal). Every
// address must be one whole number 1..247 (0 is the broadcast) and every
// serial number one whole number 0..99999999; anything else ("abc", "7x",
// empty, a missing address, a number out of range) refuses the whole file:
// false, `entries` untouched, the operator's text naming the line in
// `error`.
bool TorvinListFromBytes(std::string_view bytes, const std::string& path, std::vector<TorvinListEntry>* entries,
                         std::string* error);
// The entries of the file; false with the text in `error` when it cannot
// be read or is refused.
bool LoadTorvinList(const std::string& path, std::vector<TorvinListEntry>* entries, std::string* error);
// Writes the file whole (the old file is replaced only by a complete new
// one); false when it could not be written, the old file then stays.
bool SaveTorvinList(const std::string& path, const std::vector<TorvinListEntry>& entries);

}  // namespace gas
