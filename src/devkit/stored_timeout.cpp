#include "devkit/stored_timeout.h"

#include <algorithm>

#include "foundation/fast_ini_file.h"

namespace devkit {

int ClampTimeout(int64_t value, TimeoutRange range) {
  return static_cast<int>(std::clamp<int64_t>(value, range.min_ms, std::max(range.min_ms, range.max_ms)));
}

int ReadStoredTimeout(const TFastIniFile& ini, const std::string& section, const std::string& key, int default_ms,
                      TimeoutRange range) {
  // A number too large for an int reads as the largest int.
  return ClampTimeout(ini.ReadInteger(section, key, default_ms), range);
}

}  // namespace devkit
