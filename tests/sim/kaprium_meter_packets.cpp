/*
 * Makes the packets of a group of gas meters from counters that run on between calls. Period
 * advances each meter's clock, impulses and litres, then has Packet encode the new state and
 * passes the bytes to the callback, in the caller's thread.
 */
#include "sim/kaprium_meter_packets.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sim {

// The counters are sized from the member, as the parameter has been moved from; this relies on
// meters_ being declared first.
KapriumMeterPackets::KapriumMeterPackets(std::vector<Meter> meters, std::function<void(const GasPacketBytes&)> send)
    : meters_(std::move(meters)), counters_(meters_.size()), send_(std::move(send)) {}

// Scales the gas to 20 °C: 1 m3/h for 16 s is 4.44 l at that temperature, and less from a warmer
// ramp.
double KapriumMeterPackets::ReferenceLitres(double flow_m3h, int seconds, double ramp_celsius) {
  return flow_m3h * seconds * (1000.0 / 3600.0) * (293.15 / (ramp_celsius + 273.15));
}

GasPacketBytes KapriumMeterPackets::Packet(size_t n) const {
  const Meter& meter = meters_[n];
  const Counter& counter = counters_[n];
  GasPacketBytes p{};
  p[0] = 26;
  p[1] = 'g';
  p[2] = static_cast<uint8_t>(meter.serial);
  p[3] = static_cast<uint8_t>(meter.serial >> 8);
  p[4] = static_cast<uint8_t>(meter.serial >> 16);
  p[5] = 20;  // firmware version: every impulse stamp is valid
  // The counter: whole litres, tenths and the rest in 1/2560 l.
  const uint32_t whole = static_cast<uint32_t>(counter.litres);
  // For 100.37 l: whole 100, tenths 3, and the remaining 0.07 l gives 179. The limits keep
  // rounding from overflowing either field.
  double rest = counter.litres - whole;
  const int tenths = std::min(9, static_cast<int>(rest * 10));
  rest -= tenths * 0.1;
  for (int i = 0; i < 4; ++i) p[static_cast<size_t>(10 + i)] = static_cast<uint8_t>(whole >> (8 * i));
  p[14] = static_cast<uint8_t>(std::clamp(std::round(rest * 2560), 0.0, 255.0));
  p[15] = static_cast<uint8_t>(tenths);
  p[16] = static_cast<uint8_t>(counter.stamp);
  p[17] = static_cast<uint8_t>(counter.stamp >> 8);
  p[18] = static_cast<uint8_t>(counter.impulses);
  p[19] = static_cast<uint8_t>(counter.impulses >> 8);
  p[21] = meter.corrections[0];
  p[22] = meter.corrections[1];
  p[23] = meter.corrections[2];
  // A meter that counts the stand's gas has its supply allowed and its
  // valve open.
  p[24] = 0x60;
  return p;
}

void KapriumMeterPackets::Period(double flow_m3h, double ramp_celsius) {
  const double per_period = ReferenceLitres(flow_m3h, kPeriodSeconds, ramp_celsius);
  for (size_t n = 0; n < meters_.size(); ++n) {
    Counter& counter = counters_[n];
    // Adds 1024 ticks, so the 16-bit stamp wraps after 64 periods.
    counter.stamp = static_cast<uint16_t>(counter.stamp + kPeriodSeconds * 64);
    counter.impulses = static_cast<uint16_t>(counter.impulses + 2);
    counter.litres += per_period * (1.0 + meters_[n].error_percent / 100.0);
    if (!meters_[n].silent) send_(Packet(n));
  }
}

}  // namespace sim
