/*
 * Plays the meter's side of the line byte by byte, so a chunk may hold part of a command or
 * several. While asleep, Take collects bytes in pending_ until three of them spell the meter's
 * number; while awake, it answers parameter codes from the clock, the date or, through Encode, the
 * values. The state lasts from one call to the next.
 */
#include "sim/sa94_meter_sim.h"

#include <unistd.h>

#include <cstring>

namespace sim {

Sa94Meter::Sa94Meter() {
  values[0x0] = 0.01f;     // flow, t/s
  values[0x1] = 0.0095f;
  values[0x2] = 70.5f;     // temperatures
  values[0x3] = 45.25f;
  values[0x4] = 5.0f;
  values[0x5] = 25.25f;
  values[0x6] = 123.4567f;  // power
  values[0x7] = 4567.125f;  // heat
  values[0x8] = 1000.5f;    // masses
  values[0x9] = 990.25f;
  values[0xC] = 86400.5f;   // running time
  values[0xE] = 0.6f;       // pressures
  values[0xF] = -0.25f;
}

std::array<uint8_t, 4> Sa94Meter::Encode(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const uint32_t exponent = (bits >> 23) & 0xFF;
  // Zero and subnormal numbers become four zero bytes. Otherwise 5.0f, 0x40A00000 with exponent
  // 129, gives 83 20 00 00.
  if (exponent == 0) return {0, 0, 0, 0};
  // The meter's exponent is biased by 129, IEEE's by 127.
  return {static_cast<uint8_t>(exponent + 2), static_cast<uint8_t>(((bits >> 24) & 0x80) | ((bits >> 16) & 0x7F)),
          static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)};
}

std::vector<uint8_t> Sa94Meter::Take(const std::vector<uint8_t>& chunk) {
  std::vector<uint8_t> out;
  for (const uint8_t byte : chunk) {
    if (awake) {
      heard.push_back(byte);
      if (byte == 0xFF) {
        awake = false;
        continue;
      }
      if (byte < 0x80 || byte > 0x8F) continue;
      const int i = byte - 0x80;
      std::array<uint8_t, 4> answer{};
      if (i == 0xA) {
        answer = {0, clock[0], clock[1], clock[2]};
      } else if (i == 0xB) {
        answer = {0, date[0], date[1], date[2]};
      } else {
        answer = Encode(values[static_cast<size_t>(i)]);
      }
      out.insert(out.end(), answer.begin(), fault == Fault::kShort ? answer.begin() + 3 : answer.end());
      continue;
    }
    // Asleep: a wake-up is a byte with its two top bits set and two 7-bit
    // bytes.
    if ((byte & 0xC0) == 0xC0) pending_.clear();
    pending_.push_back(byte);
    if (pending_.size() == 3 && (pending_[0] & 0xC0) == 0xC0) {
      // Number 123456 arrives as C7 44 40: 7 * 16384 + 68 * 128 + 64.
      const uint32_t n = (static_cast<uint32_t>(pending_[0] & 0x3F) << 14) |
                         (static_cast<uint32_t>(pending_[1] & 0x7F) << 7) | (pending_[2] & 0x7F);
      pending_.clear();
      if (n == number) {
        ++wake_ups;
        awake = true;
        out.push_back(0x55);
        if (fault == Fault::kGarbled) out.push_back(0x55);
      }
    }
    if (pending_.size() >= 3) pending_.clear();
  }
  // Silence is applied last, so the meter still wakes, sleeps and records what it heard.
  if (fault == Fault::kSilent) return {};
  if (fault == Fault::kLate && !out.empty()) ::usleep(static_cast<useconds_t>(late_ms) * 1000);
  return out;
}

}  // namespace sim
