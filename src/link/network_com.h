#pragma once
// The common base of the network ports that carry bare serial bytes (raw
// UDP, raw TCP, the line adapter's UDP port): no modem lines, no escape
// functions and no line status reach them over the network.

#include <cstdint>

#include "foundation/serial_port.h"

class TNetworkCOM : public COM {
 public:
  // No escape function can be sent: false.
  bool EscapeFunction(uint32_t function) override;
  // No modem line is reported: 0.
  uint32_t GetModemStatus() override;
  // No line status comes: the line errors read as all bits set, the port
  // status is cleared, and the answer is false.
  bool ClearErrors() override;
};
