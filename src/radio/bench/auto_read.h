#pragma once
// The workbench's automatic reading: the TDV-E sends the wake-up
// transmission, then the workbench listens for 64 s from its start, and
// starts again. State 0 starts (again on every tick while the start
// fails), 1 waits for the transmission to end, 2 listens.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace radio {

class AutoReadCycle {
 public:
  static constexpr uint32_t kListenMs = 64000;

  // Starts the wake-up transmission; true when it started.
  std::function<bool()> StartTransmission;
  // The main receiver is still transmitting.
  std::function<bool()> Transmitting;
  // The millisecond tick (wraps around).
  std::function<uint32_t()> Tick;

  // One timer tick while automatic reading is on; the progress text for
  // the status bar, when there is one. `has_receiver`: a main receiver
  // exists (without it the transmission is never seen to end).
  std::optional<std::string> Step(bool has_receiver);
  // Automatic reading switched off: back to the start.
  void Stop() { state_ = 0; }
  uint8_t state() const { return state_; }

 private:
  uint32_t Now() const { return Tick ? Tick() : 0; }

  uint8_t state_ = 0;
  uint32_t start_tick_ = 0;
};

}  // namespace radio
