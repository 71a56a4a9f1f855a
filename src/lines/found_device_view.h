#pragma once
// The texts of the line search window: a found device's cells, its mark
// against the site's equipment table, the window caption, the numeric order
// of the number columns (LeadingNumber, lines/line_test_conventions.h) and
// the reading of the site's "find.csv".

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/window_placement.h"
#include "site/found_device.h"

class TRUFSearchList;
class TZVDList;

namespace lines {

// True when an equipment-table row of type `row_type` stands for a device
// of `kind` (equal, or one of the pairs that name one device two ways).
bool TableTypeMatches(uint8_t row_type, uint8_t kind);

// First column: the position, then " новый!" when no table row has the
// device's address, " тип не совпадает !" when that row's type does not
// match. Without the table (or for address 0) the plain position.
std::string TableMarkText(int position, const SRufDevice& device, bool by_table, const TZVDList* table);

// "ID" column: the identity code, with "   (v1.v2)" when a sub-variant is set.
std::string IdCellText(const SRufDevice& device);
// "Версия прошивки" column: the version, with "   (high.low)" from 256 on.
std::string VersionCellText(const SRufDevice& device);

// "Поиск: %d устройств [из %d]" with the table, "Поиск: %d устройств"
// without.
std::string SearchCaption(int found, bool by_table, int table_rows);

// The window's kept settings, PARAM1..PARAM9 of its section of
// "position.ini": the eight column widths, then the remembered line address
// (0..255), whose device's row the window focuses and, started with
// "-connect", opens the test of. A damaged one keeps 0, as a missing one.
inline constexpr int kSearchWindowParams = 9;
inline constexpr foundation::WindowParamRange kSearchWindowParamRanges[kSearchWindowParams] = {
    {}, {}, {}, {}, {}, {}, {}, {}, {0, 255}};

// The lowest address from 1 up that no device of the list has; 256 when
// every address is taken.
int LowestFreeAddress(const TRUFSearchList& list);

// Replaces `list` with the file's devices, in file order, as far as the
// list has room. A missing file is an empty list (a site never searched).
// False when the file exists but cannot be read (the list emptied, the
// text with the system's reason in `reason`) or holds a damaged line (the
// list as it was, the text naming the file and the line in `reason`).
bool LoadFoundDeviceFile(const std::string& path, TRUFSearchList* list, std::string* reason);

// Writes the list file through a temporary file and a rename, making the
// site's folder first when it does not exist yet. False with the system's
// error number in `error` when the folder cannot be made or the file not
// written; the previous file is then kept.
bool SaveFoundDeviceFile(const std::string& path, std::string_view bytes, int* error);

}  // namespace lines
