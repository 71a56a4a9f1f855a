#pragma once
// The longest stretch the program's event loop was held, as a window test
// sees it: a timer ticking every 20 ms notes the gap since its last tick.
// A gap counts without the time the thread stood ready but waited for a
// processor (its run-queue time from the kernel), so that a loaded machine
// does not make a window that takes its events look as if it held the
// program; a window that waits for its device or works holds the loop with
// its own time. `on_tick` (optional) runs at each tick, inside whatever
// holds the loop, as an operator's action would.

#include <QTimer>

#include <cstdint>
#include <functional>

namespace testsupport {

// Nanoseconds the calling thread has stood ready to run while waiting for
// a processor; 0 where the kernel keeps no such figure.
uint64_t ThreadRunQueueWaitNs();

class EventLoopHold {
 public:
  explicit EventLoopHold(std::function<void()> on_tick = nullptr);
  ~EventLoopHold();
  EventLoopHold(const EventLoopHold&) = delete;
  EventLoopHold& operator=(const EventLoopHold&) = delete;

  // The longest gap so far, counting up to now, in milliseconds.
  uint64_t WorstMs();
  // Milliseconds of the thread's own time since `since_ms` (a
  // sys::GetTickCount64 reading) taken at `since_wait_ns`.
  static uint64_t OwnMsSince(uint64_t since_ms, uint64_t since_wait_ns);

 private:
  void Tick();

  QTimer timer_;
  std::function<void()> on_tick_;
  uint64_t last_ms_ = 0;
  uint64_t last_wait_ns_ = 0;
  uint64_t worst_ms_ = 0;
};

}  // namespace testsupport
