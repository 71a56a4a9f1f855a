/*
 * Measures how often a block answers at each line receive threshold and turns the counts into
 * percentages, texts and scan files. TPorogThread fills a ScanCounts owned by its creator and
 * reports progress through a shared position; the formatting functions only read the counts. The
 * worker never sets the probe count, and the figures stay 0 or empty while it is 0. Divisions are
 * whole-number ones, so their order affects the results.
 */
#include "multiline/threshold_scan.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "foundation/saved_file_check.h"
#include "link/connection_kinds.h"

namespace multiline {

namespace {

// One decimal integer of a scan file's value (blanks around it allowed).
bool ScanFileNumber(std::string_view text, int32_t* value) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  // The longest 32-bit number takes 11 characters, so 12 is enough and longer text is refused
  // unread.
  if (text.empty() || text.size() > 12) return false;
  // A string_view need not end in a zero byte, which strtoll requires, hence the copy.
  const std::string digits(text);
  char* end = nullptr;
  errno = 0;
  const long long number = std::strtoll(digits.c_str(), &end, 10);
  // The end test refuses text with anything after the digits, such as "12x".
  if (errno != 0 || *end != '\0' || number < INT32_MIN || number > INT32_MAX) return false;
  *value = static_cast<int32_t>(number);
  return true;
}

}  // namespace

ScanType ScanTypeOf(int type) {
  switch (type) {
    case 0: return {16, 1};
    case 2: return {4, 4};
    case 3: return {1, 4};
    // Type 1 and any unknown number. Over all 256 thresholds this makes 128 x 8 = 1024 probes,
    // against 4096 for type 0 and 64 for type 3.
    default: return {8, 2};
  }
}

bool IsFnvScale(int32_t kind) { return link_layer::UsesFnvThresholdScale(kind); }

int DisplayThreshold(int t, bool fnv_scale) { return fnv_scale ? t - 30 : t - 128; }

float ThresholdVolts(int t, bool fnv_scale) {
  // The last threshold, 255, gives 5 V on the ФНВ scale and 3 V on the other.
  const float volts = static_cast<float>(t) * 5.0f / 255.0f;
  return fnv_scale ? volts : volts - 2.0f;
}

int ThresholdQuality(const ScanCounts& scan, int k) {
  if (scan.probes == 0 || k < 0 || k >= kScanThresholds) return 0;
  // Multiplied in 64 bits, because a count from a file may be as large as 2^31-1. 13 answers of 16
  // give 81.
  return static_cast<int>(static_cast<int64_t>(scan.counts[static_cast<size_t>(k)]) * 100 / scan.probes);
}

std::string DescribeThreshold(const ScanCounts& scan, int k, bool fnv_scale) {
  if (k < 0 || k >= kScanThresholds) return std::string();
  return "Порог=" + std::to_string(DisplayThreshold(k, fnv_scale)) + "   Качество=" +
         std::to_string(ThresholdQuality(scan, k)) + " %    U=" +
         foundation::FormatFixedPoint(static_cast<double>(ThresholdVolts(k, fnv_scale)), 2) + " В";
}

int ScanScore(const ScanCounts& scan) {
  if (scan.probes == 0) return 0;
  int64_t sum = 0;
  for (const int32_t c : scan.counts) sum += c;
  // Dividing by the probes first drops a remainder: a sum of 4095 at 16 probes gives 255 and a
  // score of 99, and only the full 4096 gives 100.
  return static_cast<int>(sum / scan.probes * 100 / 256);
}

std::string WorkingRangeText(const ScanCounts& scan, bool fnv_scale) {
  if (scan.probes == 0) return std::string();
  // Rounded down: 16 probes give a limit of 1, so two answers are needed; 4 probes give 0, so one
  // is enough.
  const int64_t limit = static_cast<int64_t>(scan.probes) * 10 / 100;
  int lo = -1, hi = -1;
  for (int k = 0; k < kScanThresholds; ++k) {
    if (scan.counts[static_cast<size_t>(k)] <= limit) continue;
    if (lo < 0) lo = k;
    // Ends as the last threshold above the limit. Weak thresholds between lo and hi stay in the
    // range and lower its mean.
    hi = k;
  }
  if (lo < 0) lo = hi = 0;
  // Also drops a range of a single threshold, not only an empty one.
  if (hi <= lo) return std::string();
  int64_t sum = 0;
  for (int k = lo; k <= hi; ++k) sum += scan.counts[static_cast<size_t>(k)];
  // Mean quality over the range: counts 16 and 8 at 16 probes give 2400 / 2 / 16 = 75.
  const int64_t m = sum * 100 / (hi - lo + 1) / scan.probes;
  return " (" + std::to_string(DisplayThreshold(lo, fnv_scale)) + ".." + std::to_string(DisplayThreshold(hi, fnv_scale)) +
         "=" + std::to_string(m) + "% )";
}

std::string ScoreText(const ScanCounts& scan, bool fnv_scale) {
  return "Показатель: " + std::to_string(ScanScore(scan)) + " %" + WorkingRangeText(scan, fnv_scale);
}

std::string SelectedThresholdText(int t) {
  // No scale flag is taken: the shift is 30 for every connection kind. Threshold 130 gives "2.55 В
  // (100)".
  return foundation::FormatFixedPoint(static_cast<double>(static_cast<float>(t) * 5.0f / 255.0f), 2) + " В (" +
         std::to_string(t - 30) + ")";
}

std::string ScanFileText(const ScanCounts& scan) {
  std::string text = "[Setup]\r\nQ=" + std::to_string(scan.probes) + "\r\n[Data]\r\n";
  // All 256 counts are written, zeros included, under the section and key names that ParseScanFile
  // looks for.
  for (int k = 0; k < kScanThresholds; ++k)
    text += std::to_string(k) + "=" + std::to_string(scan.counts[static_cast<size_t>(k)]) + "\r\n";
  return text;
}

std::optional<ScanCounts> ParseScanFile(std::string_view text, const std::string& path, std::string* error) {
  ScanCounts scan;
  // Stands when the file has no Q line.
  scan.probes = 256;
  foundation::SavedFileCheck check(path, text);
  enum class Section { kOther, kSetup, kData } section = Section::kOther;
  size_t at = 0;
  int number = 0;
  while (at < text.size()) {
    // Counted before blank lines and comments are skipped, so an error names the line as an editor
    // numbers it.
    ++number;
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      // The names must match exactly, case included; lines under any other heading are ignored.
      section = line == "[Setup]" ? Section::kSetup : line == "[Data]" ? Section::kData : Section::kOther;
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || section == Section::kOther) continue;
    std::string_view key = line.substr(0, eq);
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    // The probes and the counts the file holds are whole numbers (a damaged
    // one is never read as 0); other keys are not read.
    int32_t k = -1;
    const bool count = section == Section::kData && ScanFileNumber(key, &k) && k >= 0 && k < kScanThresholds;
    if (!count && !(section == Section::kSetup && key == "Q")) continue;
    const std::optional<int64_t> value = check.LineInteger(number, line.substr(eq + 1), 0, INT32_MAX);
    // The first bad value ends the reading, and the check below then drops the counts gathered so
    // far. A repeated key is no error: its later value replaces the earlier one.
    if (!value) break;
    if (count) {
      scan.counts[static_cast<size_t>(k)] = static_cast<int32_t>(*value);
    } else {
      scan.probes = static_cast<int>(*value);
    }
  }
  if (!check.ok()) {
    if (error) *error = check.error();
    return std::nullopt;
  }
  return scan;
}

// The thread starts inside the initializer list. That works because thread_ is the last member
// declared, so the callbacks and flags it uses are already built; a member added after it would
// not be. The counts and the position are held by reference and must outlive this object.
TPorogThread::TPorogThread(ScanCounts& scan, std::atomic<int>& position, int scan_type, WriteThreshold write,
                           Probe probe, MainCall on_main)
    : scan_(scan),
      position_(position),
      type_(ScanTypeOf(scan_type)),
      write_(std::move(write)),
      probe_(std::move(probe)),
      on_main_(std::move(on_main)),
      thread_([this] { Execute(); }) {}

TPorogThread::~TPorogThread() {
  Terminate();
  WaitFor();
}

void TPorogThread::WaitFor() {
  // The joinable test allows a wait before the destructor waits again. Joining lasts until a probe
  // in progress returns, so on_main must still be able to complete it.
  if (thread_.joinable()) thread_.join();
}

void TPorogThread::Execute() {
  // Stopping is noticed only between thresholds, after all probes of the current one.
  while (!terminated_.load(std::memory_order_acquire)) {
    const int i = position_.load(std::memory_order_acquire);
    if (i >= kScanThresholds) break;
    if (!write_(static_cast<uint8_t>(i))) {
      failed_.store(true, std::memory_order_release);
      break;
    }
    int good = 0;
    for (int n = 0; n < type_.probes; ++n) {
      // The function uses the local counter by reference, so on_main has to finish running it
      // before returning.
      on_main_([this, &good] {
        uint8_t id = 0;
        if (probe_(&id)) {
          ++good;
          last_id_.store(id, std::memory_order_release);
        }
      });
    }
    // A coarse type gives its one result to all thresholds of the step; the bound stops a sweep
    // started at 254 with step 4 after 255.
    for (int j = 0; j < type_.step && i + j < kScanThresholds; ++j) scan_.counts[static_cast<size_t>(i + j)] = good;
    // A stop or a new position set meanwhile by the window wins.
    int expected = i;
    // Moves on only if the position is still i. Its release order publishes the plain counts
    // written above, so storing them later would let a reader see unfinished values.
    position_.compare_exchange_strong(expected, i + type_.step, std::memory_order_acq_rel);
  }
  // Set on every way out, a failed write included, so Failed() has to be asked as well.
  done_.store(true, std::memory_order_release);
}

}  // namespace multiline
