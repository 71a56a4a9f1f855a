#pragma once
// The line threshold scanner without its window: how well one block on the
// controller's line is heard at every setting of the controller's line
// receive threshold. A sweep writes the thresholds 0..255 in steps of the
// scanner type, probes the block's ID a fixed number of times at each and
// keeps the good answers per threshold; the counts give each threshold's
// quality, the sweep's score and its working range, and they are kept in
// ".scan" files.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace multiline {

inline constexpr int kScanThresholds = 256;

// Probes per threshold and thresholds filled per measurement of the
// scanner types 0..3 ("Нормальный", "Быстрый", "Грубый", "Дискретный").
struct ScanType {
  int probes;
  int step;
};
ScanType ScanTypeOf(int type);

// The ФНВ scale of the connection kinds whose row says so (ФНВ-Т, ФНВ-М,
// ФНВ-МЕ): threshold t shows as t - 30 and t x 5 / 255 V; every other kind:
// t - 128 and t x 5 / 255 - 2 V.
bool IsFnvScale(int32_t connection_kind);
int DisplayThreshold(int t, bool fnv_scale);
float ThresholdVolts(int t, bool fnv_scale);

// The answer counts of a sweep or a scan file and their probes per
// threshold (0 until the graph is first painted).
struct ScanCounts {
  std::array<int32_t, kScanThresholds> counts{};
  int probes = 0;
};

// c x 100 div P (0 when P is 0).
int ThresholdQuality(const ScanCounts& scan, int k);
// "Порог=..   Качество=.. %    U=..В" of threshold k (empty past 255).
std::string DescribeThreshold(const ScanCounts& scan, int k, bool fnv_scale);
// ((sum of the counts) div P) x 100 div 256.
int ScanScore(const ScanCounts& scan);
// " (lo..hi=M% )" over the thresholds with more than P x 10 div 100 good
// answers, or empty.
std::string WorkingRangeText(const ScanCounts& scan, bool fnv_scale);
// "Показатель: S %" and the working range.
std::string ScoreText(const ScanCounts& scan, bool fnv_scale);
// "<volts> В (<n>)" of the selected threshold: t x 5 / 255 with two decimals
// (an exact half rounded away from zero) and t - 30.
std::string SelectedThresholdText(int t);

// The ".scan" file: [Setup] Q = the probes, [Data] "0".."255" = the counts.
std::string ScanFileText(const ScanCounts& scan);
// Q defaults to 256 and a missing count to 0. Only the two sections are
// read; a probe count or count that is no whole number of 0..2^31-1 refuses
// the file: nothing, with the text naming `path` and the line in `error`.
std::optional<ScanCounts> ParseScanFile(std::string_view text, const std::string& path = std::string(),
                                        std::string* error = nullptr);

// The sweep's worker: writes each threshold itself and has each probe run
// through `on_main` (the window's thread; a test may run it in place). It
// fills `counts` of a step before it moves `position` on, so a reader that
// sees `position` may read every count below it.
class TPorogThread {
 public:
  using MainCall = std::function<void(const std::function<void()>&)>;
  // Writes threshold t; true when the controller took it.
  using WriteThreshold = std::function<bool(uint8_t)>;
  // One probe of the block: the answer's ID byte, or false.
  using Probe = std::function<bool(uint8_t* id)>;

  TPorogThread(ScanCounts& scan, std::atomic<int>& position, int scan_type, WriteThreshold write, Probe probe,
               MainCall on_main);
  // Tells the loop to stop and waits for it.
  ~TPorogThread();
  TPorogThread(const TPorogThread&) = delete;
  TPorogThread& operator=(const TPorogThread&) = delete;

  void Terminate() { terminated_.store(true, std::memory_order_release); }
  void WaitFor();
  bool Failed() const { return failed_.load(std::memory_order_acquire); }
  bool Done() const { return done_.load(std::memory_order_acquire); }
  // The ID of the sweep's last good probe, 0 when none.
  uint8_t LastId() const { return last_id_.load(std::memory_order_acquire); }

 private:
  void Execute();

  ScanCounts& scan_;
  std::atomic<int>& position_;
  ScanType type_;
  WriteThreshold write_;
  Probe probe_;
  MainCall on_main_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> failed_{false};
  std::atomic<bool> done_{false};
  std::atomic<uint8_t> last_id_{0};
  std::thread thread_;
};

}  // namespace multiline
