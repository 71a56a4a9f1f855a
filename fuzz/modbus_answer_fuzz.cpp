// Arbitrary Modbus answers through the RTU master: the first input byte picks
// the request, the rest is what the slave sends back after the request. No
// input may crash the master, write outside a buffer or hang it; every run
// ends with an error code of the master's table. The device identification
// parser also gets the input as an answer of its own.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "answering_port.h"
#include "link/raw_serial_connection.h"
#include "link/serial_modbus.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t op = data[0] % 10;
  std::vector<uint8_t> answer(data + 1, data + size);
  if (op >= 8 && answer.size() < 300) {
    // The variable transaction gives a slow line 100 ms: fill the line so
    // that the wait ends at once (short answers are left to the tests).
    answer.resize(300, op == 8 ? 0x00 : 0xFF);
  }

  TRawRS232Connection connection(0, std::make_unique<fuzzport::AnsweringCom>(answer));
  if (!connection.AdapterOpen(1, 7, 0, 0, 0)) return 0;
  COM_MODBUS mb(1, 1, &connection);

  uint16_t words[COM_MODBUS::kMaxReadRegisters] = {};
  uint8_t bits[COM_MODBUS::kMaxReadBits] = {};
  const uint16_t values[4] = {1, 2, 3, 4};
  const uint16_t count = size > 1 ? data[1] : 1;
  bool ok = false;
  switch (op) {
    case 0: ok = mb.read_coils(0, static_cast<uint16_t>(count * 8), bits); break;
    case 1: ok = mb.read_discrete_inputs(0, count, bits); break;
    case 2: ok = mb.read_holding_registers(0, count, words); break;
    case 3: ok = mb.read_input_registers(0, count, words); break;
    case 4: ok = mb.write_single_coil(1, true); break;
    case 5: ok = mb.write_single_register(1, 2); break;
    case 6: ok = mb.write_multulze_registers(0, 4, values); break;
    case 7: ok = mb.read_file_record(1, 2, count, words); break;
    case 8:
    case 9: {
      const int32_t length = mb.read_device_id_object(1, 0);
      Check(length >= 0 && length <= COM_MODBUS::kMaxVariableAnswer);
      ok = length > 0;
      std::string text, vendor, product, version;
      ParseModbusDeviceId(&text, mb.answer, length, &vendor, &product, &version);
      Check(vendor.size() <= 63 && product.size() <= 63 && version.size() <= 63);
      break;
    }
  }
  Check(mb.error_code >= 0 && mb.error_code <= 7);
  Check(ok == (mb.error_code == 0));
  (void)mb.get_error_text();

  // The parser on its own, with the input taken as a whole answer.
  std::string text, vendor, product, version;
  ParseModbusDeviceId(&text, data, static_cast<int32_t>(size), &vendor, &product, &version);
  Check(vendor.size() <= 63 && product.size() <= 63 && version.size() <= 63);
  return 0;
}
