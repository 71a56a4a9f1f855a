/*
 * Answers a chunk of control bytes one by one under the mutex, recording each byte before its
 * fault is chosen, so silent ones show in Controls() too. A late answer sleeps after the lock is
 * released, so Controls() is not held up.
 */
#include "sim/fan_drive_sim.h"

#include <chrono>
#include <thread>

namespace sim {

uint16_t FanDriveSim::PeriodOf(uint8_t control) {
  if (control == 0) return 0xFFFF;
  // Multiplying first keeps the precision: 35 gives 62500 and 255 gives 8578.
  return static_cast<uint16_t>(62500u * 35u / control);
}

std::vector<uint8_t> FanDriveSim::Take(const std::vector<uint8_t>& chunk) {
  std::vector<uint8_t> out;
  Fault now = Fault::kNone;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (uint8_t control : chunk) {
      controls_.push_back(control);
      Fault f = Fault::kNone;
      // A count of 0 means the fault is used up; a negative one is never decremented.
      if (fault != Fault::kNone && fault_count != 0) {
        f = fault;
        if (fault_count > 0) --fault_count;
      }
      now = f;
      if (f == Fault::kSilent) continue;
      const uint16_t period = f == Fault::kGarbled ? 0 : PeriodOf(control);
      const uint8_t answer[3] = {0xA5, static_cast<uint8_t>(period & 0xFF), static_cast<uint8_t>(period >> 8)};
      out.insert(out.end(), answer, answer + (f == Fault::kShort ? 2 : 3));
    }
  }
  if (now == Fault::kLate && late_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(late_ms));
  return out;
}

std::vector<uint8_t> FanDriveSim::Controls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return controls_;
}

}  // namespace sim
