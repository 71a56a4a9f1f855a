#include "gas/register_gas.h"

#include "gas/gouf2_device.h"

void gas::RegisterGasDevices() { gas::RegisterGasDeviceClasses(); }
