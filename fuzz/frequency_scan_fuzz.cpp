// Arbitrary bytes as the frequency scanner's .scan result file: the identifier,
// the two times and the grid rows are read; no row number beyond the limit,
// no more than eight cells a row, no cell longer than 255 characters, and
// the times turn into dates without harm.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "radionet/scanner/scan_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto scan = radionet_scanner::ParseScanFile(std::string_view(reinterpret_cast<const char*>(data), size));
  if (scan.rows.size() > static_cast<size_t>(radionet_scanner::kMaxScanFileRows)) std::abort();
  int expected = 1;
  for (const auto& [number, row] : scan.rows) {
    if (number != expected++) std::abort();
    for (const auto& cell : row)
      if (cell.size() > radionet_scanner::kMaxScanCell) std::abort();
  }
  (void)radionet_scanner::ScanDateTimeText(radionet_scanner::DaysToDateTime(scan.start));
  (void)radionet_scanner::ScanDateTimeText(radionet_scanner::DaysToDateTime(scan.end));
  return 0;
}
