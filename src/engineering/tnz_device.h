#pragma once
// The TNZ heating-cable controller as an instrument of the registry (type
// 35): a Modbus slave at an address 0..247. Its link test reads the
// controller's address register, its serial number is the pair of serial
// registers, and its window is the controller window (registered by the
// family's window half).

#include <cstdint>
#include <string>

#include "instruments/modbus_address_device.h"

class device_transceiver;

class device_TNZ final : public modbus_address_device {
 public:
  static constexpr uint32_t kTnzType = 35;
  device_TNZ();

  // 2 when holding register 8192 was read; 3 with "Не удалось прочитать
  // регистры по протоколу MODBUS" otherwise.
  int32_t test_link(device_transceiver* transceiver, std::string* text) override;
  // Registers 8196 and 8197: "<8197>-<8196>".
  bool read_serial(device_transceiver* transceiver, std::string* text) override;

};

namespace engineering {

// Registers device_TNZ with the instrument registry.
void RegisterTnzDevice();

}  // namespace engineering
