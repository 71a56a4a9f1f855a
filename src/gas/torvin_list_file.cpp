#include "gas/torvin_list_file.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "foundation/fast_ini_file.h"
#include "foundation/typed_number.h"
#include "network/block_file_texts.h"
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
  std::vector<TorvinListEntry> read;
  for (int k = 0;; ++k) {
    const std::string section = "TorvinD" + std::to_string(k);
    if (!ini.SectionExists(section)) break;
    const std::optional<int64_t> address =
        foundation::ReadFieldInteger(ini.ReadString(section, "Adr", ""), INT32_MIN, INT32_MAX);
    if (!address) {
      if (error) *error = network::BadValueText(path, bytes, section, "Adr");
      return false;
    }
    if (*address < 0 || *address > kTorvinHighestAddress) continue;
    const int number = ini.ReadInteger(section, "SerNum", 0);
    TorvinListEntry entry;
    entry.address = static_cast<int>(*address);
    entry.serial = NumberToNibbles(number > 0 ? static_cast<uint64_t>(number) : 0);
    read.push_back(entry);
  }
  if (entries) *entries = std::move(read);
  return true;
}

bool LoadTorvinList(const std::string& path, std::vector<TorvinListEntry>* entries, std::string* error) {
  std::string bytes;
  if (!sys::ReadWholeFile(path, bytes)) {
    if (error) *error = "Не удалось прочитать файл " + path;
    return false;
  }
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
