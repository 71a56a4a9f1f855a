#include "instruments/device_factory.h"

#include <array>

#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "instruments/device_types.h"
#include "instruments/meter_devices.h"
#include "services/current_connection.h"

namespace {

template <class T>
rs_device* Make() {
  return new T();
}

// Makers of the classes compiled with the registry; the rest are registered
// by their subsystems.
std::array<DeviceMaker, kDeviceTypeCount> BuiltInMakers() {
  std::array<DeviceMaker, kDeviceTypeCount> m{};
  m[0] = Make<rs_device>;
  m[1] = Make<device_TEM_106>;
  m[2] = Make<device_VIST>;
  m[3] = Make<device_KM5>;
  m[4] = Make<device_VKT>;
  m[5] = Make<device_MERC230>;
  m[6] = Make<device_MERC200>;
  m[7] = Make<device_SKU02>;
  m[8] = Make<device_SA94>;
  m[9] = Make<device_APCSUPS>;
  m[10] = Make<device_SPT943>;
  m[11] = Make<device_SPT9411X>;
  m[12] = Make<device_UVL>;
  m[13] = Make<device_LBNE>;
  m[14] = Make<device_LBNE>;
  m[20] = Make<device_KZA>;
  m[23] = Make<device_A6827>;
  m[24] = Make<device_MERC203>;
  m[25] = Make<device_CC101>;
  return m;
}

std::array<DeviceMaker, kDeviceTypeCount>& Makers() {
  static std::array<DeviceMaker, kDeviceTypeCount> makers = BuiltInMakers();
  return makers;
}

}  // namespace

bool instruments::RegisterDeviceClass(uint32_t type, DeviceMaker maker) {
  if (type >= kDeviceTypeCount) return false;
  Makers()[type] = maker;
  return true;
}

rs_device* CreateDevice(uint32_t type) {
  if (type >= kDeviceTypeCount) return nullptr;
  const DeviceMaker maker = Makers()[type];
  rs_device* made = maker ? maker() : new rs_device();
  made->set_addr_caption(instruments::GetDeviceAddrCaption(type));
  made->type = type;
  return made;
}

rs_device* CreateDefaultDevice(uint32_t type) {
  rs_device* made = CreateDevice(type);
  if (!made) return nullptr;
  made->set_name("none");
  made->set_addr("0");
  made->set_dir(DataFolder + "devices");
  return made;
}

rs_device* CreateDeviceOnCurrentConnection(uint32_t type, const std::string& connection_text) {
  rs_device* made = CreateDevice(type);
  if (!made) return nullptr;
  made->set_conn(connection_text);
  made->attach_connection(CurrentConnection);
  return made;
}

namespace {

// Runs `use` on the per-window settings file: the program's own (ParamsIni)
// while the main window lives, so that its copy in memory, written back at
// the end, holds the instrument too; without it the data folder's
// "params.ini", read for the call and written back when `save`.
template <class Use>
void WithWindowSettings(bool save, Use&& use) {
  if (ParamsIni) {
    use(*ParamsIni);
    if (save) ParamsIni->Save();
    return;
  }
  TFastIniFile file(DataFolder + "params.ini");
  use(file);
  if (save) file.Save();
}

}  // namespace

device_stored::device_stored(const std::string& section, uint32_t type) : section_(section) {
  device_.reset(CreateDefaultDevice(type));
  if (!device_) throw 0;
  WithWindowSettings(false, [this](TFastIniFile& file) {
    if (!device_->load_fast_ini(file, section_)) refusal_ = rs_device::status_refusal(file, section_);
  });
}

device_stored::~device_stored() {
  if (!device_ || !refusal_.empty()) return;
  WithWindowSettings(true, [this](TFastIniFile& file) { device_->save_fast_ini(file, section_); });
}
