/*
 * Makes the lighting cabinet usable as a registered instrument with a link test and a serial
 * number read. Both build on Read, which opens the converter port and carries one function 3
 * request, and both then check the Modbus content themselves. The time-out is looked up for each
 * request, so a changed setting takes effect without a new device object.
 */
#include "lighting/ahp_device.h"

#include <algorithm>
#include <cstdio>

#include "devkit/mbap_transact.h"
#include "devkit/port_texts.h"
#include "devkit/stored_timeout.h"
#include "foundation/fast_ini_file.h"
#include "instruments/device_factory.h"
#include "instruments/device_transceiver.h"
#include "modbus/modbus_tcp_frames.h"

namespace {


// The answer buffer must hold 9 + 2 * count bytes, since the span is formed from that length: 11
// for one register, 15 for three. text must not be null.
bool Read(device_transceiver* transceiver, int32_t address, uint16_t start, uint16_t count, uint8_t* answer,
          std::string* text) {
  auto* line = dynamic_cast<zvd_transceiver*>(transceiver);
  if (!line || !line->connection) {
    *text = "Не удалось послать запрос...";
    return false;
  }
  if (!devkit::OpenConverterPort(*line->connection)) {
    *text = devkit::NamingPort("Не удалось послать запрос...", line->connection);
    return false;
  }
  uint8_t request[12];
  BuildModbusTcpRequest(request, 3, start, count);
  request[6] = static_cast<uint8_t>(address);
  const size_t expected = 9u + 2u * count;
  const devkit::MbapResult result = devkit::MbapTransact(*line->connection, request, std::span<uint8_t>(answer, expected),
                                                         expected, lighting::AhpInstrumentTimeout());
  *text = devkit::MbapFaultText(result, expected, line->connection);
  return result.ok();
}

rs_device* MakeAhpDevice() { return new device_AHP_TCP(); }

}  // namespace

int32_t lighting::AhpWindowTimeout() {
  // Without the settings file object the default applies.
  if (!ParamsIni) return 200;
  return devkit::ReadStoredTimeout(*ParamsIni, "FormAhp", "TimeOut", 200,
                                   devkit::TimeoutRange{kAhpTimeOutMinMs, kAhpTimeOutMaxMs});
}

// A window time-out of 5 becomes 50 here, while 200 stays 200.
int32_t lighting::AhpInstrumentTimeout() { return std::max<int32_t>(AhpWindowTimeout(), kAhpInstrumentTimeOutMinMs); }

device_AHP_TCP::device_AHP_TCP() { type = kAhpType; }

// Any checked answer counts as a live link; the register's value is not looked at. text is left
// alone on success.
int32_t device_AHP_TCP::test_link(device_transceiver* transceiver, std::string* text) {
  uint8_t answer[11] = {};
  std::string message;
  if (!Read(transceiver, address_, 1, 1, answer, &message)) {
    if (text) *text = message;
    return kStatusNoAnswer;
  }
  if (!CheckModbusTcpAnswer(answer, 3)) {
    if (text) *text = "Ошибка в данных MODBUS ответа...";
    return kStatusNoAnswer;
  }
  return kStatusAnswered;
}

// serial changes only after a checked answer. Unlike test_link, it replaces the message from Read
// with a fixed text.
bool device_AHP_TCP::read_serial(device_transceiver* transceiver, std::string* text) {
  uint8_t answer[15] = {};
  std::string message;
  if (!Read(transceiver, address_, 8, 3, answer, &message)) {
    if (text) *text = "Нет ответа...";
    return false;
  }
  if (!CheckModbusTcpAnswer(answer, 3)) {
    if (text) *text = "Ошибка в данных MODBUS ответа...";
    return false;
  }
  char digits[32];
  // Padding keeps the leading zeros of each group, as in kind 4 of the cabinet table.
  std::snprintf(digits, sizeof digits, "%04d%04d%04d", (answer[9] << 8) | answer[10], (answer[11] << 8) | answer[12],
                (answer[13] << 8) | answer[14]);
  serial = digits;
  if (text) text->clear();
  return true;
}

void lighting::RegisterAhpDevice() { instruments::RegisterDeviceClass(device_AHP_TCP::kAhpType, &MakeAhpDevice); }
