#include "gas/torvin_list_file.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"
#include "platform/safe_file.h"

namespace gas {

long long TorvinSerialNumber(const TorvinSerial& cells) {
  long long number = 0;
  for (size_t i = 8; i-- > 0;) number = number * 10 + (cells[i] & 0x0F);
  return number;
}

bool TorvinListFromBytes(std::string_view bytes, const std::string& path, std::vector<TorvinListEntry>* entries,
                         std::string* error) {
  TFastIniFile ini("", true);
  ini.LoadFromBytes(bytes);
  foundation::SavedFileCheck check(path, bytes);
  std::vector<TorvinListEntry> read;
  for (int k = 0;; ++k) {
    const std::string section = "TorvinD" + std::to_string(k);
    if (!ini.SectionExists(section)) break;
    // 0 is the broadcast: every sensor of the line would take a change.
    const std::optional<int64_t> address =
        check.IniInteger(section, "Adr", ini.ReadString(section, "Adr", ""), 1, kTorvinHighestAddress);
    // Eight digits, one per cell; a sensor without one is saved as 0.
    std::optional<int64_t> number = 0;
    if (ini.ValueExists(section, "SerNum"))
      number = check.IniInteger(section, "SerNum", ini.ReadString(section, "SerNum", ""), 0, kTorvinHighestSerial);
    if (!check.ok()) break;
    TorvinListEntry entry;
    entry.address = static_cast<int>(*address);
    entry.serial = NumberToNibbles(static_cast<uint64_t>(*number));
    read.push_back(entry);
  }
  if (!check.ok()) {
    if (error) *error = check.error();
    return false;
  }
  if (entries) *entries = std::move(read);
  return true;
}

bool LoadTorvinList(const std::string& path, std::vector<TorvinListEntry>* entries, std::string* error) {
  std::string bytes;
  if (!foundation::ReadSavedFile(path, sys::kSettingsFileLimit, bytes, error)) return false;
  return TorvinListFromBytes(bytes, path, entries, error);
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
