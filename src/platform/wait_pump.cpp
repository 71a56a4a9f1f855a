/*
 * Keeps the current pump of each thread in a thread-local pointer. A scope installs its state and
 * later puts the previous one back, so scopes must end in reverse order on the same thread. A
 * stop, once set, lasts until its scope ends.
 */
#include "platform/wait_pump.h"

#include <algorithm>
#include <utility>

#include "platform/ticks.h"

namespace sys {

struct WaitPumpState {
  std::function<bool()> pump;
  uint64_t last_run = 0;
  bool running = false;
  bool stopped = false;
};

namespace {
thread_local WaitPumpState* g_pump = nullptr;
}  // namespace

ScopedWaitPump::ScopedWaitPump(std::function<bool()> pump)
    : previous_(g_pump), state_(new WaitPumpState{std::move(pump), GetTickCount64(), false, false}) {
  g_pump = state_;
}

ScopedWaitPump::~ScopedWaitPump() {
  g_pump = previous_;
  delete state_;
}

bool WaitPumped() { return g_pump != nullptr && !g_pump->running; }

bool PumpWait() {
  WaitPumpState* const s = g_pump;
  if (s == nullptr || s->running) return true;
  const uint64_t now = GetTickCount64();
  if (now - s->last_run >= kWaitPumpSliceMs) {
    // Makes WaitPumped false, so a wait made by the pump's events neither slices nor re-enters it.
    s->running = true;
    const bool go_on = s->pump();
    s->running = false;
    // Taken after the run, so a slow pump still leaves a full slice before the next.
    s->last_run = GetTickCount64();
    if (!go_on) s->stopped = true;
  }
  return !s->stopped;
}

bool WaitsStopped() { return g_pump != nullptr && g_pump->stopped; }

int PollPumped(pollfd* fds, nfds_t count, int timeout_ms) {
  if (timeout_ms == 0 || !WaitPumped()) return ::poll(fds, count, timeout_ms);
  const uint64_t start = GetTickCount64();
  for (;;) {
    if (WaitsStopped()) {
      PumpWait();
      // A zero time-out still reports descriptors that are ready already.
      return ::poll(fds, count, 0);
    }
    int slice = static_cast<int>(kWaitPumpSliceMs);
    if (timeout_ms > 0) {
      const uint64_t spent = GetTickCount64() - start;
      if (spent >= static_cast<uint64_t>(timeout_ms)) return 0;
      slice = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(timeout_ms) - spent, kWaitPumpSliceMs));
    }
    const int rc = ::poll(fds, count, slice);
    // Errors, EINTR included, go back to the caller.
    if (rc != 0) return rc;
    PumpWait();
  }
}

}  // namespace sys
