#pragma once
// The parameter tables of the ECL Comfort 210/310 heating regulator: one
// constant table per application of the window's menu "Приложение ECL",
// each row a parameter's text, its ECL parameter number (the Modbus
// register address sent is one less) and the regulator's factory default
// as the maker's documents give it. Each table ends with a row whose text
// is empty.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class TFastIniFile;
namespace foundation {
class SavedFileCheck;
}

namespace engineering {

struct EclParam {
  const char* text;
  uint16_t reg;
  const char* default_text;
};

inline constexpr int kEclApplications = 8;
// The most rows a table holds (the window's grid has 71 data rows).
inline constexpr int kEclMaxRows = 70;

// The table of application `index` (0..7 in the menu's order: A230.1,
// A230.2, A260.1, A260.2, A266.1, A266.2, A368.1, A368.2) with its end
// row; any other index gives the A230.1 table.
const EclParam* EclTable(int index);
// The rows of a table before its end row.
std::span<const EclParam> EclRows(int index);
// The menu item's caption of application `index` ("ECL COMFORT A230.1"...).
const char* EclApplicationCaption(int index);

// The window's remembered choices (its section of "params.ini"): the speed
// item "Baud" (0..2, 2 when none is stored), the application "App" (0..7,
// 0) and the parity "Parity" (0..4, 2). A damaged one ("abc", empty, "7x",
// out of its range) keeps its default: the grid never shows and writes the
// registers of an application nobody chose through a slip's leading digits.
// Each damage is refused in `check` (when given) naming its line.
struct EclChoices {
  int baud = 2;
  int application = 0;
  int parity = 2;
};
EclChoices LoadEclChoices(const TFastIniFile& ini, const std::string& section,
                          foundation::SavedFileCheck* check = nullptr);

}  // namespace engineering
