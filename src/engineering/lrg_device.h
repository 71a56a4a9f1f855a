#pragma once
// The LRG-DIN module as an instrument of the registry (type 36): a Modbus
// slave at an address 0..247. Its link test reads holding register 0, its
// serial number is the pair of serial registers 1 and 2, and its window is
// the module window (registered by the family's window half).

#include <cstdint>
#include <string>

#include "instruments/modbus_address_device.h"

class device_transceiver;

class device_LRG final : public modbus_address_device {
 public:
  static constexpr uint32_t kLrgType = 36;
  device_LRG();

  // 2 when holding register 0 was read (500 ms); 3 with "Не удалось
  // прочитать регистры по протоколу MODBUS" otherwise.
  int32_t test_link(device_transceiver* transceiver, std::string* text) override;
  // Registers 1 and 2: the decimal text of (register 2 << 16) + register 1
  // as a signed 32-bit number.
  bool read_serial(device_transceiver* transceiver, std::string* text) override;

};

namespace engineering {

// Registers device_LRG with the instrument registry.
void RegisterLrgDevice();

}  // namespace engineering
