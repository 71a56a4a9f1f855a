#pragma once
// What the equipment-table editor's row list shows for a row: the nine
// column texts, the icon and state image, the characters and colours of the
// contact hubs' loop details, the window caption, and the comparison the
// list sorts its columns by.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "site/controller_records.h"
#include "site/equipment_table.h"

class TLegendList;

namespace editors {

// Loop details of contact hubs: key "A<row>C<loop>", value byte 1 * 256 +
// byte 0 of the controller's answer.
using LoopDetailMap = std::map<std::string, int>;
std::string LoopDetailKey(int row, int loop);

// Colours of the loop labels and lamps. ButtonFace is the window's own
// background; the others are pure colours.
enum class LoopColor { kButtonFace, kRed, kLime, kYellow, kWhite, kGrey };
// 0xRRGGBB of a colour (the button face has none: 0xFFFFFFFF).
uint32_t LoopColorRgb(LoopColor color);

char LoopDetailChar(const LoopDetailMap& details, int row, int loop, bool add_bit);
LoopColor LoopDetailColor(const LoopDetailMap& details, int row, int loop, bool add_bit);

// Number of loops with details: 5 for TYPE 3, 8 for 29 and 30, 7 for 31,
// else 0.
int LoopCountOfType(uint8_t type);

// The list's state letters: 0x80 "С", 0x40 "Н", 0x20 "В", 0x10 "О", 0x02
// "К" (0x08 is not shown in the list).
std::string ListStateLetters(uint8_t state);

// The record of `row` among the first `search` records; null when none.
const SLinkStatRecord* FindLinkStat(const SLinkStatRecord* stats, int search, int row);

enum Column { kColNumber, kColAddr, kColType, kColState, kColTemp, kColInputs, kColName, kColLink, kColFailures };
inline constexpr int kColumnCount = 9;
// Captions of the nine columns.
const std::array<const char*, kColumnCount>& ColumnCaptions();

// The nine texts of a row's list item. `stats` holds `stat_search` records
// to look in (the table's row count, at most the records loaded).
std::array<std::string, kColumnCount> RowTexts(const SZvdRow& row, const TLegendList& legends,
                                               const SLinkStatRecord* stats, int stat_search,
                                               const LoopDetailMap& details);

// Icon: 1 when armed (STATE & 0x10), else 0.
int RowIcon(const SZvdRow& row);
// State image 2..6 (4 poll off, 5 STATE 0x40, 3 alarm or fault, 6 the line
// interface unit's states 1, 5 and 6, 2 normal).
int RowStateImage(const SZvdRow& row);

// "Редактор%s конфигурации: %s %c".
std::string EditorCaption(int level, const std::string& site_name, bool modified);
// "Конфигурация [n]".
std::string GroupCaption(int rows);

// Sort kinds of the list's columns: integers, ordinal texts, hours:minutes:
// seconds, floating-point numbers, names (a common first character compares
// by the first run of digits).
enum class SortKind { kInteger = 0, kText = 1, kTime = 2, kFloat = 3, kName = 4 };
SortKind ColumnSortKind(int column);
// <0, 0, >0 as a is before, equal to, after b (ascending).
int CompareListTexts(SortKind kind, const std::string& a, const std::string& b);

}  // namespace editors
