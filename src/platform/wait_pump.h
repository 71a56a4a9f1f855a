#pragma once
// The pump of a window's waits for a device: while one is installed on a
// thread, every wait of that thread for a port or a socket, and every pause
// between requests, is cut into short slices, and the pump runs between
// them (at most once a slice), so a window whose poll awaits a silent
// device keeps taking its events. Once the pump says its owner ended (the
// window closed), the waits for a port or a socket end at once as if their
// time ran out, and the exchanges that look at WaitsStopped give up.
//
// The pump does not run inside itself: a wait made by an event it runs is
// an ordinary wait.

#include <poll.h>

#include <cstdint>
#include <functional>

namespace sys {

// The longest slice a pumped wait sleeps.
inline constexpr uint32_t kWaitPumpSliceMs = 10;

struct WaitPumpState;

class ScopedWaitPump {
 public:
  // `pump` runs pending events and returns false once the waits should end.
  explicit ScopedWaitPump(std::function<bool()> pump);
  ~ScopedWaitPump();
  ScopedWaitPump(const ScopedWaitPump&) = delete;
  ScopedWaitPump& operator=(const ScopedWaitPump&) = delete;

 private:
  WaitPumpState* previous_;
  WaitPumpState* state_;
};

// A pump is installed on this thread and not running now: a wait is to be
// cut into slices.
bool WaitPumped();
// Runs the pump when a slice has passed since its last run (after the
// owner ended too: a wait that goes on still takes events); false once the
// waits should end.
bool PumpWait();
// The pump of this thread said its owner ended.
bool WaitsStopped();

// ::poll, in slices with the pump between them when one is installed; once
// the pump said its owner ended, 0 (the time ran out) at once.
int PollPumped(pollfd* fds, nfds_t count, int timeout_ms);

}  // namespace sys
