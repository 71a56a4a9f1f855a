#pragma once
// The answer time-outs a window's settings may hold and what the window
// must make of each when it opens: a number within its range as stored, one
// outside it brought to the nearer end (-1 and 0 would never wait or never
// let a wait end, 2147483647 is 24 days), and no number at all (no key, an
// empty value, text) the window's default.

#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"

namespace testsupport {

struct StoredTimeoutCase {
  bool present;        // false: the key is not in the file
  std::string stored;  // the value as the file holds it
  int expected;        // the time-out the window takes
};

inline std::vector<StoredTimeoutCase> StoredTimeoutCases(int default_ms, int min_ms, int max_ms, int in_range_ms) {
  return {
      {false, "", default_ms},
      {true, "", default_ms},
      {true, "abc", default_ms},
      {true, "300ms", default_ms},
      {true, "-1", min_ms},
      {true, "0", min_ms},
      {true, "2147483647", max_ms},
      {true, "99999999999", max_ms},
      {true, std::to_string(in_range_ms), in_range_ms},
  };
}

// Writes the case's value into `section` (the section is emptied first:
// the key is missing for a case without one).
inline void StoreTimeout(TFastIniFile& ini, const std::string& section, const std::string& key,
                         const StoredTimeoutCase& c) {
  ini.EraseSection(section);
  if (c.present) ini.WriteString(section, key, c.stored);
}

inline std::string Describe(const StoredTimeoutCase& c) { return c.present ? "\"" + c.stored + "\"" : "(no key)"; }

}  // namespace testsupport
