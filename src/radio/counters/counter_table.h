#pragma once
// The counter table's data without its window: which tile parameters the
// two column masks show, the sort key of a cell and the sort of the rows.

#include <cstdint>
#include <string>
#include <vector>

namespace radio_counters {

class MeterTile;

// Bit n of `attrib0` shows parameter n (0..31), bit n - 32 of `attrib1`
// parameter n (32..63); bit 0 of `attrib0` stands for the row-number column.
// The shown tile parameters 1..49 in order.
std::vector<int> CounterTableParams(uint32_t attrib0, uint32_t attrib1);
// The column titles: "№", then the title of every shown parameter.
std::vector<std::string> CounterTableTitles(uint32_t attrib0, uint32_t attrib1);
// The masks that show the parameters whose boxes are ticked (ticked[i - 1]
// for parameter i); the row number is always shown.
void CounterTableMasks(const std::vector<bool>& ticked, uint32_t& attrib0, uint32_t& attrib1);

// The key a cell sorts by. An empty cell is the smallest key; "№ 21-123" the
// 24-bit identifier; "-беск." -1000000; a text that begins with a digit,
// '-', '.' or a blank its number x 10000; any other text the code of its
// first byte as a signed byte. The operating-hours column ("Нар...") sorts
// by the tile's hours (`hours`), an empty cell still smallest.
inline constexpr double kCounterTableEmptyKey = -2147483648.0;
double CounterTableSortKey(const std::string& title, const std::string& cell, int32_t hours);

// One data row of the table: its tile, its cells from column 1 and their
// alarm levels.
struct CounterTableRow {
  const MeterTile* tile = nullptr;
  std::vector<std::string> cells;
  std::vector<int> levels;
};

// The row's cells of the tile (parameter texts of the shown parameters and
// their alarm levels).
CounterTableRow CounterTableFillRow(const MeterTile& tile, const std::vector<int>& params);

// Sorts the rows by column `column` (1 = the first parameter column):
// ascending or descending; rows with equal keys keep their order, as the
// exchange of neighbours out of order does.
void SortCounterTableRows(std::vector<CounterTableRow>& rows, int column, const std::string& title, bool ascending);

}  // namespace radio_counters
