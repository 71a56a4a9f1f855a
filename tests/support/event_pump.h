#pragma once
// Waiting in tests for results that worker threads hand to the main thread
// by queued calls: the Qt event loop runs in small steps meanwhile.

#include <functional>

namespace testsupport {

// Runs the event loop until done() is true (true) or `ms` passed (false).
bool PumpEventsUntil(const std::function<bool()>& done, int ms = 5000);

// Runs the event loop for `ms`.
void PumpEvents(int ms);

}  // namespace testsupport
