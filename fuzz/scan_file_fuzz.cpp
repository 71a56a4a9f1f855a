// Arbitrary bytes as a threshold scanner's ".scan" file: the counts and the
// probes read back through the file text unchanged, and the score and the
// texts of any counts stay within their bounds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "multiline/threshold_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const multiline::ScanCounts scan =
      multiline::ParseScanFile(std::string_view(reinterpret_cast<const char*>(data), size));
  const multiline::ScanCounts back = multiline::ParseScanFile(multiline::ScanFileText(scan));
  if (back.probes != scan.probes || back.counts != scan.counts) std::abort();
  (void)multiline::ScanScore(scan);
  (void)multiline::ScoreText(scan, (size & 1) != 0);
  for (int k = 0; k < multiline::kScanThresholds; k += 51) (void)multiline::DescribeThreshold(scan, k, true);
  return 0;
}
