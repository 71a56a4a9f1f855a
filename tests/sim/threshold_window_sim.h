#pragma once
// A block on the controller's line that is heard only while the controller's
// line receive threshold lies inside a window: the controller's threshold
// write (block command 49) is watched, so the block answers its ID (line
// command 255) and version (248) only for thresholds lo..hi. The threshold
// writes are counted; a test may have the controller refuse them (no
// answer) from a given count on, or be called back at a given count.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "sim/controller_sim.h"
#include "sim/line_bus_sim.h"

namespace sim {

struct ThresholdWindow {
  uint8_t lo = 0;
  uint8_t hi = 255;
  std::atomic<int> threshold{0};
  std::atomic<int> writes{0};
  // Writes from this count on get no answer (-1: never).
  std::atomic<int> refuse_from{-1};
  // `on_stop` runs when the count of writes reaches this (-1: never).
  std::atomic<int> stop_after_writes{-1};
  std::function<void()> on_stop;
};

// The block at `address` with `id` (version 0x0101) on `line`, heard for
// thresholds lo..hi of `controller`.
std::shared_ptr<ThresholdWindow> HearOnlyInside(ControllerSim& controller, LineBusSim& line, uint8_t address,
                                                uint8_t id, uint8_t lo, uint8_t hi);

}  // namespace sim
