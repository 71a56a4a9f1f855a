#pragma once
// The exchange state of the ГОуФ-2 window and its exchange step, without
// widgets. While the window is open one worker thread runs a step after
// another: each picks one job from the window state (identify the unit,
// write its clock, identifier or address, read its information, read or
// write the situations, probe one address of a search, or exchange control
// states and signals), then the window is brought up to date on the main
// thread, then the worker waits (0, 250 or 1000 ms, or until woken).
//
// Both threads share the state under mutex(): the main thread writes single
// request items and reads the results at its refresh; the worker holds the
// lock only while it reads requests and stores results, never during an
// exchange. What the worker needs of the window's controls (the page, the
// gas-check boxes, the names for the journal) comes as a Gouf2View that the
// main thread hands over.

#include <QDateTime>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "gas/gouf2_records.h"

class device_GOUF2;
class device_transceiver;

namespace gas {

// The window's pages, in order.
enum Gouf2Page : int {
  kGouf2PageSignals = 0,
  kGouf2PageInfo = 1,
  kGouf2PageAutomation = 2,
  kGouf2PageSearch = 3,
  kGouf2PageControl = 4,
  kGouf2PageManage = 5,
  kGouf2PageHistory = 6,
};

inline constexpr int kGouf2StageIdle = 7;
inline constexpr int kGouf2NoSearch = 255;

struct gouf_history_item {
  QDateTime time;
  std::string channel;
  std::string event;
};

struct Gouf2View {
  int page = kGouf2PageAutomation;
  int32_t gas_check_mask = 0;
  std::array<std::string, kGouf2Signals> signal_names;
  std::array<std::string, kGouf2ControlBits> control_names;
};

// The gas-check mask of the eight "Ситуация" boxes: 1 << (n - 1) for the
// first checked box n, 0 when none is.
int32_t Gouf2GasCheckMask(const std::array<bool, 8>& boxes);

// Journal names.
std::string Gouf2SignalName(const std::string& name, int signal);
std::string Gouf2ControlName(const std::string& name, int control);

class Gouf2Session {
 public:
  Gouf2Session(device_GOUF2& device, device_transceiver& transceiver);

  std::mutex& mutex() const { return mutex_; }
  device_GOUF2& device() { return device_; }

  // One step (worker thread); true when it succeeded or had nothing to do.
  bool ExchangeStep();
  // The step's end as the worker counts it.
  void CountStep(bool ok);

  // ---- shared state (under mutex()) ----
  std::string error_text;
  int32_t failure_streak = 0;
  int32_t ident_stage = 0;
  std::string shown_identifier, shown_version;
  std::string new_identifier;
  int32_t new_address = -1;
  bool address_changed = false;
  bool clock_write_request = false;
  bool info_read = false;
  std::string switch_on_text, running_time_text, answering_address_text;
  bool clock_invalid = false, clock_absent = false;
  QDateTime unit_clock, clock_read_at;
  Gouf2Controls wanted{}, confirmed{};
  bool outputs_initialised = false;
  int32_t flags = 0;
  int32_t gas = 0;
  Gouf2Signals signal_valid{}, last_signals{};
  std::deque<gouf_history_item> journal;
  int32_t read_stage = 0;
  int32_t write_stage = kGouf2StageIdle;
  GOUF2_SETTINGS working{}, unit_copy{};
  // The working settings came whole from a file: a write sends them all.
  bool working_from_file = false;
  bool settings_read_complete = false;
  int32_t search_address = kGouf2NoSearch;
  int32_t found_address = -1;
  std::string found_identifier;
  int32_t cycle_counter = 0;
  int32_t next_delay = 0;
  Gouf2View view;

 private:
  bool InfoStep(std::unique_lock<std::mutex>& lock);
  bool SettingsStep(std::unique_lock<std::mutex>& lock);
  bool SearchStep(std::unique_lock<std::mutex>& lock);
  bool StateExchange(std::unique_lock<std::mutex>& lock);
  void QueueEvent(std::string channel, int bit);

  device_GOUF2& device_;
  device_transceiver& transceiver_;
  mutable std::mutex mutex_;
};

// gouf2_thread: runs the steps until stopped. After each step it hands the
// window its refresh (`post_refresh` gets a `done` to call once the refresh
// ran, from any thread) and waits for it, then waits the step's delay.
class gouf2_thread {
 public:
  using PostRefresh = std::function<void(std::function<void()> done)>;
  gouf2_thread(Gouf2Session& session, PostRefresh post_refresh);
  ~gouf2_thread();
  gouf2_thread(const gouf2_thread&) = delete;
  gouf2_thread& operator=(const gouf2_thread&) = delete;

  // Asks the loop to end and waits for it.
  void Stop();
  // Ends the current wait early (a page change, a click).
  void Wake();

 private:
  struct WakeState {
    std::mutex mutex;
    std::condition_variable changed;
    bool terminate = false;
    bool wake = false;
    bool refreshed = false;
  };
  void Execute();

  Gouf2Session& session_;
  PostRefresh post_refresh_;
  std::shared_ptr<WakeState> wake_;
  std::thread thread_;
};

// The name files of a unit address in the instrument's folder:
// "za-N.txt" (signals) and "cntrl-N.txt" (control channels), 256 names each
// joined by LF. Missing files give empty names; a control file without
// lines 33 and 34 names them "Проверка газа" and "Блокировка газа".
struct Gouf2Names {
  std::array<std::string, kGouf2Signals> signal_names;
  std::array<std::string, kGouf2ControlBits> control_names;
};
std::string Gouf2SignalFile(const std::string& folder, int address);
std::string Gouf2ControlFile(const std::string& folder, int address);
Gouf2Names LoadGouf2Names(const std::string& folder, int address);
// Writes both files (each only when its content changed); false when one
// could not be written.
bool SaveGouf2Names(const std::string& folder, int address, const Gouf2Names& names);

}  // namespace gas
