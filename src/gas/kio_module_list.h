#pragma once
// The module list file of the ГДУ-31 alarms window (".gdu", "Файл
// конфигурации (*.gdu)|*.gdu"): an ini-style file with one section per
// module in list order, "Kio0", "Kio1", ..., each with "Adr" (the address)
// and "SerNum" (the serial text, "-------" when unknown). Loading stops at
// the first missing section number.

#include <string>
#include <string_view>
#include <vector>

#include "gas/kio_registers.h"

namespace gas {

struct KioListEntry {
  int address = 0;
  KioSerial serial{};
};

// The entries of a file's bytes. A section whose address lies outside
// 0..247 is passed over (no module can answer there), the numbering goes
// on.
std::vector<KioListEntry> KioListFromBytes(std::string_view bytes);
// The entries of the file; none when it is missing or unreadable.
std::vector<KioListEntry> LoadKioList(const std::string& path);
// Writes the file whole (a new file in place of the old one only once it is
// complete); false when it could not be written, the old file then stays.
bool SaveKioList(const std::string& path, const std::vector<KioListEntry>& entries);

}  // namespace gas
