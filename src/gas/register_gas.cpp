/*
 * Registers the gas instruments' device classes through three calls in sequence.
 */
#include "gas/register_gas.h"

#include "gas/gouf2_device.h"
#include "gas/kio_device.h"
#include "gas/torvin_device.h"

void gas::RegisterGasDevices() {
  gas::RegisterGasDeviceClasses();
  gas::RegisterGdu31Device();
  gas::RegisterTorvinDDevice();
}
