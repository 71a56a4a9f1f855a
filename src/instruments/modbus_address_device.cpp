/*
 * Takes a Modbus address as plain decimal digits from 0 to kHighestModbusAddress and keeps it as
 * the number from which stepping continues.
 */
#include "instruments/modbus_address_device.h"

#include <algorithm>
#include <optional>

#include "foundation/typed_number.h"

void modbus_address_device::set_addr(const std::string& text) {
  device::set_addr(text);
  if (text.empty()) return;
  const bool digits = std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  const std::optional<int64_t> value =
      digits ? foundation::ReadFieldInteger(text, 0, kHighestModbusAddress) : std::nullopt;
  if (value) {
    address_ = static_cast<int32_t>(*value);
    return;
  }
  addr_.valid = false;
  addr_.error += "Адрес должен быть числом от 0 до 247\r\n";
}

void modbus_address_device::addr_range(std::string* first, std::string* last) const {
  if (first) *first = "0";
  if (last) *last = std::to_string(kHighestModbusAddress);
}

// A step outside the range gives a text that set_addr refuses, so address_ keeps its last accepted
// value.
void modbus_address_device::step_addr(int n) { set_addr(std::to_string(address_ + n)); }
