#pragma once
// The gas valves of the meters placed on the bench, opened by radio before
// a run, and the number of the key fob that starts and stops the runs.
//
// With "Открывать клапаны перед стартом" on, every packet of a placed meter
// steps its place's valve machine by the meter's status byte (offset 24):
// bit 0x20 set, the valve is open (idle); both bits clear, the valve is
// closed and the open command is queued, again only after more than 120 s;
// bit 0x40 set, the meter waits with the supply allowed, and 60 s after
// the first such packet the place is idle again. While a placed meter's
// place is not idle no run starts. Window thread only; ticks are unsigned
// 32-bit milliseconds, their differences taken modulo 2^32.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "gasverify/meter_commands.h"
#include "gasverify/place_file.h"

namespace gasverify {

inline constexpr uint8_t kValveOpenBit = 0x20;
inline constexpr uint8_t kSupplyWaitBit = 0x40;
inline constexpr size_t kValveStatusByte = 24;
// The open command is queued again only after more than this.
inline constexpr uint32_t kValveRequeueMs = 120000;
// A meter waiting with the supply allowed is taken as open after this.
inline constexpr uint32_t kValveWaitMs = 60000;

struct ValveTimes {
  uint32_t command = 0;  // tick the open command was queued (0: none pending)
  uint32_t wait = 0;     // tick the meter was first seen waiting after it (0: not yet)
};

class ValveMachine {
 public:
  explicit ValveMachine(std::function<uint32_t()> tick) : tick_(std::move(tick)) {}

  // One packet of the meter in `place` (1..7; others are ignored), queued
  // through `radio` with the place's reception info; the meter's identifier
  // comes from packet bytes 2..4. A closed radio block window queues
  // nothing and leaves the place idle.
  void OpenValve(int place, std::span<const uint8_t> packet, const TTDVE& route, MeterRadio* radio);
  bool Pending(int place) const { return place >= 1 && place <= kBenchPlaces && times_[place].command != 0; }
  const ValveTimes& Times(int place) const { return times_[place]; }
  // "Очистить": every place idle.
  void Clear() { times_ = {}; }

 private:
  uint32_t Now() const;
  std::function<uint32_t()> tick_;
  std::array<ValveTimes, kBenchPlaces + 1> times_{};
};

// True when the valve option is off or no place holding a meter has an open
// command pending.
bool ValvesReady(bool option, const std::array<bool, kBenchPlaces + 1>& placed, const ValveMachine& valves);

// The key fob's number as typed ("Номер радиобрелка"): its leading decimal
// digits, 0 (any key fob) when there are none; a number beyond 32 bits is
// refused with its range.
std::optional<uint32_t> ReadKeyFobNumber(const std::string& text, std::string* refusal);
// Whether a button press of key fob `number` is the set one's (0: any).
inline bool KeyFobMatches(uint32_t set_number, uint32_t number) { return set_number == 0 || set_number == number; }

}  // namespace gasverify
