#include "electricity/stored_choices.h"

#include <algorithm>

#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"
#include "foundation/stored_choice.h"

namespace electricity {

int ReadMeterChoice(const TFastIniFile& ini, const MeterChoice& choice, foundation::SavedFileCheck* check) {
  // A number of the range that is none of the window's speeds keeps the
  // default too.
  return static_cast<int>(foundation::ReadStoredNumberOf(
      ini, choice.section, choice.key, choice.fallback, choice.min, choice.max,
      [&choice](int64_t value) {
        return choice.list.empty() || std::find(choice.list.begin(), choice.list.end(), value) != choice.list.end();
      },
      check));
}

}  // namespace electricity
