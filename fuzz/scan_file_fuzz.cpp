// Arbitrary bytes as a threshold scanner's ".scan" file: a file taken reads
// back through its own text unchanged, and the score and the texts of any
// counts stay within their bounds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "multiline/threshold_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::optional<multiline::ScanCounts> taken =
      multiline::ParseScanFile(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!taken) return 0;
  const multiline::ScanCounts& scan = *taken;
  const std::optional<multiline::ScanCounts> back = multiline::ParseScanFile(multiline::ScanFileText(scan));
  if (!back || back->probes != scan.probes || back->counts != scan.counts) std::abort();
  (void)multiline::ScanScore(scan);
  (void)multiline::ScoreText(scan, (size & 1) != 0);
  for (int k = 0; k < multiline::kScanThresholds; k += 51) (void)multiline::DescribeThreshold(scan, k, true);
  return 0;
}
