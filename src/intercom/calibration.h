#pragma once
// Test-control of the talk units and the automatic calibration of their
// level thresholds: the tests and where their results go, the operations
// on a level column, and a calibration series that runs one test N times,
// averages every unit's values and proposes a percentage of the mean.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace intercom {

// Result values: 254 not tested, 255 not available.
inline constexpr uint8_t kVtiNotTested = 254;
inline constexpr uint8_t kVtiUnavailable = 255;

// The test's name in the log ("" for an unknown code) and its result
// column (3, 5, 7, 9, 10).
std::string VtiTestName(uint8_t code);
int VtiTestColumn(uint8_t code);
// The log lines of a result record (byte 0 code, byte 2 unit count n,
// bytes 3.. the values; at most 54 values fit the record).
std::vector<std::string> VtiTestLog(const uint8_t (&record)[57], bool ok);

// Level columns 2, 4, 6, 8. A level cell holds "" or a number 0..255;
// operations on a column of cells, each nullopt-free: an empty cell counts
// 0 where it is added to.
enum class VtiLevelOp { kSet, kIncrease, kDecrease };
// The column's cells after the operation with `value` (set 0..255,
// increase/decrease 1..255; false for a value outside that).
bool VtiApplyLevelOp(std::vector<std::string>& cells, VtiLevelOp op, int value);
// Levels from results: result x percent / 100, at least 1, for results not 0.
bool VtiAutoLevels(std::vector<std::string>& cells, const std::vector<std::string>& results, int percent);
// The level byte of a cell to be written; nullopt for an empty cell or one
// that is no number 0..255 (never cut to its low byte).
std::optional<uint8_t> VtiLevelByte(const std::string& cell);

// One calibration series.
class VtiCalibration {
 public:
  explicit VtiCalibration(int level_column);

  int column() const { return column_; }
  uint8_t code() const { return code_; }
  std::string Header() const;
  // The settings key, default and range of the percentage.
  const char* PercentKey() const { return column_ == 2 ? "Proc2" : "Proc"; }
  int PercentDefault() const { return column_ == 2 ? 200 : 50; }
  int PercentMin() const { return column_ == 2 ? 100 : 10; }
  int PercentMax() const { return column_ == 2 ? 1000 : 100; }

  // N limited to 1..200; sums cleared, run 0.
  void Start(int runs);
  int runs() const { return runs_; }
  int run() const { return run_; }
  bool Running() const { return run_ >= 0; }

  enum class Outcome { kIgnored, kNextRun, kDone, kFailed, kWrongCode };
  // A test result: the run's values are taken (254 and 255 add nothing).
  Outcome OnTestResult(const uint8_t (&record)[57], bool ok);
  // The value unit k gave in run r (-1 none), its mean over the runs done.
  int Value(int run, int unit) const;
  int Mean(int unit) const;
  // Levels of the present units 1..count-1 (bit 5 of `present_flags`):
  // (sum / N) x percent / 100; -1 for the others and unit 0.
  std::vector<int> Levels(int percent, const std::vector<uint8_t>& present_flags) const;

 private:
  int column_;
  uint8_t code_;
  int runs_ = 0;
  int run_ = -1;
  int done_ = 0;
  std::array<int32_t, 64> sums_{};
  std::vector<std::array<int, 64>> values_;
};

}  // namespace intercom
