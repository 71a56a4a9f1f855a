/*
 * Tallies poll exchanges and failures under one of two counting schemes and rebuilds the window's
 * status line when a cycle ends.
 */
#include "devkit/poll_counters.h"

#include <cstdio>

namespace devkit {

void PollCounters::CountExchange(bool ok) {
  if (by_ == CountBy::Exchange) {
    ++(ok ? exchanges_ : errors_);
  } else if (!ok) {
    // EndCycle reads this flag without clearing it; ClearCycleFailed has to run before the next
    // cycle, or one failure counts again.
    cycle_failed_ = true;
  }
}

void PollCounters::EndCycle(uint32_t cycle_ms, bool count) {
  if (by_ == CountBy::Cycle && count) {
    ++exchanges_;
    if (cycle_failed_) ++errors_;
  }
  last_cycle_ms_ = cycle_ms;
  status_text_ = PollStatusText(exchanges_, errors_, cycle_ms);
}

std::string PollStatusText(uint32_t exchanges, uint32_t errors, uint32_t cycle_ms) {
  char text[160];
  std::snprintf(text, sizeof text, "Обменов: %lu, Ошибок: %lu, Время опроса: %lu мс",
                static_cast<unsigned long>(exchanges), static_cast<unsigned long>(errors),
                static_cast<unsigned long>(cycle_ms));
  return text;
}

}  // namespace devkit
