/*
 * Reads a window's time-out from either settings format and bounds it to the window's range; both
 * readers hand the stored text to one shared routine.
 */
#include "devkit/stored_timeout.h"

#include <algorithm>
#include <cstdint>

#include "foundation/fast_ini_file.h"
#include "foundation/my_ini_file.h"
#include "foundation/stored_number.h"

namespace devkit {

int ClampTimeout(int64_t value, TimeoutRange range) {
  // std::clamp needs its low bound not above its high one, so the high one is raised: 50..20 acts
  // as 50..50. Clamping in 64 bits before the cast keeps large values from wrapping.
  return static_cast<int>(std::clamp<int64_t>(value, range.min_ms, std::max(range.min_ms, range.max_ms)));
}

int ReadStoredTimeout(const TFastIniFile& ini, const std::string& section, const std::string& key, int default_ms,
                      TimeoutRange range) {
  const bool present = ini.ValueExists(section, key);
  return foundation::BoundStoredText(present, present ? ini.ReadString(section, key, "") : std::string(), default_ms,
                                     range.min_ms, range.max_ms);
}

int ReadStoredTimeout(TMYIniFile& ini, const std::string& section, const std::string& key, int default_ms,
                      TimeoutRange range) {
  const bool present = ini.ValueExists(section, key);
  return foundation::BoundStoredText(present, present ? ini.ReadString(section, key, "") : std::string(), default_ms,
                                     range.min_ms, range.max_ms);
}

}  // namespace devkit
