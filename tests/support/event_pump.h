#pragma once
// Waiting in tests for results that worker threads hand to the main thread
// by queued calls: the Qt event loop runs in small steps meanwhile.
//
// A test waits for the event it expects, never for a time: its bound only
// ends a test that hangs, and it lies far above what a loaded two-processor
// machine under the sanitizers takes for any exchange of the tests. A wait
// whose end is itself part of what the test does (asking again after a
// pause, checking that something does not happen) says so by its name.
// tools/check_test_waits fails the build on any other deadline in tests/.

#include <functional>

namespace testsupport {

// The bound of every wait for an event: it ends a hung test, nothing else.
inline constexpr int kHungTestMs = 120000;

// Runs the event loop until done() is true (true) or `ms` passed (false).
// A bound below kHungTestMs fails the test: the wait would end on a busy
// machine before the event it waits for.
bool PumpEventsUntil(const std::function<bool()>& done, int ms = kHungTestMs);

// Runs the event loop until done() is true (true) or `ms` passed (false),
// where the pause is the test's own step: a wait after which the test asks
// again. Each call needs its entry in tools/test_wait_allow.txt.
bool PumpEventsUpTo(const std::function<bool()>& done, int ms);

// Runs the event loop for `ms` and tells whether happened() stayed false
// all that time: for a check that something does not happen.
bool NothingHappensWithin(const std::function<bool()>& happened, int ms);

// Runs the event loop for `ms`.
void PumpEvents(int ms);

// Waits, without running the event loop, until done() is true (true) or
// `ms` passed (false): for results of worker threads that need no queued
// call. A bound below kHungTestMs fails the test, as above.
bool WaitUntil(const std::function<bool()>& done, int ms = kHungTestMs);

}  // namespace testsupport
