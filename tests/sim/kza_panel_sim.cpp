/*
 * Answers the panel's requests from a stream of bytes. Feed buffers the input under the mutex,
 * cuts off whole requests, lets Answer build each reply from the public fields and then applies
 * the chosen fault. Of the commands, only 51h changes the panel's own state.
 */
#include "sim/kza_panel_sim.h"

#include <chrono>
#include <thread>

namespace sim {

namespace {

// The sum wraps at 8 bits: reading 3 with 1440 minutes gives 03 A0 05 and the sum A8.
std::vector<uint8_t> KzaSimSummed(std::vector<uint8_t> bytes) {
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
  bytes.push_back(sum);
  return bytes;
}

// An unknown byte counts as a one-byte request with an empty answer, so it drops out without
// blocking what follows.
size_t KzaSimRequestLength(uint8_t command) { return command == 0x24 || command == 0x51 ? 3 : 1; }

}  // namespace

KzaPanelSim::KzaPanelSim() {
  signal_bits.fill(0xFF);
  controls.fill(0xFF);
  buttons.fill(0xFF);
  run_minutes.fill(0xFFFF);
  counters.fill(0xFFFF);
}

std::vector<uint8_t> KzaPanelSim::Answer(const std::vector<uint8_t>& r) {
  switch (r[0]) {
    case 0x27: return KzaSimSummed({status});
    case 0x14: return KzaSimSummed(std::vector<uint8_t>(old_status.begin(), old_status.end()));
    case 0x12: return KzaSimSummed(std::vector<uint8_t>(signal_bits.begin(), signal_bits.end()));
    case 0x25:
      return KzaSimSummed({reading, static_cast<uint8_t>(count_minutes), static_cast<uint8_t>(count_minutes >> 8)});
    case 0x24: {
      // The arrays have 256 entries, so every parameter byte is a valid index. Its second copy is
      // not compared.
      const uint16_t run = run_minutes[r[1]], counter = counters[r[1]];
      return KzaSimSummed({static_cast<uint8_t>(run), static_cast<uint8_t>(run >> 8), static_cast<uint8_t>(counter),
                           static_cast<uint8_t>(counter >> 8)});
    }
    case 0x50: return KzaSimSummed(std::vector<uint8_t>(controls.begin(), controls.end()));
    case 0x4B: return KzaSimSummed(std::vector<uint8_t>(buttons.begin(), buttons.end()));
    case 0x51: {
      // Keeps the channel within 0..63, the range of the eight control bytes. A byte of 8Ah clears
      // bit 2 of controls[1], because a 0 bit means on.
      const int channel = r[1] & 0x3F;
      // With any other answer set, the channel stays as it was and that answer is sent.
      if (switch_answer == 0x06) {
        if (r[1] & 0x80)
          controls[static_cast<size_t>(channel / 8)] &= static_cast<uint8_t>(~(1u << (channel % 8)));
        else
          controls[static_cast<size_t>(channel / 8)] |= static_cast<uint8_t>(1u << (channel % 8));
      }
      return {switch_answer};
    }
    default: return {};
  }
}

std::vector<uint8_t> KzaPanelSim::Feed(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> out;
  int delay = 0;
  {
    std::lock_guard<std::mutex> lock(mutex);
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    while (!pending_.empty()) {
      const size_t length = KzaSimRequestLength(pending_[0]);
      if (pending_.size() < length) break;
      const std::vector<uint8_t> request(pending_.begin(), pending_.begin() + static_cast<long>(length));
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(length));
      requests.push_back(request);
      std::vector<uint8_t> answer = Answer(request);
      // A negative count never runs out, and 0 turns the fault off.
      const bool fires = fault != Fault::kNone && fault_count != 0 &&
                         (fault_command == 0 || fault_command == request[0]);
      if (fires && fault_count > 0) --fault_count;
      if (fires && !answer.empty()) {
        switch (fault) {
          case Fault::kSilent: answer.clear(); break;
          case Fault::kLate: delay = late_ms; break;
          case Fault::kWrongChecksum: answer.back() = static_cast<uint8_t>(answer.back() + 1); break;
          case Fault::kShort: answer.pop_back(); break;
          case Fault::kGarbled:
            for (uint8_t& b : answer) b = static_cast<uint8_t>(~b);
            break;
          case Fault::kNone: break;
        }
      }
      out.insert(out.end(), answer.begin(), answer.end());
    }
  }
  // Sleeps once per call, after the lock is released, so other threads can reach the fields during
  // the delay.
  if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  return out;
}

}  // namespace sim
