#pragma once
// The fan of the gas flow bench on its serial line: every control byte it
// takes (0 stop, 35..255 run) is answered with three bytes, an unused first
// byte and the rotation period low byte first in units of 16 us (0xFFFF
// while stopped). The period follows the control: 62500 / (control / 35),
// so 35 gives 1 revolution a second and 255 about 7.3. Written from the
// fan's protocol, independent of the program's frame code.
//
// Faults: silent (no answer), late (the answer after `late_ms`), short (the
// first two bytes only), garbled (period 0, which tells no speed). The
// fan's frames carry no checksum and no address, so wrong-checksum and
// wrong-address are refused.

#include <cstdint>
#include <mutex>
#include <vector>

namespace sim {

struct FanDriveSim {
  enum class Fault { kNone, kSilent, kLate, kShort, kGarbled };

  Fault fault = Fault::kNone;
  long fault_count = -1;  // answers left to spoil; -1 for ever
  unsigned late_ms = 0;

  // The answer to the bytes a chunk brings (one answer per control byte).
  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk);
  // The control bytes received so far.
  std::vector<uint8_t> Controls() const;
  static uint16_t PeriodOf(uint8_t control);

 private:
  mutable std::mutex mutex_;
  std::vector<uint8_t> controls_;
};

}  // namespace sim
