#include "instruments/device_registry.h"

#include <cstdint>
#include <optional>

#include "foundation/my_ini_file.h"
#include "foundation/saved_file_check.h"
#include "foundation/typed_number.h"
#include "instruments/device_factory.h"
#include "platform/safe_file.h"

device_registry DeviceRegistry;

std::string instruments::DeviceSectionName(unsigned n) { return "DEVICE" + std::to_string(n); }

namespace {

// Keeps the sections from DEVICE<n> on, as long as they follow one another.
void KeepUnreadSections(TMYIniFile& file, unsigned n, std::vector<TMYIniFile::TKeyList>* unread) {
  for (;; ++n) {
    int section_pos = -1, key_pos = -1;
    const TMYIniFile::TKeyList* keys = file.FindEntry(instruments::DeviceSectionName(n), std::string(), section_pos, key_pos);
    if (!keys) return;
    unread->push_back(*keys);
  }
}

}  // namespace

void device_registry::load(TMYIniFile& file, std::string* refusal) {
  unread.clear();
  for (unsigned n = 1;; ++n) {
    const std::string section = instruments::DeviceSectionName(n);
    // A whole type number: a damaged one ("abc", "7x", -1) is no type (never
    // type 0 or its leading digits); its section stays unread and is named.
    std::optional<int64_t> type = 0;
    if (file.ValueExists(section, "type")) {
      type = foundation::ReadFieldInteger(file.ReadString(section, "type", ""), 0, INT32_MAX);
      if (!type && refusal) {
        std::string bytes;
        if (!foundation::ReadSavedFile(file.FileName(), sys::kSettingsFileLimit, bytes, nullptr))
          bytes = file.ToFileBytes();
        *refusal = foundation::BadValueText(file.FileName(), bytes, section, "type");
      }
    }
    std::unique_ptr<rs_device> made(type ? CreateDevice(static_cast<uint32_t>(*type)) : nullptr);
    if (!made || !made->load_ini(file, section)) {
      // A named instrument whose stored status is damaged ends the list the
      // same way.
      if (made && refusal && refusal->empty() && !file.ReadString(section, "name", "").empty())
        *refusal = rs_device::status_refusal(file, section);
      KeepUnreadSections(file, n, &unread);
      return;
    }
    devices.push_back(std::move(made));
  }
}

void device_registry::save(TMYIniFile& file) const {
  unsigned n = 1;
  for (const auto& d : devices) {
    const std::string section = instruments::DeviceSectionName(n++);
    // Emptied first: keys of an earlier instrument in this place (a
    // password, extra parameters) must not stay with the new one.
    file.EraseSection(section);
    d->save_ini(file, section);
  }
  for (const TMYIniFile::TKeyList& keys : unread) {
    const std::string section = instruments::DeviceSectionName(n++);
    file.EraseSection(section);
    for (const TMYIniFile::TKeyEntry& key : keys) file.WriteString(section, key.Name, key.Value.Text);
  }
  // Sections beyond the list would bring removed instruments back; the
  // loader stops at the first gap, so remove them up to the first absent one.
  while (file.SectionExists(instruments::DeviceSectionName(n))) file.EraseSection(instruments::DeviceSectionName(n++));
}

rs_device* device_registry::find_by_name(const std::string& name) const {
  for (const auto& d : devices)
    if (d->get_name().value == name) return d.get();
  return nullptr;
}

int device_registry::index_of(const device* instrument) const {
  for (size_t i = 0; i < devices.size(); ++i)
    if (devices[i].get() == instrument) return static_cast<int>(i);
  return -1;
}
