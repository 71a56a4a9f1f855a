#include "gas/kio_module_list.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"
#include "foundation/typed_number.h"
#include "platform/safe_file.h"

namespace gas {
namespace {

// The serial as the list saves it: "-------" for an unknown
// one, otherwise the two digits of the prefix, "-" and the six of the
// number. A text of another form is damaged.
std::optional<KioSerial> SavedSerial(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  if (text.find_first_not_of('-') == std::string_view::npos) return KioSerial{};
  const size_t dash = text.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash > 2 || text.size() - dash - 1 == 0 ||
      text.size() - dash - 1 > 6)
    return std::nullopt;
  const std::string_view prefix_text = text.substr(0, dash);
  const std::string_view number_text = text.substr(dash + 1);
  for (std::string_view part : {prefix_text, number_text})
    if (part.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  const std::optional<int64_t> prefix = foundation::ReadFieldInteger(prefix_text, 0, 99);
  const std::optional<int64_t> number = foundation::ReadFieldInteger(number_text, 0, 999999);
  if (!prefix || !number) return std::nullopt;
  return KioSerialPack(static_cast<uint32_t>(*prefix), static_cast<uint32_t>(*number));
}

}  // namespace

bool KioListFromBytes(std::string_view bytes, const std::string& path, std::vector<KioListEntry>* entries,
                      std::string* error) {
  TFastIniFile ini("", true);
  ini.LoadFromBytes(bytes);
  foundation::SavedFileCheck check(path, bytes);
  std::vector<KioListEntry> read;
  for (int k = 0;; ++k) {
    const std::string section = "Kio" + std::to_string(k);
    if (!ini.SectionExists(section)) break;
    const std::optional<int64_t> address =
        check.IniInteger(section, "Adr", ini.ReadString(section, "Adr", ""), 1, kKioHighestAddress);
    // A module without the key has no serial; a key saved by the list holds
    // "-------" for one unknown, never nothing.
    const std::optional<KioSerial> serial =
        ini.ValueExists(section, "SerNum") ? SavedSerial(ini.ReadString(section, "SerNum", "")) : KioSerial{};
    if (!serial) check.RefuseIni(section, "SerNum");
    if (!check.ok()) break;
    KioListEntry entry;
    entry.address = static_cast<int>(*address);
    entry.serial = *serial;
    read.push_back(entry);
  }
  if (!check.ok()) {
    if (error) *error = check.error();
    return false;
  }
  if (entries) *entries = std::move(read);
  return true;
}

bool LoadKioList(const std::string& path, std::vector<KioListEntry>* entries, std::string* error) {
  std::string bytes;
  if (!foundation::ReadSavedFile(path, sys::kSettingsFileLimit, bytes, error)) return false;
  return KioListFromBytes(bytes, path, entries, error);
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
