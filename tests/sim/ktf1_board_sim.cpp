/*
 * Serves a line protocol without framing: Feed cuts the incoming bytes into groups of three,
 * Answer carries out each command on the public state, and the chosen fault then distorts the
 * reply. Feed takes the mutex itself, so a caller must not hold it.
 */
#include "sim/ktf1_board_sim.h"

#include <chrono>
#include <thread>

namespace sim {

Ktf1BoardSim::Ktf1BoardSim() {
  // Cells repeat every 40, so 0 and 40 read alike.
  for (size_t i = 0; i < eprom.size(); ++i) eprom[i] = static_cast<uint8_t>(i % 40);
  eprom[37] = 8;
  eprom[48] = 47;
  eprom[49] = 83;
  status = {0x00, 0xF1, 0x17, 0x00, 0x07, 0x80, 0x00, 0x00, 0x00, 0x3A};
}

std::vector<uint8_t> Ktf1BoardSim::Answer(const std::array<uint8_t, 3>& r) {
  switch (r[0]) {
    case 0x8D: return {0x8D};
    case 0x84: {
      std::vector<uint8_t> out;
      // The range is cut at cell 99, and an `a` above `b` gives no bytes.
      for (int i = r[1]; i <= r[2] && i < 100; ++i) out.push_back(eprom[static_cast<size_t>(i)]);
      return out;
    }
    case 0x94:
      if (r[1] < 100 && r[1] != ignore_write_cell) eprom[r[1]] = r[2];
      return {0x94};
    case 0x85: {
      std::vector<uint8_t> out(faults.begin(), faults.end());
      // The closing 99 is left out once 33 or more codes are listed.
      if (out.size() < 33) out.push_back(99);
      return out;
    }
    case 0x95: faults.clear(); return {0x95};
    case 0x88: {
      std::vector<uint8_t> out = status;
      // The length follows cell 37: its initial 8 gives 18 bytes, and a write to that cell changes
      // it.
      out.resize(static_cast<size_t>(eprom[37]) + 10, 0);
      return out;
    }
    case 0x82: return {restart_answer};
    case 0x92: return {0x92};
    default: return {};
  }
}

std::vector<uint8_t> Ktf1BoardSim::Feed(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> out;
  int delay = 0;
  {
    std::lock_guard<std::mutex> lock(mutex);
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    while (pending_.size() >= 3) {
      const std::array<uint8_t, 3> request = {pending_[0], pending_[1], pending_[2]};
      pending_.erase(pending_.begin(), pending_.begin() + 3);
      requests.push_back(request);
      std::vector<uint8_t> answer = Answer(request);
      // Each request uses up a fault, even an unknown command that has no answer.
      const bool fires = fault != Fault::kNone && fault_count != 0;
      if (fires && fault_count > 0) --fault_count;
      if (fires) {
        switch (fault) {
          case Fault::kSilent: answer.clear(); break;
          case Fault::kLate: delay = late_ms; break;
          case Fault::kShort: answer.resize(answer.size() > 5 ? 5 : 0); break;
          case Fault::kGarbled:
            for (uint8_t& b : answer) b = static_cast<uint8_t>(~b);
            break;
          case Fault::kOverflow: answer.resize(200, 0x55); break;
          case Fault::kNone: break;
        }
      }
      out.insert(out.end(), answer.begin(), answer.end());
    }
  }
  // Sleeps after the lock is released, so other threads can reach the state meanwhile. One delay
  // covers all answers of this call.
  if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  return out;
}

}  // namespace sim
