/*
 * Implements the LRG-DIN instrument on top of LrgReadHolding, which builds a short-lived Modbus
 * master on the transceiver's connection for each request. RegisterLrgDevice hands the registry a
 * function that creates the device.
 */
#include "engineering/lrg_device.h"

#include <optional>

#include "instruments/device_factory.h"
#include "instruments/device_transceiver.h"
#include "link/serial_modbus.h"

namespace {

constexpr int32_t kLrgAnswerMs = 500;

// The cast gives null for a null transceiver or one of another class; both end as a failed read.
bool LrgReadHolding(device_transceiver* transceiver, int32_t address, uint16_t start, uint16_t count, uint16_t* out) {
  auto* line = dynamic_cast<zvd_transceiver*>(transceiver);
  if (line == nullptr || line->connection == nullptr) return false;
  COM_MODBUS master(static_cast<uint8_t>(address), kLrgAnswerMs, line->connection);
  return master.read_holding_registers(start, count, out);
}

rs_device* MakeLrgDevice() { return new device_LRG(); }

}  // namespace

device_LRG::device_LRG() { type = kLrgType; }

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
  // Register 2 is the high half, and a set top bit makes the text negative: 0xFFFF in both
  // registers reads as -1.
  const uint32_t word = (static_cast<uint32_t>(values[1]) << 16) + values[0];
  serial = std::to_string(static_cast<int32_t>(word));
  return true;
}

void engineering::RegisterLrgDevice() { instruments::RegisterDeviceClass(device_LRG::kLrgType, &MakeLrgDevice); }
