#pragma once
// The frequency scan of one radio block: for each step of a band of
// dividers (start + i x step, the end divider itself never a step) the
// block is moved to the step's frequency by a queued EPROM write (and
// acknowledges it with '+'), the TDV-E by a direct EPROM write, and then
// the block is asked a fixed number of times for an acknowledgement (a gas
// valve "open" request); each '+' gives two levels: the one the TDV-E heard
// it at (reception) and the one the block reports for the request
// (transmission, byte 7). At the end, or when the scan is dropped, a block
// that took a frequency is sent back to the standard 1568, and its
// acknowledgement brings the TDV-E back to 1568 too.
//
// Everything runs on the window's thread: the 500 ms tick and the packets
// the workbench hands over. The workbench is reached through hooks; with
// none set (no workbench) nothing is queued or written.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "radio/block_id.h"

namespace radionet_scanner {

inline constexpr int kScanColumns = 8;
// The levels one step can hold per direction.
inline constexpr int kMaxPacketsPerStep = 4096;
inline constexpr uint8_t kFastOption = 238;
inline constexpr uint32_t kAnswerTimeoutMs = 40000;

using ScanRow = std::array<std::string, kScanColumns>;

// "Шаг", "Частота ТДВ-Э", ... : the titles of row 0.
const ScanRow& ScanTitles();

// Level texts: the reception level byte in dB with three decimals ("-беск."
// for 0); the transmission level the block reports, scaled by its supply
// voltage (outside 2..6 V: 3.6 V) and then read as a reception level.
std::string ScanLevelText(uint8_t level, char separator);
uint8_t ScanReportedLevel(uint8_t level, float voltage);
std::string ScanReportedLevelText(uint8_t level, float voltage, char separator);

// (end - start) / step, truncated; 0 when negative or the step is 0.
int ScanStepCount(uint16_t start, uint16_t end, uint16_t step);

struct ScanSetup {
  uint16_t start = 97;
  uint16_t end = 3902;
  uint16_t step = 25;
  bool set_tdve = true;
  bool set_block = true;
  bool fast = true;
  BLOCK_ID block{0, 9};
  int packets = 20;   // 1..kMaxPacketsPerStep
  int discard = 0;    // levels dropped at each end before the trimmed mean
  bool extend_log = true;
  bool auto_save = true;
  float battery = 3.6f;
};

// The workbench's side.
struct ScanHooks {
  // An EPROM-write task of the block without route is neither answered nor
  // failed.
  std::function<bool(const BLOCK_ID&)> EpromWritePending;
  // The acknowledgement request (gas valve open, no route, 40 s, option 238).
  std::function<void(const BLOCK_ID&)> RequestAnswer;
  // The block's carrier frequency write (no route) with its option byte;
  // `restore`: the task carries the standard-frequency restore mark.
  std::function<void(const BLOCK_ID&, uint16_t divider, uint8_t option, bool restore)> QueueBlockFrequency;
  // The TDV-E's own divider written directly; false on failure.
  std::function<bool(uint16_t divider)> SetTdveDivider;
  std::function<void(const BLOCK_ID&)> DeleteEpromWrites;
  // "End.wav".
  std::function<void()> PlayEnd;
  // The extended protocol's three lines of a step (CR LF each).
  std::function<void(const std::string& text)> AppendLog;
  // The scan ended with auto-save on: the results saved under the
  // auto-save name (AutoSaveName of the start time); failures are ignored.
  std::function<void()> AutoSave;
  // Now, as days since 30 December 1899.
  std::function<double()> Now;
  // Row and status texts changed.
  std::function<void()> Changed;
};

class FrequencyScan {
 public:
  // States of the step machine.
  enum : uint8_t { kSendFrequency = 0, kAwaitFrequency = 1, kStepTdve = 2, kCollect = 3, kDelayed = 5, kRestore = 6 };

  explicit FrequencyScan(ScanHooks hooks);

  // A new scan: the grid sized to its steps and emptied, waiting for its
  // delayed start (StartNow). False when the setup gives no step.
  bool Begin(const ScanSetup& setup);
  void StartNow();
  // The 500 ms tick.
  void Tick();
  // A packet of the scanned block; `via_retrans` when it came through a
  // retransmitter (then only reported), `rx_level` the TDV-E's level byte.
  void OnPacket(std::span<const uint8_t> packet, uint8_t rx_level, bool via_retrans, const BLOCK_ID& retrans);
  // The window closes: a block that took a frequency is sent back to the
  // standard one. True when that write was queued (the operator is told).
  bool Close();

  bool Running() const { return step_index_ >= 0; }
  int StepIndex() const { return step_index_; }
  int StepCount() const { return step_count_; }
  uint8_t State() const { return state_; }
  bool BlockFrequencyChanged() const { return block_frequency_changed_; }
  const ScanSetup& setup() const { return setup_; }
  uint16_t StepDivider(int step) const;

  // Row 0 the titles; row r the step r.
  std::vector<ScanRow>& grid() { return grid_; }
  const std::vector<ScanRow>& grid() const { return grid_; }
  const std::array<std::string, 3>& status() const { return status_; }

  double start_time = 0;
  double end_time = 0;
  char separator = '.';

 private:
  bool BlockIdle() const;
  void SendBlockFrequency();
  void RequestAnswer();
  int StepRow();
  void Record(std::span<const uint8_t> packet, uint8_t rx_level);
  void FinishStep();
  void QueueRestore();
  void Stop(const std::string& text);
  void SetStatus(int panel, const std::string& text);
  void Changed();
  std::string StepFrequencyText() const;
  double NowDays() const;

  ScanHooks hooks_;
  ScanSetup setup_;
  int step_count_ = 0;
  int step_index_ = -1;
  uint8_t state_ = kSendFrequency;
  int samples_ = 0;
  uint32_t rx_sum_ = 0;
  uint32_t tx_sum_ = 0;
  std::vector<uint8_t> rx_;
  std::vector<uint8_t> tx_;
  bool block_frequency_changed_ = false;
  std::vector<ScanRow> grid_;
  std::array<std::string, 3> status_;
};

// The extended protocol's lines of one step: the frequency, step and block;
// the reception levels (one decimal); the transmission levels (one decimal).
std::string ScanLogLines(double mhz, int step_index, const BLOCK_ID& block, std::span<const uint8_t> rx,
                         std::span<const uint8_t> tx, float battery, char separator);

// Appends to the extended protocol; false when the file cannot be opened or
// written.
bool AppendScanLog(const std::string& path, const std::string& text);

}  // namespace radionet_scanner
