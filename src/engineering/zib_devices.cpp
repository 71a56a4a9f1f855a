/*
 * Tests the link and reads the serial number of heating-controller instruments, branching on tcp()
 * in both jobs. The TCP branch sends a Modbus TCP frame through TcpRead, which opens the port and
 * waits for the stored time-out; the RTU branch hands the connection to a COM_MODBUS master with a
 * fixed wait. Both branches start from the connection LineOf takes out of the transceiver, and
 * both report failure through the return value and an optional text.
 */
#include "engineering/zib_devices.h"


#include "devkit/mbap_transact.h"
#include "devkit/port_texts.h"
#include "devkit/stored_timeout.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "instruments/device_factory.h"
#include "instruments/device_transceiver.h"
#include "link/serial_modbus.h"
#include "modbus/modbus_tcp_frames.h"

namespace engineering {
namespace {

constexpr int32_t kRtuAnswerMs = 500;
constexpr uint16_t kSerialRegister = 1025;

// Null for a null transceiver as well as for one that is not a zvd_transceiver, so callers test
// the result before using it.
TZVDConnection* LineOf(device_transceiver* transceiver) {
  auto* line = dynamic_cast<zvd_transceiver*>(transceiver);
  return line ? line->connection : nullptr;
}

// One function-3 read over Modbus TCP frames; the answer of 9 + 2n bytes.
bool TcpRead(device_transceiver* transceiver, int32_t address, uint16_t start, uint16_t count, uint8_t* answer,
             std::string* text) {
  TZVDConnection* connection = LineOf(transceiver);
  if (!connection) {
    *text = "Не удалось послать запрос...";
    return false;
  }
  if (!devkit::OpenConverterPort(*connection)) {
    *text = devkit::NamingPort("Не удалось послать запрос...", connection);
    return false;
  }
  uint8_t request[12];
  BuildModbusTcpRequest(request, 3, start, count);
  // Byte 6 of the frame is the unit identifier. It is set after the builder has filled the
  // request, so that the builder cannot overwrite it.
  request[6] = static_cast<uint8_t>(address);
  // Seven header bytes, the function and the byte count, then two bytes a register: 11 for one
  // register and 13 for two, the sizes of the callers' arrays.
  const size_t expected = 9u + 2u * count;
  const devkit::MbapResult result = devkit::MbapTransact(*connection, request, std::span<uint8_t>(answer, expected),
                                                         expected, ZibInstrumentTimeout());
  *text = devkit::MbapFaultText(result, expected, connection);
  return result.ok();
}

// Gives the registry one plain function per class; the object comes from new, so whoever calls the
// function owns it.
template <class Device>
rs_device* Make() {
  return new Device();
}

}  // namespace

// Asked anew for each TCP exchange; with no settings loaded the wait is 300 ms.
int32_t ZibInstrumentTimeout() {
  if (!ParamsIni) return 300;
  return devkit::ReadStoredTimeout(*ParamsIni, "FormZib500", "TimeOut", 300,
                                   devkit::TimeoutRange{kZibMinTimeoutMs, kZibMaxTimeoutMs});
}

ZibDevice::ZibDevice(uint32_t device_type) { type = device_type; }

void ZibDevice::configure() {
  if (tcp())
    show_window();
  else
    rs_device::configure();
}

int32_t ZibDevice::test_link(device_transceiver* transceiver, std::string* text) {
  std::string message;
  if (tcp()) {
    uint8_t answer[11] = {};
    if (!TcpRead(transceiver, address_, 0, 1, answer, &message)) {
      if (text) *text = message;
      return kStatusNoAnswer;
    }
    if (!CheckModbusTcpAnswer(answer, 3)) {
      if (text) *text = "Ошибка в данных MODBUS ответа...";
      return kStatusNoAnswer;
    }
    return kStatusAnswered;
  }
  TZVDConnection* connection = LineOf(transceiver);
  uint16_t value = 0;
  if (connection) {
    COM_MODBUS master(static_cast<uint8_t>(address_), kRtuAnswerMs, connection);
    if (master.read_holding_registers(0, 1, &value)) return kStatusAnswered;
  }
  if (text) *text = "Не удалось прочитать регистры по протоколу MODBUS";
  return kStatusNoAnswer;
}

bool ZibDevice::read_serial(device_transceiver* transceiver, std::string* text) {
  std::string message;
  if (tcp()) {
    uint8_t answer[13] = {};
    if (!TcpRead(transceiver, address_, kSerialRegister, 2, answer, &message)) {
      if (text) *text = "Нет ответа...";
      return false;
    }
    if (!CheckModbusTcpAnswer(answer, 3)) {
      if (text) *text = "Ошибка в данных MODBUS ответа...";
      return false;
    }
    // The register data begin at byte 9. Bytes 5, 7, 0x34, 0x12 give "5-7-4660", as 0x34 + 256 x
    // 0x12 = 4660.
    serial = std::to_string(answer[9]) + "-" + std::to_string(answer[10]) + "-" +
             std::to_string(answer[11] + 256 * answer[12]);
    if (text) text->clear();
    return true;
  }
  TZVDConnection* connection = LineOf(transceiver);
  uint16_t values[2] = {};
  bool ok = false;
  if (connection) {
    COM_MODBUS master(static_cast<uint8_t>(address_), kRtuAnswerMs, connection);
    ok = master.read_holding_registers(kSerialRegister, 2, values);
  }
  // A failed read returns before serial is assigned, so the number read earlier stays.
  if (!ok) {
    if (text) *text = "Не удалось прочитать S/N";
    return false;
  }
  serial = std::to_string(values[0] & 0xFF) + "-" + std::to_string(values[0] >> 8) + "-" + std::to_string(values[1]);
  if (text) text->clear();
  return true;
}

void RegisterZibDevices() {
  instruments::RegisterDeviceClass(ZibDevice::kZib500Tcp, &Make<device_ZIB500TCP>);
  instruments::RegisterDeviceClass(ZibDevice::kZib500, &Make<device_ZIB500>);
  instruments::RegisterDeviceClass(ZibDevice::kZibXxxTcp, &Make<device_ZIBXXXTCP>);
  instruments::RegisterDeviceClass(ZibDevice::kZibXxx, &Make<device_ZIBXXX>);
}

}  // namespace engineering
