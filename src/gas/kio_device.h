#pragma once
// The ГДУ-31 KIO module as an instrument of the registry (type 31): a Modbus
// slave at an address 0..247. Its link test and serial number read
// registers 77..80 and check the serial's check word; its window is the
// alarms window "Сигнализаторы ГДУ-31" on the instrument's connection
// (registered by the family's window half).

#include <cstdint>
#include <string>

#include "instruments/device.h"

class device_transceiver;

class device_GDU31 final : public rs_device {
 public:
  static constexpr uint32_t kGdu31Type = 31;
  device_GDU31();

  // A non-empty text must be decimal digits alone of a number 0..247;
  // otherwise the address is invalid with "Адрес должен быть числом от 0
  // до 247".
  void set_addr(const std::string& text) override;
  void addr_range(std::string* first, std::string* last) const override;
  void step_addr(int n) override;
  int64_t addr_number() const override { return address_; }
  // 2 when registers 77..80 were read and their check word holds; 3 with
  // "Не удалось прочитать регистры по протоколу MODBUS" or "Ошибка CRC в
  // полученном ответе" otherwise.
  int32_t test_link(device_transceiver* transceiver, std::string* text) override;
  // The serial text "PP-NNNNNN" of registers 77..80.
  bool read_serial(device_transceiver* transceiver, std::string* text) override;

 private:
  int32_t address_ = 0;
};

namespace gas {

void RegisterGdu31Device();

}  // namespace gas
