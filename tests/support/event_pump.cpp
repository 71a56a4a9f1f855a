#include "support/event_pump.h"

#include <QCoreApplication>
#include <chrono>
#include <thread>

namespace testsupport {

bool PumpEventsUntil(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void PumpEvents(int ms) {
  PumpEventsUntil([] { return false; }, ms);
}

}  // namespace testsupport
