/*
 * Reads the monotonic clock and pauses the thread: in one plain sleep, or, while a wait pump is
 * installed and idle, in short sleeps with PumpWait between them.
 */
#include "platform/ticks.h"

#include "platform/wait_pump.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace sys {

uint64_t GetTickCount64() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Keeps the low 32 bits: 4294967301 ms reads as 5.
uint32_t GetTickCount() { return static_cast<uint32_t>(GetTickCount64()); }

void Sleep(uint32_t ms) {
  if (!WaitPumped()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return;
  }
  // A pause inside a window's pumped waits: the window takes its events
  // meanwhile, and the pause lasts its whole time.
  const uint64_t end = GetTickCount64() + ms;
  for (uint64_t now = GetTickCount64(); now < end; now = GetTickCount64()) {
    // The last slice is only what remains: 25 ms sleeps about 10, 10 and 5.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint64_t>(end - now, kWaitPumpSliceMs)));
    PumpWait();
  }
}

bool PauseUnlessStopped(uint32_t ms) {
  if (!WaitPumped()) {
    // Also taken inside a running pump, where the pause lasts in full even if already stopped.
    Sleep(ms);
    return !WaitsStopped();
  }
  const uint64_t end = GetTickCount64() + ms;
  for (uint64_t now = GetTickCount64(); now < end && !WaitsStopped(); now = GetTickCount64()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint64_t>(end - now, kWaitPumpSliceMs)));
    PumpWait();
  }
  return !WaitsStopped();
}

}  // namespace sys
