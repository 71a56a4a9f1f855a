#pragma once
// The TNZ heating-cable controller as an instrument of the registry (type
// 35): a Modbus slave at an address 0..247. Its link test reads the
// controller's address register, its serial number is the pair of serial
// registers, and its window is the controller window (registered by the
// family's window half).

#include <cstdint>
#include <string>

#include "instruments/device.h"

class device_transceiver;

class device_TNZ final : public rs_device {
 public:
  static constexpr uint32_t kTnzType = 35;
  device_TNZ();

  // A non-empty text must be decimal digits alone of a number 0..247;
  // otherwise the address is invalid with "Адрес должен быть числом от 0
  // до 247".
  void set_addr(const std::string& text) override;
  void addr_range(std::string* first, std::string* last) const override;
  void step_addr(int n) override;
  int64_t addr_number() const override { return address_; }
  // 2 when holding register 8192 was read; 3 with "Не удалось прочитать
  // регистры по протоколу MODBUS" otherwise.
  int32_t test_link(device_transceiver* transceiver, std::string* text) override;
  // Registers 8196 and 8197: "<8197>-<8196>".
  bool read_serial(device_transceiver* transceiver, std::string* text) override;

 private:
  int32_t address_ = 0;
};

namespace engineering {

// Registers device_TNZ with the instrument registry.
void RegisterTnzDevice();

}  // namespace engineering
