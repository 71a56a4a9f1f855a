#pragma once
// Window placement and window parameters kept in "position.ini"
// (PositionFileName), one section per window named after the window, and
// the recent-documents list "LASTDOCS" of an ini file the caller names.
// This is the file work; the calls that take a Qt window or menu items
// (LoadFormParams, SaveFormParams, LoadFormPlacement, FillLastDocumentsMenu
// ...) are in foundation/ui/window_params.h.

#include <array>
#include <cstdint>
#include <string>

#include "foundation/my_ini_file.h"

// A window's bounds in pixels.
struct TWindowBounds {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

// Bounds of the desktop (all monitors).
struct TDesktopArea {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

// Bounds below this were never saved.
inline constexpr int kBoundsNotSaved = -10000;
// Number of entries of the recent-documents list.
inline constexpr int kLastDocumentCount = 10;

// Clamps saved bounds onto the desktop. When any of the four is below -9999
// (not saved) they become 50, 50, 300, 300 and the result is false.
bool FitWindowToDesktop(int& left, int& top, int& width, int& height, const TDesktopArea& desktop);

namespace foundation {

class SavedFileCheck;

// A number of a window's layout (a bound, a font size, a column width)
// stored under `key`: a whole number of the 32-bit range. A missing key, or
// a damaged number ("abc", empty, "7x", beyond the range), gives
// `fallback`, the window's own; with `check` the damage is refused there,
// naming its line. The layout is the program's convenience: the window
// then shows as designed.
int ReadLayoutNumber(TMYIniFile& ini, const std::string& section, const std::string& key, int fallback,
                     SavedFileCheck* check = nullptr);

// Reads "Left", "Top", "Width", "Height" of the section (default -10000,
// as is a damaged one) and fits them to the desktop; true when the window
// should take them.
bool ReadWindowPlacement(TMYIniFile& ini, const std::string& section, const TDesktopArea& desktop,
                         TWindowBounds& bounds, SavedFileCheck* check = nullptr);
void WriteWindowPlacement(TMYIniFile& ini, const std::string& section, const TWindowBounds& bounds);

class SavedFileCheck;

// The numbers one integer window parameter may hold.
struct WindowParamRange {
  int64_t min = INT32_MIN;
  int64_t max = INT32_MAX;
};

// Keys "PARAM1" .. "PARAM<count>". A missing key gives 0 (or an empty text);
// a null array or a count of 0 does nothing.
//
// A number is read whole: a stored one that a hand or another copy of the
// program damaged ("abc", empty, "7x", beyond the 32-bit range or beyond
// `ranges[i]` when given; for a double anything but one finite decimal, as
// "1.5", "1,5" or "1e+06") leaves its entry as the caller filled it, the
// window's default, never its leading digits or a number cut into range.
// With `check` the damage is refused there, naming its line.
void ReadWindowParams(TMYIniFile& ini, const std::string& section, int* values, int count,
                      const WindowParamRange* ranges = nullptr, SavedFileCheck* check = nullptr);
void ReadWindowParams(TMYIniFile& ini, const std::string& section, double* values, int count,
                      SavedFileCheck* check = nullptr);
void ReadWindowParams(TMYIniFile& ini, const std::string& section, std::string* values, int count);
void WriteWindowParams(TMYIniFile& ini, const std::string& section, const int* values, int count);
void WriteWindowParams(TMYIniFile& ini, const std::string& section, const double* values,
                       int count);
void WriteWindowParams(TMYIniFile& ini, const std::string& section, const std::string* values,
                       int count);

}  // namespace foundation

// Puts `path` first in the list "LASTDOCS" of the ini file `ini_file_name`
// (keys "1" .. "10", "1" the newest), dropping a later entry equal to an
// earlier one (case ignored as the locale does it). Nothing happens for an
// empty path.
void AddLastDocument(const std::string& ini_file_name, const std::string& path);

namespace foundation {

// The ten entries of the list (at most 259 characters each; "" when absent).
std::array<std::string, kLastDocumentCount> ReadLastDocuments(const std::string& ini_file_name);

}  // namespace foundation
