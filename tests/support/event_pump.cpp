/*
 * Polls a condition against a steady-clock deadline, either running Qt events between checks or
 * only sleeping. PumpEventsUpTo is the loop under the other pumping calls; PumpEventsUntil adds
 * the check of the bound, and NothingHappensWithin inverts the result. WaitUntil has its own loop,
 * which delivers no queued calls.
 */
#include "support/event_pump.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <thread>

namespace testsupport {

bool PumpEventsUpTo(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    // Tested after done(), so the condition is checked at least once even with a bound of 0.
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool PumpEventsUntil(const std::function<bool()>& done, int ms) {
  // The failure is recorded without stopping the wait, which still runs with the short bound.
  if (ms < kHungTestMs)
    ADD_FAILURE() << "a wait for an event bounded by " << ms << " ms ends on a busy machine before the event; "
                  << "bound it by testsupport::kHungTestMs or more";
  return PumpEventsUpTo(done, ms);
}

bool NothingHappensWithin(const std::function<bool()>& happened, int ms) {
  return !PumpEventsUpTo(happened, ms);
}

bool WaitUntil(const std::function<bool()>& done, int ms) {
  if (ms < kHungTestMs)
    ADD_FAILURE() << "a wait for a result bounded by " << ms << " ms ends on a busy machine before the result; "
                  << "bound it by testsupport::kHungTestMs or more";
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void PumpEvents(int ms) {
  // The condition is never true, so the loop ends only by its deadline.
  PumpEventsUpTo([] { return false; }, ms);
}

}  // namespace testsupport
