#include "lighting/ui/register_lighting.h"

#include "devkit/ui/family_kit.h"
#include "lighting/ui/dmx_form.h"

namespace lighting_ui {

std::unique_ptr<QDialog> MakeDmxWindow(QWidget* owner, const std::string& address, uint8_t port) {
  if (!DmxOpeningAddress(address)) return nullptr;
  return std::make_unique<TDmxForm>(owner, port, address);
}

void RegisterLighting() {
  devkit::DirectToolEntry tool;
  tool.prompt = "MODBUS - адрес  устройства";
  tool.max_length = 3;
  tool.data_key = "DMX512";
  tool.default_address = "1";
  tool.status = "Работа с модулем R-DMX-DIN ...";
  tool.make_window = &MakeDmxWindow;
  devkit::AddDirectToolEntry(devkit::MenuPath(devkit::kDevicesMenu), "aDmx512", QString::fromUtf8("Модуль DMX-512 ..."),
                             tool);
}

}  // namespace lighting_ui
