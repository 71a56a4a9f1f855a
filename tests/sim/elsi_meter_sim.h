#pragma once
// An ELSI-T-2000 heat meter, written from the block description: it sends
// its 90-byte block on its own (nothing is asked of it): 'Y', the version,
// the 24-bit serial number and 16-bit fault code high byte first, the state,
// nine 3-byte floats (sign bit, exponent + 64, 16-bit fraction: value =
// fraction / 65536 x 2^(exponent - 1)), six totals as 4 BCD bytes of the
// integer part and a float of the fraction, the operating and failure times
// in tenths of an hour as 3 BCD bytes, the clock as six BCD bytes (second
// first) and the CRC-8 (Dallas/Maxim, reflected 0x8C, from 0) of bytes
// 0..88. Talk() writes bytes at the pace of 1200 Bd.
//
// Faults (the first `fault_count` blocks, all when -1): silent (no block),
// late (the block after `late_ms`), wrong-checksum (the CRC byte changed),
// wrong-address (another start letter), short (the last byte missing),
// garbled (a value byte changed after the CRC was made).

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace sim {

struct ElsiMeter {
  enum class Fault { kNone, kSilent, kLate, kWrongChecksum, kWrongAddress, kShort, kGarbled };

  uint8_t version = 0x23;
  uint32_t serial = 0x12AB34;
  uint8_t state = 1;
  uint16_t fault_code = 258;
  // Forward, return and cold temperatures; forward and return volume,
  // mass and heat flows per second.
  std::array<double, 9> floats{70.5, 50.25, 5.0, 0.01, 0.0075, 0.5, 0.25, 0.001, 0.0005};
  std::array<uint32_t, 6> total_units{123, 45, 6789, 10, 20, 30};
  std::array<double, 6> total_fractions{0.5, 0.25, 0.75, 0.125, 0.0, 0.5};
  uint32_t operating = 123456;  // tenths of an hour
  uint32_t failure = 12345;
  std::array<uint8_t, 6> clock{45, 30, 12, 7, 3, 24};  // second, minute, hour, day, month, year
  Fault fault = Fault::kNone;
  int fault_count = -1;
  int late_ms = 300;

  // The block with the fault of the moment applied (empty when silent).
  std::vector<uint8_t> Block();
  // Writes the bytes in pieces of 12 every 100 ms (1200 Bd, 10 bits a
  // byte); false when a write failed.
  static bool Talk(const std::vector<uint8_t>& bytes, const std::function<bool(const std::vector<uint8_t>&)>& write);
};

// The CRC-8 of the meter: reflected polynomial 0x8C, start 0, bit by bit.
uint8_t ElsiSimCrc8(const uint8_t* bytes, size_t count);

}  // namespace sim
