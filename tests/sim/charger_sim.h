#pragma once
// The two-channel radio-card charger on its serial line (115200 8N2),
// written from its requests: 0x01 and a code 1..7 (1 and 2 a frequency
// sweep of that channel: 394 bytes from 0x01, channel, 65 points of a
// current code, a 32-bit frequency and a spare byte (the last point's the
// x position of the maximum); 3..7 the state, 4..7 first switching a
// channel off or on: 33 bytes from 0x01, 0x03), and 0x01 0xFE with a new
// identifier (number low, high, year, 0), answered 0x01 0xFE.
// Faults: silent, late (late_ms), short (the first half), garbled (the
// header's kind byte names the other answer), wrong-address (a sweep names
// the other channel).

#include <array>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace sim {

class ChargerSim {
 public:
  enum class Fault { kNone, kSilent, kLate, kShort, kGarbled, kWrongAddress };

  ChargerSim();
  std::vector<uint8_t> Feed(std::span<const uint8_t> bytes);

  std::mutex mutex;
  // Record bytes 2..31 of the state answer.
  std::array<uint8_t, 30> record{};
  uint16_t number = 0;
  uint8_t year = 0;
  Fault fault = Fault::kNone;
  int fault_count = -1;
  int late_ms = 2500;
  std::vector<std::vector<uint8_t>> requests;

 private:
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& request);
  std::vector<uint8_t> pending_;
};

// The sweep answer of a channel: point i at 120000 + 100 i Hz with current
// code 4 i (the maximum at point 40).
std::vector<uint8_t> ChargerSweepAnswer(uint8_t channel);

}  // namespace sim
