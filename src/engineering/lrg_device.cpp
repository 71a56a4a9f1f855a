#include "engineering/lrg_device.h"

#include <algorithm>
#include <optional>

#include "foundation/typed_number.h"
#include "instruments/device_factory.h"
#include "instruments/device_transceiver.h"
#include "link/serial_modbus.h"

namespace {

constexpr int32_t kLrgAnswerMs = 500;
constexpr int32_t kLrgHighestAddress = 247;

bool LrgReadHolding(device_transceiver* transceiver, int32_t address, uint16_t start, uint16_t count, uint16_t* out) {
  auto* line = dynamic_cast<zvd_transceiver*>(transceiver);
  if (line == nullptr || line->connection == nullptr) return false;
  COM_MODBUS master(static_cast<uint8_t>(address), kLrgAnswerMs, line->connection);
  return master.read_holding_registers(start, count, out);
}

rs_device* MakeLrgDevice() { return new device_LRG(); }

}  // namespace

device_LRG::device_LRG() { type = kLrgType; }

void device_LRG::set_addr(const std::string& text) {
  device::set_addr(text);
  if (text.empty()) return;
  const bool digits = std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  const std::optional<int64_t> value =
      digits ? foundation::ReadFieldInteger(text, 0, kLrgHighestAddress) : std::nullopt;
  if (value) {
    address_ = static_cast<int32_t>(*value);
    return;
  }
  addr_.valid = false;
  addr_.error += "Адрес должен быть числом от 0 до 247\r\n";
}

void device_LRG::addr_range(std::string* first, std::string* last) const {
  if (first) *first = "0";
  if (last) *last = std::to_string(kLrgHighestAddress);
}

void device_LRG::step_addr(int n) { set_addr(std::to_string(address_ + n)); }

int32_t device_LRG::test_link(device_transceiver* transceiver, std::string* text) {
  uint16_t value = 0;
  if (LrgReadHolding(transceiver, address_, 0, 1, &value)) return kStatusAnswered;
  if (text) *text = "Не удалось прочитать регистры по протоколу MODBUS";
  return kStatusNoAnswer;
}

bool device_LRG::read_serial(device_transceiver* transceiver, std::string* text) {
  uint16_t values[2] = {};
  if (!LrgReadHolding(transceiver, address_, 1, 2, values)) {
    if (text) *text = "Не удалось прочитать регистры по протоколу MODBUS";
    return false;
  }
  const uint32_t word = (static_cast<uint32_t>(values[1]) << 16) + values[0];
  serial = std::to_string(static_cast<int32_t>(word));
  return true;
}

void engineering::RegisterLrgDevice() { instruments::RegisterDeviceClass(device_LRG::kLrgType, &MakeLrgDevice); }
