#include "engineering/stored_speeds.h"

#include <algorithm>
#include <iterator>

#include "engineering/zbbus_io_module.h"
#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"
#include "foundation/stored_choice.h"

namespace engineering {

namespace {

// The stored number of [min, max] when `known` takes it, else `fallback`.
template <typename Known>
int ReadSpeed(const TFastIniFile& ini, const std::string& section, const char* key, int fallback, int min, int max,
              Known known, foundation::SavedFileCheck* check) {
  const foundation::StoredChoice stored =
      foundation::ReadStoredChoice(ini, section, key, fallback, fallback, min, max, check);
  const int value = static_cast<int>(*stored.value);
  if (stored.damaged || known(value)) return value;
  if (check) check->RefuseIni(section, key);
  return fallback;
}

}  // namespace

int32_t LoadZbBaudIndex(const TFastIniFile& ini, const std::string& section, foundation::SavedFileCheck* check) {
  return ReadSpeed(ini, section, "Baud", 7, 4, 11, [](int index) { return ZbIndexBaud(index) != 0; }, check);
}

int LoadZibBaud(const TFastIniFile& ini, const std::string& section, foundation::SavedFileCheck* check) {
  return ReadSpeed(
      ini, section, "Baud", 115200, kZibBauds[0], kZibBauds[std::size(kZibBauds) - 1],
      [](int baud) { return std::find(std::begin(kZibBauds), std::end(kZibBauds), baud) != std::end(kZibBauds); },
      check);
}

}  // namespace engineering
