/*
 * Reads the TNZ controller's address and serial registers over Modbus. Both methods go through
 * ReadHolding, which needs a zvd_transceiver with a connection and builds a COM_MODBUS master for
 * each read, so no master is kept between calls.
 */
#include "engineering/tnz_device.h"


#include "instruments/device_factory.h"
#include "instruments/device_transceiver.h"
#include "link/serial_modbus.h"

namespace {

constexpr uint16_t kAddressRegister = 8192;
constexpr uint16_t kSerialRegister = 8196;  // 8196 and 8197
constexpr int32_t kAnswerMs = 500;

// Modbus reads of the controller over the transceiver's connection; false
// when the transceiver has none (an Ethernet peer).
bool ReadHolding(device_transceiver* transceiver, int32_t address, uint16_t start, uint16_t count, uint16_t* out) {
  // The cast also yields null for a null transceiver, so that case returns false too.
  auto* line = dynamic_cast<zvd_transceiver*>(transceiver);
  if (line == nullptr || line->connection == nullptr) return false;
  COM_MODBUS master(static_cast<uint8_t>(address), kAnswerMs, line->connection);
  return master.read_holding_registers(start, count, out);
}

rs_device* MakeTnzDevice() { return new device_TNZ(); }

}  // namespace

device_TNZ::device_TNZ() { type = kTnzType; }

int32_t device_TNZ::test_link(device_transceiver* transceiver, std::string* text) {
  uint16_t value = 0;
  // Only the success of the read counts; the value is not compared with address_.
  if (ReadHolding(transceiver, address_, kAddressRegister, 1, &value)) return kStatusAnswered;
  if (text) *text = "Не удалось прочитать регистры по протоколу MODBUS";
  return kStatusNoAnswer;
}

bool device_TNZ::read_serial(device_transceiver* transceiver, std::string* text) {
  uint16_t values[2] = {};
  if (!ReadHolding(transceiver, address_, kSerialRegister, 2, values)) {
    if (text) *text = "Не удалось прочитать регистры по протоколу MODBUS";
    return false;
  }
  // The higher register comes first: 8196 holding 1234 and 8197 holding 5 give "5-1234". A failed
  // read leaves serial as it was.
  serial = std::to_string(values[1]) + "-" + std::to_string(values[0]);
  return true;
}

void engineering::RegisterTnzDevice() { instruments::RegisterDeviceClass(device_TNZ::kTnzType, &MakeTnzDevice); }
