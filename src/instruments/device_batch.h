#pragma once
// The batch link test and serial-number fetch over many instruments: up to
// 16 worker threads, one job per instrument, never two jobs on the same
// channel (equal channel keys) at once. The GUI side calls schedule_tick and
// collect_tick from its two 250 ms timers (or run() blocks and drives them
// itself); workers are started by the scheduler, stopped by request and
// joined, never killed.
//
// A worker runs its job on a copy of the instrument made when the job is
// handed out; the collector writes the copy's status, access time, last
// error and serial number into the registered instrument. So only the GUI
// thread ever writes a registered instrument, and the list's sorting and the
// settings save may read it at any time of a batch.

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "instruments/device.h"

class device_batch {
 public:
  static constexpr int kWorkers = 16;
  static constexpr int32_t kLinkTest = 2;
  static constexpr int32_t kSerialFetch = 3;

  struct BatchJob {
    rs_device* instrument = nullptr;
    int32_t kind = kLinkTest;
    int32_t tries = 0;
    bool cancelled = false;
    // The copy the worker runs the job on (while the job is handed out).
    std::unique_ptr<rs_device> work;
  };

  // `status` shows a status line text; `save_settings` stores the registry
  // once when a batch ends; `row_changed` refreshes an instrument's row.
  struct Hooks {
    std::function<void(const std::string&)> status;
    std::function<void()> save_settings;
    std::function<void(rs_device*)> row_changed;
  };

  explicit device_batch(Hooks hooks);
  ~device_batch();
  device_batch(const device_batch&) = delete;
  device_batch& operator=(const device_batch&) = delete;

  // A job of `kind` for every instrument, then the batch starts (nothing
  // happens when the list is empty and nothing is running: the first
  // scheduler tick ends it). Returns false when a batch already runs.
  bool start(const std::vector<rs_device*>& instruments, int32_t kind);
  bool running() const { return running_; }

  // The scheduler and the collector timers.
  void schedule_tick();
  void collect_tick();
  // Orderly stop: no new job is handed out; running jobs finish.
  void stop();
  // Forced stop: running exchanges are cancelled through their
  // instruments' cancel flags (a serial or network wait ends within a few
  // milliseconds), then the batch ends (workers joined).
  void kill();

  // Drives both ticks every `tick_ms` until the batch ends.
  void run(int tick_ms);

  // The most jobs that ran at the same time (for tests and benchmarks).
  int peak_running() const { return peak_running_; }
  size_t pending_jobs() const { return jobs_.size(); }
  // Results that workers have handed in and the collector has not taken yet.
  size_t waiting_results();

 private:
  struct Slot {
    std::mutex lock;
    BatchJob* command = nullptr;  // guarded by lock
    std::vector<BatchJob*> results;  // guarded by lock
    bool worker_ended = false;       // guarded by lock
    BatchJob* running = nullptr;     // GUI thread only
    std::atomic<bool> end{false};
    std::thread thread;
  };

  void worker(Slot& slot);
  void stop_batch();
  void finish(BatchJob* job);
  // The worker's results into the registered instrument (GUI thread).
  static void take_results(BatchJob& job);
  bool decide_finished(const BatchJob& job) const;
  void show(const std::string& text);

  Hooks hooks_;
  Slot slots_[kWorkers];
  std::list<std::unique_ptr<BatchJob>> jobs_;
  bool running_ = false;
  int peak_running_ = 0;
};
