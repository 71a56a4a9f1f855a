#pragma once
// A device family registered as the main window registers it, with its
// window openers and instrument tools installed into the instrument list's
// registry (the main window passes no owner here); all taken out again
// when the object goes.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "devkit/ui/family_kit.h"
#include "instruments/device_windows.h"

namespace testsupport {

class InstalledFamily {
 public:
  InstalledFamily(const char* family, void (*register_family)()) : family_(family) {
    devkit::ForgetFamily(family);
    devkit::RegisterFamily(family, register_family);
    for (const devkit::WindowEntry& entry : devkit::WindowOpeners()) {
      if (entry.family != family_) continue;
      devkit::WindowOpener open = entry.open;
      types_.push_back(entry.instrument_type);
      instruments::SetDeviceWindowOpener(entry.instrument_type,
                                         [open](rs_device& device, int32_t line) { open(nullptr, device, line); });
    }
    for (const devkit::InstrumentToolEntry& entry : devkit::InstrumentTools()) {
      if (entry.family != family_) continue;
      devkit::InstrumentToolOpener open = entry.open;
      const auto tool = static_cast<instruments::DeviceTool>(entry.tool);
      tools_.emplace_back(tool, entry.key);
      instruments::SetDeviceToolOpener(tool, entry.key,
                                       [open](rs_device& device, int32_t line) { return open(nullptr, device, line); });
    }
  }
  ~InstalledFamily() {
    for (uint32_t type : types_) instruments::SetDeviceWindowOpener(type, {});
    for (const auto& [tool, key] : tools_) instruments::SetDeviceToolOpener(tool, key, {});
    devkit::ForgetFamily(family_.c_str());
  }
  InstalledFamily(const InstalledFamily&) = delete;
  InstalledFamily& operator=(const InstalledFamily&) = delete;

 private:
  std::string family_;
  std::vector<uint32_t> types_;
  std::vector<std::pair<instruments::DeviceTool, uint32_t>> tools_;
};

}  // namespace testsupport
