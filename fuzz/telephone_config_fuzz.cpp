// Arbitrary bytes as the telephone driver's "P9.BCF": the reader takes any
// input without a fault and never leaves a station name unterminated in
// its own field when it converts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "site/telephone_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static SP9Station stations[kP9Stations];
  site::ReadP9ConfigBytes(bytes, false, stations);
  if (site::ReadP9ConfigBytes(bytes, true, stations)) {
    for (const SP9Station& s : stations) {
      if (s.bytes[99] != 0) std::abort();
      (void)s.Name();
    }
  }
  return 0;
}
