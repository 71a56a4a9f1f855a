#pragma once
// The ГДУ-31 KIO module as an instrument of the registry (type 31): a Modbus
// slave at an address 0..247. Its link test and serial number read
// registers 77..80 and check the serial's check word; its window is the
// alarms window "Сигнализаторы ГДУ-31" on the instrument's connection
// (registered by the family's window half).

#include <cstdint>
#include <string>

#include "instruments/modbus_address_device.h"

class device_transceiver;

class device_GDU31 final : public modbus_address_device {
 public:
  static constexpr uint32_t kGdu31Type = 31;
  device_GDU31();

  // 2 when registers 77..80 were read and their check word holds; 3 with
  // "Не удалось прочитать регистры по протоколу MODBUS" or "Ошибка CRC в
  // полученном ответе" otherwise.
  int32_t test_link(device_transceiver* transceiver, std::string* text) override;
  // The serial text "PP-NNNNNN" of registers 77..80.
  bool read_serial(device_transceiver* transceiver, std::string* text) override;

};

namespace gas {

void RegisterGdu31Device();

}  // namespace gas
