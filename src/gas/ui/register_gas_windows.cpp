/*
 * Ties the gas instruments to their windows and to the main menu. RegisterGas registers the device
 * classes first, then a window opener for two device types, then the menu entries and the other
 * windows of the family. The two menu entries meet in OpenStoredGouf2, which loads an instrument
 * from its settings section, lets the operator edit its connection and opens its window.
 */
#include "gas/ui/register_gas_windows.h"

#include "devkit/ui/family_kit.h"
#include "foundation/message_log.h"
#include "foundation/ui/qt_text.h"
#include "gas/gouf2_device.h"
#include "gas/register_gas.h"
#include "gas/ui/gouf2_form.h"
#include "gas/ui/kio_form.h"
#include "gas/ui/mipex_form.h"
#include "gas/ui/torvin_form.h"
#include "instruments/device_factory.h"
#include "instruments/ui/device_properties_form.h"

void gas_ui::OpenStoredGouf2(QWidget* main_window, const char* section, unsigned type) {
  std::unique_ptr<device_stored> stored;
  try {
    stored = std::make_unique<device_stored>(section, type);
  } catch (...) {
    return;
  }
  // A damaged section is named; the window opens with the defaults.
  if (!stored->refusal().empty()) ShowErrorMessage("%s", stored->refusal().c_str());
  rs_device* instrument = stored->get();
  modify_device_params_t params;
  params.caption = "Подключиться к прибору";
  // The address is fixed below, so the dialog does not offer it.
  params.flags = MODIFY_HIDE_ADDR | MODIFY_HIDE_NAME;
  if (!ShowDeviceProperties(main_window, instrument, &params)) return;
  // Set after the dialog, so it replaces the address that was loaded from the section.
  instrument->set_addr("255");
  std::string errors;
  if (!instrument->open_window(&errors)) ShowErrorMessage("%s", errors.c_str());
}

void gas_ui::RegisterGas() {
  gas::RegisterGasDevices();
  for (uint32_t type : {device_GOUF2::kGouf2Type, device_GOUF2::kGouf2TpType}) {
    devkit::AddWindowOpener(type, [](QWidget* main_window, rs_device& device, int32_t) {
      // The cast guards the opener: a device of another class opens nothing.
      if (auto* unit = dynamic_cast<device_GOUF2*>(&device)) gas_ui::ShowGouf2Window(main_window, *unit);
    });
  }
  const devkit::MenuPath devices(devkit::kDevicesMenu);
  devkit::AddMenuEntry(devices, "aGOUF", foundation::U("Настройка ГОуФ-RS485 ..."),
                       [](const devkit::MenuContext& at) {
                         gas_ui::OpenStoredGouf2(at.main_window, "DEVICE-GOUF2", device_GOUF2::kGouf2Type);
                       });
  devkit::AddMenuEntry(devices, "aGOUFTP", foundation::U("Настройка ГОуФ-ТП ..."),
                       [](const devkit::MenuContext& at) {
                         gas_ui::OpenStoredGouf2(at.main_window, "DEVICE-GOUF2-TP", device_GOUF2::kGouf2TpType);
                       });
  gas_ui::RegisterKioWindows();
  gas_ui::RegisterTorvinWindows();
  gas_ui::RegisterMipexWindow();
}
