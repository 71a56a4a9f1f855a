/*
 * Adds the DMX-512 module and the АХП cabinet to the devices menu, each as an entry with a
 * function that makes its window. The cabinet is also registered as a device type with an opener
 * of its own, so its window can be reached by two routes that differ in where the address comes
 * from.
 */
#include "lighting/ui/register_lighting.h"

#include "devkit/ui/family_kit.h"
#include "foundation/typed_number.h"
#include "foundation/ui/modal_runner.h"
#include "lighting/ahp_device.h"
#include "lighting/ui/ahp_form.h"
#include "lighting/ui/dmx_form.h"

namespace lighting_ui {

// Returns null for an address that DmxOpeningAddress refuses; otherwise the caller owns the
// window.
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

  // "Шкаф АХП ..." asks no address: it takes the key "AHP" of [DATA].
  devkit::DirectToolEntry cabinet;
  cabinet.status = "Работа с контроллером АХП ...";
  cabinet.make_window = [](QWidget* owner, const std::string&, uint8_t port) -> std::unique_ptr<QDialog> {
    const std::string address = foundation::ReadIniDataString("AHP", "0");
    // Writing the value straight back puts the key into the settings on first use, with "0" when
    // it was absent.
    foundation::WriteIniDataString("AHP", address);
    return std::make_unique<TFormAhp>(owner, address, port);
  };
  devkit::AddDirectToolEntry(devkit::MenuPath(devkit::kDevicesMenu), "aAHP", QString::fromUtf8("Шкаф АХП ..."),
                             cabinet);
  // The registry's cabinet: the window on the instrument's own connection.
  lighting::RegisterAhpDevice();
  // This route takes the address from the device itself, not from the "AHP" key. The window lives
  // on the stack, which works because ExecModal keeps this function waiting until it closes.
  devkit::AddWindowOpener(device_AHP_TCP::kAhpType, [](QWidget* main_window, rs_device& device, int32_t port) {
    TFormAhp window(main_window, device.get_addr().value, static_cast<uint8_t>(port));
    foundation::ExecModal(window);
  });
}

}  // namespace lighting_ui
