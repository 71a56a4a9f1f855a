#pragma once
// Radio gas meters standing on a ramp of the KAPRIUM calibration stand,
// sending their 26-byte 'g' packets while gas flows through the ramp: each
// meter has its own impulse clock (1/64 s) and counter, and counts the gas
// with its own error against the stand's reference (the flow at normal
// conditions, 20 °C). While gas flows every meter sends a packet each 16 s
// radio period; the clocks and counters go on from phase to phase. The stored corrections travel in bytes 21 (Qmin),
// 22 (0.2 Qmax) and 23 (Qmax); the impulse count (bytes 18, 19) rises by
// two impulses a period, so its phase bit stays 0.
//
// Fault: a silent meter (`SetSilent`) goes on counting the gas but sends
// nothing, as a meter whose radio stopped does.
//
// The generator is driven by the test: it sends a period's packets when the
// program is in a measuring phase and has taken the last ones, so the test
// waits for the program, not for time (and no packet is lost in its queue).

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace sim {

using GasPacketBytes = std::array<uint8_t, 26>;

class KapriumMeterPackets {
 public:
  struct Meter {
    uint32_t serial = 0;          // year << 16 | number
    double error_percent = 0;     // how much more than the reference it counts
    std::array<uint8_t, 3> corrections{};  // Qmin, 0.2 Qmax, Qmax bytes
    bool silent = false;                   // counts, but sends nothing
  };
  // `send` takes every packet made (the test hands it to the program).
  KapriumMeterPackets(std::vector<Meter> meters, std::function<void(const GasPacketBytes&)> send);

  static constexpr int kPeriodSeconds = 16;
  // One radio period of `flow_m3h` through a ramp at `ramp_celsius`: every
  // meter's clock and counter go on, and each sends its packet.
  void Period(double flow_m3h, double ramp_celsius);
  // The packet meter n sends now.
  GasPacketBytes Packet(size_t n) const;
  // Litres of gas at normal conditions that passed the ramp in a phase.
  static double ReferenceLitres(double flow_m3h, int seconds, double ramp_celsius);
  size_t Count() const { return meters_.size(); }
  // Meter n sends no packets from now on (or again, with false).
  void SetSilent(size_t n, bool silent) { meters_.at(n).silent = silent; }

 private:
  struct Counter {
    uint16_t stamp = 64;
    double litres = 100.0;
    uint16_t impulses = 0;
  };
  std::vector<Meter> meters_;
  std::vector<Counter> counters_;
  std::function<void(const GasPacketBytes&)> send_;
};

}  // namespace sim
