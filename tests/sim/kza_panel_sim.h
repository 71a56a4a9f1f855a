#pragma once
// The КЗА remote control panel on its serial link, written from the panel's
// protocol. Requests carry no sum; a parameter byte is sent twice:
//   27h         status, sum                 (bit 4 gas, bit 5 blocking,
//                                             bit 0 signals changed, bit 3 channels changed)
//   14h         older status: 6 bytes (1: 255 gas, 2: 255 blocking), sum
//   12h         32 bytes of signal bits (1 off, 0 on), sum
//   25h         reading number, counting minutes (low, high), sum
//   24h n n     run minutes (low, high), counter (low, high), sum
//   50h         8 bytes of control channel bits, sum
//   4Bh         8 bytes of physical button bits, sum
//   51h b b     switches channel b & 7Fh on (b & 80h) or off; answers 06h
// The sum is the 8-bit sum of the answer's bytes before it.
// Faults: silent, late (late_ms), wrong-checksum (the sum one off), short
// (the last byte lost), garbled (every byte inverted, the sum too);
// `fault_command` limits a fault to one command (0: all).

#include <array>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace sim {

class KzaPanelSim {
 public:
  enum class Fault { kNone, kSilent, kLate, kWrongChecksum, kShort, kGarbled };

  KzaPanelSim();
  std::vector<uint8_t> Feed(std::span<const uint8_t> bytes);

  std::mutex mutex;
  uint8_t status = 0x00;
  std::array<uint8_t, 6> old_status{};
  std::array<uint8_t, 32> signal_bits{};
  std::array<uint8_t, 8> controls{};
  std::array<uint8_t, 8> buttons{};
  uint8_t reading = 3;
  uint16_t count_minutes = 1440;
  std::array<uint16_t, 256> run_minutes{};
  std::array<uint16_t, 256> counters{};
  uint8_t switch_answer = 0x06;
  Fault fault = Fault::kNone;
  int fault_count = -1;
  uint8_t fault_command = 0;
  int late_ms = 1500;
  std::vector<std::vector<uint8_t>> requests;

 private:
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& request);
  std::vector<uint8_t> pending_;
};

}  // namespace sim
