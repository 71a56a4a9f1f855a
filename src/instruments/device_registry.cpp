#include "instruments/device_registry.h"

#include "foundation/my_ini_file.h"
#include "instruments/device_factory.h"

device_registry DeviceRegistry;

std::string instruments::DeviceSectionName(unsigned n) { return "DEVICE" + std::to_string(n); }

void device_registry::load(TMYIniFile& file) {
  for (unsigned n = 1;; ++n) {
    const std::string section = instruments::DeviceSectionName(n);
    const int type = file.ReadInteger(section, "type", 0);
    std::unique_ptr<rs_device> made(type >= 0 ? CreateDevice(static_cast<uint32_t>(type)) : nullptr);
    if (!made || !made->load_ini(file, section)) return;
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
