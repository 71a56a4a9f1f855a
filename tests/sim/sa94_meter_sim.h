#pragma once
// An SA-94/2M heat meter on its byte protocol: asleep until it hears its
// six-digit number N as 0xC0 | N >> 14, (N >> 7) & 0x7F, N & 0x7F, which it
// acknowledges with one byte; awake it answers each parameter byte 0x80 +
// i with four bytes (a Microsoft Binary Format single, exponent byte
// first; the clock and the date as three BCD bytes after a zero byte), and
// 0xFF puts it to sleep again. Written from the meter's protocol,
// independent of the program's frame code.
//
// Faults: silent (nothing answered), late (each answer after late_ms),
// short (parameter answers of three bytes), garbled (the wake-up
// acknowledged with two bytes).

#include <array>
#include <cstdint>
#include <vector>

namespace sim {

struct Sa94Meter {
  enum class Fault { kNone, kSilent, kLate, kShort, kGarbled };

  uint32_t number = 123456;
  // Parameter values by code 0x80 + i (the clock and date codes excluded).
  std::array<float, 16> values{};
  // BCD hh mm ss and dd MM yy.
  std::array<uint8_t, 3> clock{0x12, 0x34, 0x56};
  std::array<uint8_t, 3> date{0x05, 0x03, 0x24};
  Fault fault = Fault::kNone;
  int late_ms = 300;

  bool awake = false;
  // Every byte heard while awake, and the wake-ups heard for this meter.
  std::vector<uint8_t> heard;
  int wake_ups = 0;

  Sa94Meter();
  // Takes what arrived and returns the answer bytes.
  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk);
  // A float in the meter's four bytes.
  static std::array<uint8_t, 4> Encode(float value);

 private:
  std::vector<uint8_t> pending_;
};

}  // namespace sim
