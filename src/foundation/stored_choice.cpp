/*
 * Turns a settings entry into a number, keeping a missing key apart from a damaged text. The
 * functions that read the file go through ReadStoredChoice, which fetches the text and leaves the
 * decision to StoredChoiceOf; the others narrow its result to a plain number, a colour or a value
 * the caller's predicate accepts. A fallback is returned as given, with no check against the
 * range.
 */
#include "foundation/stored_choice.h"

#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"
#include "foundation/typed_number.h"

namespace foundation {

StoredChoice StoredChoiceOf(bool present, const std::string& text, const std::string& section, const std::string& key,
                            std::optional<int64_t> fallback, std::optional<int64_t> damaged_fallback, int64_t min,
                            int64_t max, SavedFileCheck* check) {
  if (!present) return {fallback, false};
  const std::optional<int64_t> value =
      check ? check->IniInteger(section, key, text, min, max) : ReadFieldInteger(text, min, max);
  if (value) return {value, false};
  return {damaged_fallback, true};
}

StoredChoice ReadStoredChoice(const TFastIniFile& ini, const std::string& section, const std::string& key,
                              std::optional<int64_t> fallback, std::optional<int64_t> damaged_fallback, int64_t min,
                              int64_t max, SavedFileCheck* check) {
  const bool present = ini.ValueExists(section, key);
  return StoredChoiceOf(present, present ? ini.ReadString(section, key, "") : std::string(), section, key, fallback,
                        damaged_fallback, min, max, check);
}

int64_t ReadStoredNumber(const TFastIniFile& ini, const std::string& section, const std::string& key, int64_t fallback,
                         int64_t min, int64_t max, SavedFileCheck* check) {
  // Both fallbacks are given, so each path of StoredChoiceOf returns a value and the dereference
  // never meets an empty optional.
  return *ReadStoredChoice(ini, section, key, fallback, fallback, min, max, check).value;
}

uint32_t ReadStoredColour(const TFastIniFile& ini, const std::string& section, const std::string& key,
                          uint32_t fallback, SavedFileCheck* check) {
  return static_cast<uint32_t>(ReadStoredNumber(ini, section, key, fallback, 0, kHighestStoredColour, check));
}

int64_t ReadStoredNumberOf(const TFastIniFile& ini, const std::string& section, const std::string& key,
                           int64_t fallback, int64_t min, int64_t max, const std::function<bool(int64_t)>& known,
                           SavedFileCheck* check) {
  const StoredChoice stored = ReadStoredChoice(ini, section, key, fallback, fallback, min, max, check);
  // A damaged entry has already become the fallback, so it is not put to the predicate. With a
  // range of 1 to 10 and a predicate that knows 2 and 4, a stored 3 passes the range but ends in
  // the refusal below.
  if (stored.damaged || known(*stored.value)) return *stored.value;
  if (check) check->RefuseIni(section, key);
  return fallback;
}

}  // namespace foundation
