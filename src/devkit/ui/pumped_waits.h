#pragma once
// Exchanges a poll window makes outside its tick (the reads of its
// opening), with their waits for the device taking the window's events as
// a tick's waits do (platform/wait_pump.h); once the window ends, the waits
// give up at once.

#include <functional>

#include "devkit/ui/poll_window.h"
#include "platform/wait_pump.h"

namespace devkit {

inline void RunWithPumpedWaits(TPollWindow& window, const std::function<void()>& exchanges) {
  const std::function<void()> pump = window.ExchangePump();
  const std::atomic<bool>* closing = window.ClosingFlag();
  sys::ScopedWaitPump waits([&pump, closing] {
    pump();
    return !closing->load();
  });
  exchanges();
}

}  // namespace devkit
