#include "instruments/device_registry.h"

#include "foundation/my_ini_file.h"
#include "instruments/device_factory.h"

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

void device_registry::load(TMYIniFile& file) {
  unread.clear();
  for (unsigned n = 1;; ++n) {
    const std::string section = instruments::DeviceSectionName(n);
    const int type = file.ReadInteger(section, "type", 0);
    std::unique_ptr<rs_device> made(type >= 0 ? CreateDevice(static_cast<uint32_t>(type)) : nullptr);
    if (!made || !made->load_ini(file, section)) {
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
