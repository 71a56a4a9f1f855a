/*
 * Stores window bounds, numbered window values and the recent-documents list as keys of ini files.
 * Numbers are fetched as text and judged whole, integers by StoredChoiceOf and doubles by
 * StoredDecimal, so that a damaged entry yields a fallback and not a partial number. Bounds go
 * from ReadLayoutNumber through FitWindowToDesktop, which also recognises the marker for bounds
 * never saved. The window routines work on an ini object the caller has opened and let exceptions
 * pass, while the two list routines open their own file and swallow them.
 */
#include "foundation/window_placement.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>
#include <vector>

#include "foundation/ini_text.h"
#include "foundation/saved_file_check.h"
#include "foundation/stored_choice.h"

namespace {

const char kLastDocsSection[] = "LASTDOCS";
// Longest path a menu item of the list shows (the file-name limit of the
// platform the list was made for).
constexpr size_t kMaxDocumentPathChars = 259;

std::string ParamKey(int i) { return "PARAM" + std::to_string(i); }

// Moves the span [pos, pos + size) back inside [lo, lo + extent): first not
// before lo, then left by any overhang past the far edge, but never before lo.
void FitSpan(int& pos, int size, int lo, int extent) {
  // The edges are computed in long long because a start plus a size may exceed the int range.
  const long long far = static_cast<long long>(lo) + extent;
  pos = std::max(pos, lo);
  const long long end = static_cast<long long>(pos) + size;
  // With pos 1800, size 300 and a desktop of 0..1920 the end is 2100, 180 too far, so pos becomes
  // 1620. A span longer than the extent ends up starting at lo.
  if (end > far) pos = static_cast<int>(std::max<long long>(pos - (end - far), lo));
}

// A stored double as TMYIniFile::WriteFloat writes it ("0.25", "-4.5",
// "1e+06"), or typed by hand with a comma; blanks may stand around it.
// Anything else, or a number no double holds, gives nothing.
std::optional<double> StoredDecimal(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  const size_t last = text.find_last_not_of(" \t\r");
  std::string normal(text.substr(first, last - first + 1));
  // Each comma becomes a point, so "0,25" reads as 0.25, while "1,234.5" turns into "1.234.5" and
  // is refused below for its second point.
  std::replace(normal.begin(), normal.end(), ',', '.');
  // from_chars takes no leading plus, so one is removed. In "+-5" it stays, which makes the parse
  // fail instead of giving -5.
  if (normal.size() > 1 && normal[0] == '+' && normal[1] != '-') normal.erase(0, 1);
  double value = 0;
  const char* end = normal.data() + normal.size();
  const auto [stop, error] = std::from_chars(normal.data(), end, value, std::chars_format::general);
  // The stop test refuses trailing characters as in "7x"; isfinite refuses "inf" and "nan", which
  // from_chars accepts.
  if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

bool FitWindowToDesktop(int& left, int& top, int& width, int& height,
                        const TDesktopArea& desktop) {
  // The limit sits just above kBoundsNotSaved (-10000), so a single missing or damaged bound
  // rejects all four, while -9999 itself still counts as saved.
  if (left < -9999 || top < -9999 || width < -9999 || height < -9999) {
    left = 50;
    top = 50;
    width = 300;
    height = 300;
    return false;
  }
  // The size is limited before the position is fitted: FitSpan can bring both edges inside only
  // when the span is no longer than the desktop.
  width = std::min(width, desktop.Width);
  height = std::min(height, desktop.Height);
  FitSpan(left, width, desktop.Left, desktop.Width);
  FitSpan(top, height, desktop.Top, desktop.Height);
  return true;
}

int foundation::ReadLayoutNumber(TMYIniFile& ini, const std::string& section, const std::string& key, int fallback,
                                 SavedFileCheck* check) {
  // Presence is asked separately because ReadString with an empty default cannot tell a missing
  // key from an empty value, and only the latter is damage.
  const bool present = ini.ValueExists(section, key);
  const StoredChoice stored = StoredChoiceOf(present, present ? ini.ReadString(section, key, "") : std::string(),
                                             section, key, fallback, fallback, INT32_MIN, INT32_MAX, check);
  return static_cast<int>(*stored.value);
}

bool foundation::ReadWindowPlacement(TMYIniFile& ini, const std::string& section, const TDesktopArea& desktop,
                                     TWindowBounds& bounds, SavedFileCheck* check) {
  // A damaged bound reads as never saved: the window keeps its designed
  // bounds, never a bound of its leading digits.
  int left = ReadLayoutNumber(ini, section, "Left", kBoundsNotSaved, check);
  int top = ReadLayoutNumber(ini, section, "Top", kBoundsNotSaved, check);
  int width = ReadLayoutNumber(ini, section, "Width", kBoundsNotSaved, check);
  int height = ReadLayoutNumber(ini, section, "Height", kBoundsNotSaved, check);
  // On failure the substitute 50, 50, 300, 300 lands in the locals and is dropped, so the caller's
  // bounds stay as they were.
  if (!FitWindowToDesktop(left, top, width, height, desktop)) return false;
  bounds = TWindowBounds{left, top, width, height};
  return true;
}

void foundation::WriteWindowPlacement(TMYIniFile& ini, const std::string& section, const TWindowBounds& bounds) {
  ini.WriteInteger(section, "Left", bounds.Left);
  ini.WriteInteger(section, "Top", bounds.Top);
  ini.WriteInteger(section, "Width", bounds.Width);
  ini.WriteInteger(section, "Height", bounds.Height);
}

void foundation::ReadWindowParams(TMYIniFile& ini, const std::string& section, int* values, int count,
                                  const WindowParamRange* ranges, SavedFileCheck* check) {
  if (!values) return;
  // Keys count from 1 and the array from 0: PARAM1 belongs to values[0].
  for (int i = 1; i <= count; ++i) {
    const std::string key = ParamKey(i);
    const WindowParamRange range = ranges ? ranges[i - 1] : WindowParamRange{};
    const bool present = ini.ValueExists(section, key);
    // The two values ahead of the limits differ on purpose: 0 is for a missing key, the caller's
    // own entry for a damaged number. The limits are narrowed to 32 bits, so a range maximum of
    // 5000000000 acts as 2147483647 and the cast below loses nothing.
    const StoredChoice stored =
        StoredChoiceOf(present, present ? ini.ReadString(section, key, "") : std::string(), section, key, 0,
                       values[i - 1], std::max<int64_t>(range.min, INT32_MIN), std::min<int64_t>(range.max, INT32_MAX),
                       check);
    values[i - 1] = static_cast<int>(*stored.value);
  }
}

void foundation::ReadWindowParams(TMYIniFile& ini, const std::string& section, double* values, int count,
                                  SavedFileCheck* check) {
  if (!values) return;
  for (int i = 1; i <= count; ++i) {
    const std::string key = ParamKey(i);
    if (!ini.ValueExists(section, key)) {
      values[i - 1] = 0.0;
      continue;
    }
    // A refused text leaves the entry as the caller filled it, whether or not check is there to
    // record it.
    if (const std::optional<double> value = StoredDecimal(ini.ReadString(section, key, "")))
      values[i - 1] = *value;
    else if (check)
      check->RefuseIni(section, key);
  }
}

void foundation::ReadWindowParams(TMYIniFile& ini, const std::string& section, std::string* values, int count) {
  if (!values) return;
  // Any text is acceptable, so nothing is checked here, and a missing key looks the same as an
  // empty value.
  for (int i = 1; i <= count; ++i) values[i - 1] = ini.ReadString(section, ParamKey(i), "");
}

void foundation::WriteWindowParams(TMYIniFile& ini, const std::string& section, const int* values, int count) {
  if (!values) return;
  for (int i = 1; i <= count; ++i) ini.WriteInteger(section, ParamKey(i), values[i - 1]);
}

void foundation::WriteWindowParams(TMYIniFile& ini, const std::string& section, const double* values, int count) {
  if (!values) return;
  for (int i = 1; i <= count; ++i) ini.WriteFloat(section, ParamKey(i), values[i - 1]);
}

void foundation::WriteWindowParams(TMYIniFile& ini, const std::string& section, const std::string* values, int count) {
  if (!values) return;
  for (int i = 1; i <= count; ++i) ini.WriteString(section, ParamKey(i), values[i - 1]);
}

void AddLastDocument(const std::string& ini_file_name, const std::string& path) {
  if (path.empty()) return;
  try {
    TMYIniFile ini(ini_file_name);
    // The old entries are all read before the first write, since writing key 1 would otherwise
    // destroy an entry still to be moved down.
    std::vector<std::string> entries;
    entries.reserve(kLastDocumentCount);
    entries.push_back(path);
    // Only keys 1 to 9 are read: the new path takes one of the ten places, so the old tenth entry
    // gets no place in entries.
    for (int i = 1; i < kLastDocumentCount; ++i)
      entries.push_back(ini.ReadString(kLastDocsSection, std::to_string(i), ""));

    std::vector<std::string> written;
    int key = 1;
    for (const std::string& e : entries) {
      // Adding B to the list A, B, C gives entries B, A, B, C and six empty ones. B, A, C and one
      // empty text are written as keys 1 to 4, and the closing loop blanks 5 to 9. As the new path
      // comes first, its spelling is the one that is kept.
      const bool seen = std::any_of(written.begin(), written.end(), [&](const std::string& w) {
        return initext::SameTextLocale(w, e);
      });
      if (seen) continue;
      ini.WriteString(kLastDocsSection, std::to_string(key++), e);
      written.push_back(e);
    }
    // Key 10 is written only when all ten entries were distinct: after a
    // removal the old tenth entry stays where it was.
    for (; key < kLastDocumentCount; ++key) ini.WriteString(kLastDocsSection, std::to_string(key), "");
  } catch (...) {
  }
}

std::array<std::string, kLastDocumentCount> foundation::ReadLastDocuments(const std::string& ini_file_name) {
  // The strings start empty, so after an exception the result holds the entries read so far and ""
  // for the rest.
  std::array<std::string, kLastDocumentCount> docs;
  try {
    TMYIniFile ini(ini_file_name);
    for (int i = 1; i <= kLastDocumentCount; ++i)
      docs[static_cast<size_t>(i - 1)] = initext::TruncateChars(
          ini.ReadString(kLastDocsSection, std::to_string(i), ""), kMaxDocumentPathChars);
  } catch (...) {
  }
  return docs;
}
