#include "devkit/stored_timeout.h"

#include <algorithm>
#include <cstdint>

#include "foundation/fast_ini_file.h"
#include "foundation/my_ini_file.h"
#include "foundation/typed_number.h"

namespace devkit {

int ClampTimeout(int64_t value, TimeoutRange range) {
  return static_cast<int>(std::clamp<int64_t>(value, range.min_ms, std::max(range.min_ms, range.max_ms)));
}

namespace {

// The stored text (none: the key is missing) as a time-out in the range.
int StoredTimeoutOf(bool present, const std::string& stored, int default_ms, TimeoutRange range) {
  if (!present) return ClampTimeout(default_ms, range);
  // A number of any size is brought into the range; a text that is not a
  // number alone (a slip of an editor, "abc", "300ms") says nothing about
  // the wanted time and reads as the window's default.
  foundation::NumberRules rules;
  rules.overflow = foundation::Overflow::Saturate;
  rules.min = INT64_MIN / 2;
  rules.max = INT64_MAX / 2;
  const foundation::TypedNumber n = foundation::ParseTypedNumber(stored, rules);
  if (!n.digits || !n.whole) return ClampTimeout(default_ms, range);
  return ClampTimeout(n.value, range);
}

}  // namespace

int ReadStoredTimeout(const TFastIniFile& ini, const std::string& section, const std::string& key, int default_ms,
                      TimeoutRange range) {
  const bool present = ini.ValueExists(section, key);
  return StoredTimeoutOf(present, present ? ini.ReadString(section, key, "") : std::string(), default_ms, range);
}

int ReadStoredTimeout(TMYIniFile& ini, const std::string& section, const std::string& key, int default_ms,
                      TimeoutRange range) {
  const bool present = ini.ValueExists(section, key);
  return StoredTimeoutOf(present, present ? ini.ReadString(section, key, "") : std::string(), default_ms, range);
}

}  // namespace devkit
