#include "lighting/ahp_device.h"

#include <algorithm>
#include <cstdio>

#include "devkit/mbap_transact.h"
#include "devkit/stored_timeout.h"
#include "foundation/fast_ini_file.h"
#include "foundation/typed_number.h"
#include "instruments/device_factory.h"
#include "instruments/device_transceiver.h"
#include "modbus/modbus_tcp_frames.h"

namespace {

constexpr int32_t kHighestAddress = 247;

bool Read(device_transceiver* transceiver, int32_t address, uint16_t start, uint16_t count, uint8_t* answer,
          std::string* text) {
  auto* line = dynamic_cast<zvd_transceiver*>(transceiver);
  if (!line || !line->connection) {
    *text = "Не удалось послать запрос...";
    return false;
  }
  if (!devkit::OpenConverterPort(*line->connection)) {
    *text = "Не удалось послать запрос...";
    return false;
  }
  uint8_t request[12];
  BuildModbusTcpRequest(request, 3, start, count);
  request[6] = static_cast<uint8_t>(address);
  const size_t expected = 9u + 2u * count;
  const devkit::MbapResult result = devkit::MbapTransact(*line->connection, request, std::span<uint8_t>(answer, expected),
                                                         expected, lighting::AhpInstrumentTimeout());
  *text = devkit::MbapFaultText(result, expected);
  return result.ok();
}

rs_device* MakeAhpDevice() { return new device_AHP_TCP(); }

}  // namespace

int32_t lighting::AhpInstrumentTimeout() {
  if (!ParamsIni) return 200;
  return devkit::ReadStoredTimeout(*ParamsIni, "FormAhp", "TimeOut", 200, devkit::TimeoutRange{50});
}

device_AHP_TCP::device_AHP_TCP() { type = kAhpType; }

void device_AHP_TCP::set_addr(const std::string& text) {
  device::set_addr(text);
  if (text.empty()) return;
  const bool digits = std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  const std::optional<int64_t> value = digits ? foundation::ReadFieldInteger(text, 0, kHighestAddress) : std::nullopt;
  if (value) {
    address_ = static_cast<int32_t>(*value);
    return;
  }
  addr_.valid = false;
  addr_.error += "Адрес должен быть числом от 0 до 247\r\n";
}

void device_AHP_TCP::addr_range(std::string* first, std::string* last) const {
  if (first) *first = "0";
  if (last) *last = std::to_string(kHighestAddress);
}

void device_AHP_TCP::step_addr(int n) { set_addr(std::to_string(address_ + n)); }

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
  std::snprintf(digits, sizeof digits, "%04d%04d%04d", (answer[9] << 8) | answer[10], (answer[11] << 8) | answer[12],
                (answer[13] << 8) | answer[14]);
  serial = digits;
  if (text) text->clear();
  return true;
}

void lighting::RegisterAhpDevice() { instruments::RegisterDeviceClass(device_AHP_TCP::kAhpType, &MakeAhpDevice); }
