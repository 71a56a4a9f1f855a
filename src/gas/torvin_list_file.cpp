#include "gas/torvin_list_file.h"

#include "foundation/fast_ini_file.h"
#include "platform/safe_file.h"

namespace gas {

long long TorvinSerialNumber(const TorvinSerial& cells) {
  long long number = 0;
  for (size_t i = 8; i-- > 0;) number = number * 10 + (cells[i] & 0x0F);
  return number;
}

std::vector<TorvinListEntry> TorvinListFromBytes(std::string_view bytes) {
  TFastIniFile ini("", true);
  ini.LoadFromBytes(bytes);
  std::vector<TorvinListEntry> entries;
  for (int k = 0;; ++k) {
    const std::string section = "TorvinD" + std::to_string(k);
    if (!ini.SectionExists(section)) break;
    const int address = ini.ReadInteger(section, "Adr", 0);
    if (address < 0 || address > kTorvinHighestAddress) continue;
    const int number = ini.ReadInteger(section, "SerNum", 0);
    TorvinListEntry entry;
    entry.address = address;
    entry.serial = NumberToNibbles(number > 0 ? static_cast<uint64_t>(number) : 0);
    entries.push_back(entry);
  }
  return entries;
}

std::vector<TorvinListEntry> LoadTorvinList(const std::string& path) {
  std::string bytes;
  if (!sys::ReadWholeFile(path, bytes)) return {};
  return TorvinListFromBytes(bytes);
}

bool SaveTorvinList(const std::string& path, const std::vector<TorvinListEntry>& entries) {
  TFastIniFile ini(path, true);
  for (size_t k = 0; k < entries.size(); ++k) {
    const std::string section = "TorvinD" + std::to_string(k);
    ini.WriteInteger(section, "Adr", entries[k].address);
    ini.WriteString(section, "SerNum", std::to_string(TorvinSerialNumber(entries[k].serial)));
  }
  const std::string bytes = ini.ToFileBytes();
  // The ini object must not save itself when it goes: the one write is
  // this one, and its result is the answer.
  ini.LoadFromBytes("");
  return sys::WriteFileAtomically(path, bytes);
}

}  // namespace gas
