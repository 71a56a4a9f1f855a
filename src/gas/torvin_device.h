#pragma once
// The ТОРВИН-Д sensor as an instrument of the registry ("Датчик ТОРВИН-Д",
// type 34): a Modbus slave at an address 0..247. Its link test reads
// register 0, its serial number registers 1 and 2; its window is the
// sensors window "Датчики "ТОРВИН-Д"" on the instrument's connection
// (registered by the family's window half).

#include <cstdint>
#include <string>

#include "instruments/device.h"

class device_transceiver;

class device_TORVIND final : public rs_device {
 public:
  static constexpr uint32_t kTorvinDType = 34;
  device_TORVIND();

  // A non-empty text must be decimal digits alone of a number 0..247;
  // otherwise the address is invalid with "Адрес должен быть числом от 0
  // до 247".
  void set_addr(const std::string& text) override;
  void addr_range(std::string* first, std::string* last) const override;
  // Always a step of one.
  void step_addr(int n) override;
  int64_t addr_number() const override { return address_; }
  // 2 when register 0 answered; 3 with "Не удалось прочитать регистры по
  // протоколу MODBUS" otherwise.
  int32_t test_link(device_transceiver* transceiver, std::string* text) override;
  // The eight digits of registers 1 and 2 ("12345678").
  bool read_serial(device_transceiver* transceiver, std::string* text) override;

 private:
  int32_t address_ = 0;
};

namespace gas {

void RegisterTorvinDDevice();

}  // namespace gas
