/*
 * Reads the windows' stored line speeds through ReadStoredNumberOf, giving it a default, a range
 * and a membership test.
 */
#include "engineering/stored_speeds.h"

#include <algorithm>
#include <iterator>

#include "engineering/zbbus_io_module.h"
#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"
#include "foundation/stored_choice.h"

namespace engineering {

// The test is needed besides the range because index 9 lies inside 4..11 but is no offered speed.
int32_t LoadZbBaudIndex(const TFastIniFile& ini, const std::string& section, foundation::SavedFileCheck* check) {
  return static_cast<int32_t>(foundation::ReadStoredNumberOf(
      ini, section, "Baud", 7, 4, 11, [](int64_t index) { return ZbIndexBaud(static_cast<int>(index)) != 0; },
      check));
}

// The range comes from the table's ends, so kZibBauds must stay ascending. 14400 is within it, yet
// the lookup refuses it.
int LoadZibBaud(const TFastIniFile& ini, const std::string& section, foundation::SavedFileCheck* check) {
  return static_cast<int>(foundation::ReadStoredNumberOf(
      ini, section, "Baud", 115200, kZibBauds[0], kZibBauds[std::size(kZibBauds) - 1],
      [](int64_t baud) { return std::find(std::begin(kZibBauds), std::end(kZibBauds), baud) != std::end(kZibBauds); },
      check));
}

}  // namespace engineering
