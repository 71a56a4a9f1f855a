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

// The entries of a file's bytes (`path` names the file in a refusal). Every
// address must be one whole number 1..247 (0 is the broadcast: a change sent
// there re-addresses every module of the line) and every serial "-------"
// or "NN-NNNNNN" as the list is saved; anything else refuses the whole file:
// false, `entries` untouched, the operator's text naming the line in
// `error`.
bool KioListFromBytes(std::string_view bytes, const std::string& path, std::vector<KioListEntry>* entries,
                      std::string* error);
// The entries of the file; false with the text in `error` when it cannot
// be read or is refused.
bool LoadKioList(const std::string& path, std::vector<KioListEntry>* entries, std::string* error);
// Writes the file whole (a new file in place of the old one only once it is
// complete); false when it could not be written, the old file then stays.
bool SaveKioList(const std::string& path, const std::vector<KioListEntry>& entries);

}  // namespace gas
