#pragma once
// A choice the program remembers for the operator between visits (a
// register address, a port, a speed, a retransmitter) that a window shows
// filled in before use, or takes as the default of a write. What is stored
// is not always what the window's own input let through: a settings file
// edited by hand or left by another copy of the program may hold "abc", an
// empty value, "7x" or a number beyond the field. Such a value is never
// shown as 0, as its leading digits or cut into the field's range: the
// field keeps its documented default or stays empty, and the refusal names
// the file's line for whoever wants to show it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class TFastIniFile;

namespace foundation {

class SavedFileCheck;

// What a remembered number gave.
struct StoredChoice {
  std::optional<int64_t> value;  // the number to show, or none (an empty field)
  bool damaged = false;          // the stored text was no whole number of the range
};

// The whole decimal number stored under `key` in `section`, within
// [min, max]. A missing key gives `fallback` (the field's documented
// default, or none); a damaged one gives `damaged_fallback` and, with
// `check`, its refusal naming the line.
StoredChoice ReadStoredChoice(const TFastIniFile& ini, const std::string& section, const std::string& key,
                              std::optional<int64_t> fallback, std::optional<int64_t> damaged_fallback, int64_t min,
                              int64_t max, SavedFileCheck* check = nullptr);

// The same where a missing and a damaged number both keep `fallback`, so
// there is always a number to show.
int64_t ReadStoredNumber(const TFastIniFile& ini, const std::string& section, const std::string& key, int64_t fallback,
                         int64_t min, int64_t max, SavedFileCheck* check = nullptr);

// A colour a window keeps (0x00BBGGRR, 0..0xFFFFFF) read as ReadStoredNumber
// reads it: a damaged or larger one keeps `fallback`, never cut to 24 bits.
inline constexpr int64_t kHighestStoredColour = 0xFFFFFF;
uint32_t ReadStoredColour(const TFastIniFile& ini, const std::string& section, const std::string& key,
                          uint32_t fallback, SavedFileCheck* check = nullptr);

// The same where the number must also be one the window knows (`known`: a
// speed of its list, say): a number of the range it does not know keeps
// `fallback` too and is refused in `check`.
int64_t ReadStoredNumberOf(const TFastIniFile& ini, const std::string& section, const std::string& key,
                           int64_t fallback, int64_t min, int64_t max, const std::function<bool(int64_t)>& known,
                           SavedFileCheck* check = nullptr);

// The same for a text the caller read itself (`present` false: the key was
// missing).
StoredChoice StoredChoiceOf(bool present, const std::string& text, const std::string& section, const std::string& key,
                            std::optional<int64_t> fallback, std::optional<int64_t> damaged_fallback, int64_t min,
                            int64_t max, SavedFileCheck* check = nullptr);

}  // namespace foundation
