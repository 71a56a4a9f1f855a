#pragma once
// An SKU-02 heat meter behind a line that echoes, written from the frame
// description: a 34-byte request (0x68, 00 22, 0x68, 00 02, the meter
// number big-endian at 21..24, the command at 29: 32 parameters, 40 clock,
// the check bytes X, (S + 2X) xor 0xFF, S + 2X of the XOR X and sum S of
// bytes 0..29, and 0x16) comes back as it was, then the answer frame: 0x68,
// its length big-endian, 0x68, the data kind (80 or 8) big-endian at
// 13..16, the values, the three check bytes over everything before them
// and 0x16 -- 114 bytes for the parameters (version float at 6, settings
// bytes 17..20, the number at 21, totals as 32-bit big-endian integers at
// 30..54, twelve big-endian floats at 58..102, the status at 106), 42 for
// the clock (year big-endian at 30, month, day, hour, minute, second).
// A request for another number or with wrong checks is echoed only.
//
// Faults (the first `fault_count` answers, all when -1): silent (the echo
// only), late, wrong-checksum, wrong-address (another number in the
// parameters), short (the last byte missing), garbled (another data kind).

#include <array>
#include <cstdint>
#include <vector>

namespace sim {

struct Sku02Meter {
  enum class Fault { kNone, kSilent, kLate, kWrongChecksum, kWrongAddress, kShort, kGarbled };

  uint32_t number = 1;
  float version = 2.5f;
  std::array<uint8_t, 4> settings{3, 1, 2, 4};
  std::array<uint32_t, 7> totals{12345, 678, 9012, 345, 7200, 100000, 25};
  std::array<float, 12> floats{10.5f, 6.25f, 4.25f, 1.5f, 1.25f, 20.0f, 15.5f, 70.25f, 50.0f, 5.0f, 6.0f, 5.5f};
  uint8_t status = 3;
  uint16_t year = 2024;
  std::array<uint8_t, 5> clock{3, 7, 12, 30, 45};  // month, day, hour, minute, second
  Fault fault = Fault::kNone;
  int fault_count = -1;
  int late_ms = 300;
  int requests = 0;

  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk);

 private:
  std::vector<uint8_t> pending_;
};

}  // namespace sim
