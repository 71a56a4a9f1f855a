#pragma once
// The ТОРВИН-Д sensor as an instrument of the registry ("Датчик ТОРВИН-Д",
// type 34): a Modbus slave at an address 0..247. Its link test reads
// register 0, its serial number registers 1 and 2; its window is the
// sensors window "Датчики "ТОРВИН-Д"" on the instrument's connection
// (registered by the family's window half).

#include <cstdint>
#include <string>

#include "instruments/modbus_address_device.h"

class device_transceiver;

class device_TORVIND final : public modbus_address_device {
 public:
  static constexpr uint32_t kTorvinDType = 34;
  device_TORVIND();

  // Always a step of one.
  void step_addr(int n) override;
  // 2 when register 0 answered; 3 with "Не удалось прочитать регистры по
  // протоколу MODBUS" otherwise.
  int32_t test_link(device_transceiver* transceiver, std::string* text) override;
  // The eight digits of registers 1 and 2 ("12345678").
  bool read_serial(device_transceiver* transceiver, std::string* text) override;

};

namespace gas {

void RegisterTorvinDDevice();

}  // namespace gas
