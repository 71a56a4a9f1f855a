/*
 * Makes the ТОРВИН-Д sensor usable as a registry instrument: a factory function creates it, and
 * its link test and serial number come from Modbus holding registers. Both reads pass through one
 * helper that builds a short-lived Modbus master on the transceiver's connection.
 */
#include "gas/torvin_device.h"

#include <array>
#include <optional>

#include "gas/torvin_registers.h"
#include "instruments/device_factory.h"
#include "instruments/device_transceiver.h"
#include "link/serial_modbus.h"

namespace {

constexpr int32_t kTorvinAnswerMs = 500;

// `count` registers from `first` of the sensor at `address`.
bool ReadTorvinRegisters(device_transceiver* transceiver, int32_t address, uint16_t first, uint16_t count,
                         uint16_t* words) {
  auto* line = dynamic_cast<zvd_transceiver*>(transceiver);
  // The cast gives null for a null transceiver or one of another kind; both count as a failed
  // read, as does a missing connection.
  if (line == nullptr || line->connection == nullptr) return false;
  COM_MODBUS master(static_cast<uint8_t>(address & 0xFF), kTorvinAnswerMs, line->connection);
  return master.read_holding_registers(first, count, words);
}

rs_device* MakeTorvinDDevice() { return new device_TORVIND(); }

}  // namespace

device_TORVIND::device_TORVIND() { type = kTorvinDType; }

// The argument is ignored, so a larger or negative step also moves one address up.
void device_TORVIND::step_addr(int) { set_addr(std::to_string(address_ + 1)); }

int32_t device_TORVIND::test_link(device_transceiver* transceiver, std::string* text) {
  uint16_t word = 0;
  if (ReadTorvinRegisters(transceiver, address_, gas::kTorvinRegAddress, 1, &word)) return kStatusAnswered;
  if (text) *text = "Не удалось прочитать регистры по протоколу MODBUS";
  return kStatusNoAnswer;
}

bool device_TORVIND::read_serial(device_transceiver* transceiver, std::string*) {
  std::array<uint16_t, 2> words{};
  if (!ReadTorvinRegisters(transceiver, address_, gas::kTorvinRegSerialLow, 2, words.data())) return false;
  // Low word and low byte go first: words 0x5678 and 0x1234 become bytes 78 56 34 12 and the text
  // "12345678".
  serial = gas::NibblesToHexText(gas::UnpackNibbles({static_cast<uint8_t>(words[0] & 0xFF),
                                                     static_cast<uint8_t>(words[0] >> 8),
                                                     static_cast<uint8_t>(words[1] & 0xFF),
                                                     static_cast<uint8_t>(words[1] >> 8)}));
  return true;
}

void gas::RegisterTorvinDDevice() {
  instruments::RegisterDeviceClass(device_TORVIND::kTorvinDType, &MakeTorvinDDevice);
}
