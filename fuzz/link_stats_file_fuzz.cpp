// Arbitrary bytes as a site's link-statistics file ("zvd.dat"): the last
// block is read without trusting its count and never gives more records
// than asked or than the bytes hold.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "site/link_stats_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  SLinkStatRecord records[255];
  double time = 0;
  const int count = site::ParseLastLinkStats(bytes, records, 255, &time);
  if (count < 0 || count > 255 || static_cast<size_t>(count) * 12 > size) std::abort();
  SLinkStatRecord few[3];
  if (site::ParseLastLinkStats(bytes, few, 3, &time) > 3) std::abort();
  return 0;
}
