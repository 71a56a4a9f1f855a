#pragma once
// device_FNVPK: the registry's instrument of type 19, an FNV-PK controller
// unit reached over the network. It is an rs_device with nothing of its own
// yet: the unit's configuration protocol and window are not available, so it
// keeps its name, connection, folder and (empty) address like every
// instrument and shows the instruments' common refusal when opened.

#include "instruments/device.h"

class device_FNVPK : public rs_device {
 public:
  device_FNVPK() = default;
};

namespace controllers {

// Registers the controller family's instrument classes with the instrument
// factory (type 19: device_FNVPK). Call it at start-up, before the
// instrument registry is loaded.
void RegisterControllerDeviceClasses();

}  // namespace controllers
