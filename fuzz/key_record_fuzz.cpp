// Arbitrary text as a typed touch-memory key: any text gives a record, and a
// valid code prints and parses back to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "site/ds1990_key.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const SDs1990Key key = Ds1990KeyFromText(text);
  if (key.name[0] != 0) std::abort();
  const std::string hex = Ds1990CodeToHex(key.code);
  uint8_t back[8] = {};
  if (ParseDs1990Code(back, hex) != IsValidDs1990Code(key.code)) std::abort();
  if (std::memcmp(back, key.code, 8) != 0) std::abort();
  (void)Ds1990KeyToText(key);
  return 0;
}
