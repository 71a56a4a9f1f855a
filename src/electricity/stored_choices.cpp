#include "electricity/stored_choices.h"

#include <algorithm>

#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"
#include "foundation/stored_choice.h"

namespace electricity {

int ReadMeterChoice(const TFastIniFile& ini, const MeterChoice& choice, foundation::SavedFileCheck* check) {
  const foundation::StoredChoice stored = foundation::ReadStoredChoice(
      ini, choice.section, choice.key, choice.fallback, choice.fallback, choice.min, choice.max, check);
  const int value = static_cast<int>(*stored.value);
  if (stored.damaged || choice.list.empty() || std::find(choice.list.begin(), choice.list.end(), value) != choice.list.end())
    return value;
  // A number of the range that is none of the window's speeds.
  if (check) check->RefuseIni(choice.section, choice.key);
  return choice.fallback;
}

}  // namespace electricity
