#pragma once
// An instrument of the list addressed by its Modbus slave address.

#include <cstdint>
#include <string>

#include "instruments/device.h"

class modbus_address_device : public rs_device {
 public:
  static constexpr int32_t kHighestModbusAddress = 247;

  // A non-empty text must be decimal digits alone of a number 0..247;
  // otherwise the address is invalid with "Адрес должен быть числом от 0
  // до 247" and the last valid one stays.
  void set_addr(const std::string& text) override;
  // "0" .. "247".
  void addr_range(std::string* first, std::string* last) const override;
  // The address `n` further on.
  void step_addr(int n) override;
  int64_t addr_number() const override { return address_; }

 protected:
  int32_t address_ = 0;
};
