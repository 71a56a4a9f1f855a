/*
 * The worker alternates waiting and ticking until terminated_ is set. The worker and the window's
 * thread share atomic flags and counters, so neither takes a lock.
 */
#include "foundation/fast_timer.h"

#include "foundation/window_message.h"
#include "platform/ticks.h"

TFastTimer::TFastTimer(bool create_suspended, QObject* window, uint32_t message, uint32_t period_ms)
    : window_(window), message_(message), period_(period_ms) {
  if (!create_suspended) Resume();
}

TFastTimer::~TFastTimer() {
  Terminate();
  WaitFor();
}

void TFastTimer::Resume() {
  if (thread_.joinable()) return;
  thread_ = std::thread([this] { Execute(); });
}

void TFastTimer::WaitFor() {
  // Joining the calling thread itself would be an error, so a call from the worker returns at
  // once.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TFastTimer::Tick() {
  ++ticks_;
  // exchange() makes "ready seen" and "ready cleared" one step, so a window
  // re-arming at the same moment never gets two messages queued.
  if (ready_.exchange(false)) {
    foundation::PostWindowMessage(window_, message_, 0, 0);
    ++posted_;
  }
}

void TFastTimer::WaitOnePeriod() const {
  if (period_ <= 7) {
    std::this_thread::yield();
  } else if (period_ <= 15) {
    sys::Sleep(1);
  } else {
    // Unsigned subtraction survives the counter wrapping: start 0xFFFFFFF0 and now 0x10 give 32.
    const uint32_t start = sys::GetTickCount();
    while (!terminated_ && sys::GetTickCount() - start < period_) sys::Sleep(1);
  }
}

void TFastTimer::Execute() {
  while (!terminated_) {
    WaitOnePeriod();
    // Terminate may come during the wait; this skips the tick that would follow.
    if (terminated_) break;
    Tick();
  }
}
