/*
 * Chooses the columns of the counter table from two bit masks, fills rows from the tiles and sorts
 * them. The parameter list made from the masks is the common order: titles and row cells both
 * follow it, so they must come from the same masks. Sorting turns each cell's text into one
 * number, so identifiers, values and words can be compared in the same column.
 */
#include "radio/counters/counter_table.h"

#include <algorithm>

#include "foundation/number_text.h"
#include "platform/codepage.h"
#include "radio/block_id.h"
#include "radio/counters/meter_tile.h"
#include "radio/packet_format.h"

namespace radio_counters {

namespace {
constexpr int kTableParams = 49;

bool Shown(uint32_t attrib0, uint32_t attrib1, int n) {
  // The masks hold 32 bits each, and a shift by 32 or more would be undefined, hence the split:
  // parameter 35 is bit 3 of attrib1.
  return n < 32 ? (attrib0 >> n & 1u) != 0 : (attrib1 >> (n - 32) & 1u) != 0;
}
}  // namespace

std::vector<int> CounterTableParams(uint32_t attrib0, uint32_t attrib1) {
  std::vector<int> params;
  for (int n = 1; n <= kTableParams; ++n)
    if (Shown(attrib0, attrib1, n)) params.push_back(n);
  return params;
}

std::vector<std::string> CounterTableTitles(uint32_t attrib0, uint32_t attrib1) {
  std::vector<std::string> titles{"№"};
  for (int n : CounterTableParams(attrib0, attrib1)) titles.push_back(CounterParamTitle(n));
  return titles;
}

void CounterTableMasks(const std::vector<bool>& ticked, uint32_t& attrib0, uint32_t& attrib1) {
  // Bit 0 is the row-number column, set whatever is ticked. Both masks are rebuilt from scratch,
  // so their earlier contents are lost.
  attrib0 = 1;
  attrib1 = 0;
  // A list shorter than 49 leaves the remaining parameters hidden. A tick at index 39 is parameter
  // 40 and sets bit 8 of attrib1.
  for (int n = 1; n <= kTableParams && n <= static_cast<int>(ticked.size()); ++n) {
    if (!ticked[static_cast<size_t>(n - 1)]) continue;
    if (n < 32) attrib0 |= 1u << n;
    else attrib1 |= 1u << (n - 32);
  }
}

double CounterTableSortKey(const std::string& title, const std::string& cell, int32_t hours) {
  // This test comes first because the code below reads cell[0], and so that an empty
  // operating-hours cell does not get the tile's hours as its key.
  if (cell.empty()) return kCounterTableEmptyKey;
  if (title.rfind("Нар", 0) == 0) return hours;
  if (cell.rfind("№", 0) == 0) {
    BLOCK_ID id;
    // The sign takes several bytes in UTF-8, so the text after it is found by the string's size
    // and not by skipping one character.
    radio::ParseBlockId(id, cell.c_str() + std::string("№").size());
    return id.Value();
  }
  // Must precede the number test, since '-' is below 58 too and the text would be read as a
  // number.
  if (cell.rfind("-б", 0) == 0) return -1000000;
  const auto first = static_cast<unsigned char>(cell[0]);
  // 58 is the code just after '9', so digits, '-', '.' and blanks pass: "12.5" gives 125000.
  if (first < 58) return static_cast<double>(TextToFloat(cell)) * 10000;
  // The initial's code in code page 1251 as a signed byte: Cyrillic letters
  // in alphabet order ("Ё" before "А"), all below the Latin ones.
  const std::string initial = cp::Utf8ToCp1251(cp::CutToCp1251Width(cell, 1));
  // In code page 1251 "А" is 0xC0, which gives -64, and "Ё" is 0xA8, which gives -88, while Latin
  // "A" gives 65.
  return static_cast<signed char>(initial.empty() ? first : static_cast<unsigned char>(initial[0]));
}

CounterTableRow CounterTableFillRow(const MeterTile& tile, const std::vector<int>& params) {
  CounterTableRow row;
  row.tile = &tile;
  for (int n : params) {
    row.cells.push_back(tile.ParamText(n));
    row.levels.push_back(tile.ParamAlarmLevel(n));
  }
  return row;
}

void SortCounterTableRows(std::vector<CounterTableRow>& rows, int column, const std::string& title, bool ascending) {
  if (column < 1) return;
  const size_t c = static_cast<size_t>(column - 1);
  std::vector<std::pair<double, CounterTableRow>> keyed;
  keyed.reserve(rows.size());
  for (CounterTableRow& row : rows) {
    // The cell is copied before its row is moved away; a row too short for the column gets the
    // empty key.
    const std::string cell = c < row.cells.size() ? row.cells[c] : std::string();
    const int32_t hours = row.tile ? row.tile->OperatingHours() : 0;
    keyed.emplace_back(CounterTableSortKey(title, cell, hours), std::move(row));
  }
  // Stable: equal keys never change places, as with the neighbour exchange.
  std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
    // Both directions compare strictly, so equal keys keep their order in a descending sort as
    // well, which reversing an ascending result would not do.
    return ascending ? a.first < b.first : a.first > b.first;
  });
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = std::move(keyed[i].second);
}

}  // namespace radio_counters
