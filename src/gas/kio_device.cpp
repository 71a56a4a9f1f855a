/*
 * Makes a ГДУ-31 module usable as a type 31 instrument: RegisterGdu31Device ties the type number
 * to the factory, and both the link test and the serial read go through one helper that fetches
 * four registers over Modbus and verifies their check word. The serial text is replaced only when
 * that helper succeeds, so a failed read leaves the previous one in place.
 */
#include "gas/kio_device.h"

#include <array>
#include <optional>

#include "gas/kio_registers.h"
#include "instruments/device_factory.h"
#include "instruments/device_transceiver.h"
#include "link/serial_modbus.h"

namespace {

constexpr int32_t kAnswerMs = 500;
constexpr const char* kReadFailed = "Не удалось прочитать регистры по протоколу MODBUS";
constexpr const char* kCheckFailed = "Ошибка CRC в полученном ответе";

// Registers 77..80 and the text of what went wrong.
bool ReadSerialRegisters(device_transceiver* transceiver, int32_t address, std::array<uint16_t, 4>& words,
                         std::string* error) {
  auto* line = dynamic_cast<zvd_transceiver*>(transceiver);
  COM_MODBUS master(static_cast<uint8_t>(address), kAnswerMs,
                    line != nullptr ? line->connection : nullptr);
  // The null tests come first so that the read runs only on a real connection; a transceiver of
  // another class ends here with the same text as a failed read.
  if (line == nullptr || line->connection == nullptr ||
      !master.read_holding_registers(gas::kKioRegSerial, 4, words.data())) {
    *error = kReadFailed;
    return false;
  }
  if (!gas::KioSerialCheckOk(words)) {
    *error = kCheckFailed;
    return false;
  }
  return true;
}

rs_device* MakeGdu31Device() { return new device_GDU31(); }

}  // namespace

device_GDU31::device_GDU31() { type = kGdu31Type; }

int32_t device_GDU31::test_link(device_transceiver* transceiver, std::string* text) {
  std::array<uint16_t, 4> words{};
  std::string error;
  if (ReadSerialRegisters(transceiver, address_, words, &error)) return kStatusAnswered;
  if (text) *text = error;
  return kStatusNoAnswer;
}

bool device_GDU31::read_serial(device_transceiver* transceiver, std::string* text) {
  std::array<uint16_t, 4> words{};
  std::string error;
  if (!ReadSerialRegisters(transceiver, address_, words, &error)) {
    if (text) *text = error;
    return false;
  }
  // Low byte first, as in KioSerialOf: words 0x5678 and 0x1234 give the bytes 78 56 34 12 and the
  // text "12-345678". This local hides the member, hence the this-> below.
  gas::KioSerial serial{};
  for (size_t k = 0; k < 4; ++k) {
    serial[2 * k] = static_cast<uint8_t>(words[k] & 0xFF);
    serial[2 * k + 1] = static_cast<uint8_t>(words[k] >> 8);
  }
  this->serial = gas::KioSerialText(serial);
  return true;
}

void gas::RegisterGdu31Device() { instruments::RegisterDeviceClass(device_GDU31::kGdu31Type, &MakeGdu31Device); }
