#include "foundation/stored_number.h"

#include <algorithm>
#include <cstdint>

#include "foundation/fast_ini_file.h"
#include "foundation/my_ini_file.h"
#include "foundation/typed_number.h"

namespace foundation {

int BoundStoredText(bool present, const std::string& stored, int default_value, int min, int max) {
  const int64_t high = std::max(min, max);
  const auto bound = [&](int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, min, high)); };
  if (!present) return bound(default_value);
  // A number of any size is brought into the range; a text that is not a
  // number alone (a slip of an editor, "abc", "300ms") says nothing about
  // the wanted value and reads as the default.
  NumberRules rules;
  rules.overflow = Overflow::Saturate;
  rules.min = INT64_MIN / 2;
  rules.max = INT64_MAX / 2;
  const TypedNumber n = ParseTypedNumber(stored, rules);
  if (!n.digits || !n.whole) return bound(default_value);
  return bound(n.value);
}

int ReadStoredBounded(const TFastIniFile& ini, const std::string& section, const std::string& key, int default_value,
                      int min, int max) {
  const bool present = ini.ValueExists(section, key);
  return BoundStoredText(present, present ? ini.ReadString(section, key, "") : std::string(), default_value, min, max);
}

int ReadStoredBounded(TMYIniFile& ini, const std::string& section, const std::string& key, int default_value, int min,
                      int max) {
  const bool present = ini.ValueExists(section, key);
  return BoundStoredText(present, present ? ini.ReadString(section, key, "") : std::string(), default_value, min, max);
}

}  // namespace foundation
