#pragma once
// device_FNVPK: the registry's instrument of type 19, an FNV-PK controller
// unit reached over the network. Nothing describes the unit's configuration
// protocol or its window, so it keeps its name, connection, folder and
// (empty) address like every instrument, and opening it says that its
// configuration is not supported and why.

#include "instruments/device.h"

class device_FNVPK : public rs_device {
 public:
  device_FNVPK() = default;
  void show_window() override;
};

namespace controllers {

// The box of an opened ФНВ-ПК instrument.
inline constexpr const char* kFnvPkWindowText =
    "Окно настройки ФНВ-ПК не поддерживается: протокол настройки ФНВ-ПК программе не известен.";

}  // namespace controllers

namespace controllers {

// Registers the controller family's instrument classes with the instrument
// factory (type 19: device_FNVPK). Call it at start-up, before the
// instrument registry is loaded.
void RegisterControllerDeviceClasses();

}  // namespace controllers
