#pragma once
// TFastTimer: a worker thread that ticks faster and more evenly than a window
// timer and tells one window about each tick by a posted window message
// (foundation/window_message.h, both parameters 0). It never queues more than
// one message: a tick posts only while the ready flag is set, the posting
// tick clears it, and the window sets it again (SetReady) at the end of its
// handler, so a slow handler never finds a backlog of ticks.
//
// Periods up to 7 ms yield the processor once per tick and keep it busy;
// 8 to 15 ms sleep 1 ms per tick; longer periods sleep 1 ms at a time until
// the period has passed on the millisecond clock.
//
// The owner handles the message on its thread and, when closing, calls
// Terminate and WaitFor (the destructor does both) before the window goes.

#include <atomic>
#include <cstdint>
#include <thread>

class QObject;

class TFastTimer {
 public:
  // Ready set, both counters 0; the thread starts at once unless
  // `create_suspended` (then Resume starts it).
  TFastTimer(bool create_suspended, QObject* window, uint32_t message, uint32_t period_ms);
  ~TFastTimer();
  TFastTimer(const TFastTimer&) = delete;
  TFastTimer& operator=(const TFastTimer&) = delete;

  // Starts a thread created suspended; nothing when it runs already.
  void Resume();
  // Asks the tick loop to end.
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  // Waits for the thread to end (Terminate first).
  void WaitFor();

  // One tick: counts it and, when ready, clears ready and posts the message.
  void Tick();

  // Set by the window at the end of its handler to allow the next post.
  void SetReady() { ready_ = true; }
  bool Ready() const { return ready_; }
  uint32_t Posted() const { return posted_; }
  uint32_t Ticks() const { return ticks_; }
  uint32_t Period() const { return period_; }

 protected:
  // The tick loop: until terminated, wait one period, then Tick.
  void Execute();

 private:
  void WaitOnePeriod() const;

  QObject* const window_;
  const uint32_t message_;
  const uint32_t period_;
  std::atomic<uint32_t> posted_{0};
  std::atomic<bool> ready_{true};
  std::atomic<uint32_t> ticks_{0};
  std::atomic<bool> terminated_{false};
  std::thread thread_;
};
