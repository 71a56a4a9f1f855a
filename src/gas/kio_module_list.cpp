#include "gas/kio_module_list.h"

#include "foundation/fast_ini_file.h"
#include "platform/safe_file.h"

namespace gas {

std::vector<KioListEntry> KioListFromBytes(std::string_view bytes) {
  TFastIniFile ini("", true);
  ini.LoadFromBytes(bytes);
  std::vector<KioListEntry> entries;
  for (int k = 0;; ++k) {
    const std::string section = "Kio" + std::to_string(k);
    if (!ini.SectionExists(section)) break;
    const int address = ini.ReadInteger(section, "Adr", 0);
    if (address < 0 || address > kKioHighestAddress) continue;
    KioListEntry entry;
    entry.address = address;
    entry.serial = KioSerialParse(ini.ReadString(section, "SerNum", ""));
    entries.push_back(entry);
  }
  return entries;
}

std::vector<KioListEntry> LoadKioList(const std::string& path) {
  std::string bytes;
  if (!sys::ReadWholeFile(path, bytes)) return {};
  return KioListFromBytes(bytes);
}

bool SaveKioList(const std::string& path, const std::vector<KioListEntry>& entries) {
  TFastIniFile ini(path, true);
  for (size_t k = 0; k < entries.size(); ++k) {
    const std::string section = "Kio" + std::to_string(k);
    ini.WriteInteger(section, "Adr", entries[k].address);
    ini.WriteString(section, "SerNum", KioSerialText(entries[k].serial));
  }
  const std::string bytes = ini.ToFileBytes();
  // Nothing for the ini object's own save when it goes: the one write is
  // this one, and its result is the answer.
  ini.LoadFromBytes("");
  return sys::WriteFileAtomically(path, bytes);
}

}  // namespace gas
