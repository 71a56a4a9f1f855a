/*
 * Measures each gap between timer ticks as wall time minus the run-queue wait over the same span.
 * Tick closes one gap and opens the next, while WorstMs also counts the gap still open, so a hold
 * that has not yet let a tick through shows. Calls belong on the constructing thread, because the
 * wait figure is per thread.
 */
#include "support/event_loop_hold.h"

#include <algorithm>
#include <fstream>
#include <utility>

#include "platform/ticks.h"

namespace testsupport {

uint64_t ThreadRunQueueWaitNs() {
  std::ifstream in("/proc/thread-self/schedstat");
  uint64_t on_cpu = 0, waiting = 0;
  if (!(in >> on_cpu >> waiting)) return 0;
  return waiting;
}

EventLoopHold::EventLoopHold(std::function<void()> on_tick) : on_tick_(std::move(on_tick)) {
  last_ms_ = sys::GetTickCount64();
  last_wait_ns_ = ThreadRunQueueWaitNs();
  timer_.setInterval(20);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
  timer_.start();
}

EventLoopHold::~EventLoopHold() { timer_.stop(); }

uint64_t EventLoopHold::OwnMsSince(uint64_t since_ms, uint64_t since_wait_ns) {
  const uint64_t wall = sys::GetTickCount64() - since_ms;
  // With 120 ms of wall time and 45,000,000 ns waited, 75 ms remain.
  const uint64_t waited_ms = (ThreadRunQueueWaitNs() - since_wait_ns) / 1000000;
  return wall > waited_ms ? wall - waited_ms : 0;
}

void EventLoopHold::Tick() {
  worst_ms_ = std::max(worst_ms_, OwnMsSince(last_ms_, last_wait_ns_));
  last_ms_ = sys::GetTickCount64();
  last_wait_ns_ = ThreadRunQueueWaitNs();
  // Runs after the new baseline is taken, so its own time counts towards the next gap.
  if (on_tick_) on_tick_();
}

uint64_t EventLoopHold::WorstMs() { return std::max(worst_ms_, OwnMsSince(last_ms_, last_wait_ns_)); }

}  // namespace testsupport
