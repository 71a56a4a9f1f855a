#pragma once
// One read of function 1..4 by a libmodbus client (Debian libmodbus), for
// comparing the requests it puts on the line with ours; the answer (if any)
// is thrown away.

#include <modbus/modbus.h>

#include <cstdint>

namespace testsupport {

inline void LibmodbusRead(modbus_t* ctx, int function, int address, int count) {
  uint16_t registers[125];
  uint8_t bits[2000];
  switch (function) {
    case 1: modbus_read_bits(ctx, address, count, bits); break;
    case 2: modbus_read_input_bits(ctx, address, count, bits); break;
    case 3: modbus_read_registers(ctx, address, count, registers); break;
    default: modbus_read_input_registers(ctx, address, count, registers); break;
  }
}

}  // namespace testsupport
