// Arbitrary bytes as the polling server's statistics page ("Dout.xml"):
// reading it into the map's tables and tile records never reads past the
// page or a text, keeps every table row as wide as its titles and cuts the
// tiles' texts to their fields.

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "radionet/map/fk_stat_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  radionet::DoutRecordMap map;
  radionet::MapTables tables;
  radionet::ResetTables(tables);
  const QDateTime now(QDate(2026, 12, 10), QTime(13, 0));
  radionet::ParseDoutBytes(page, "Dout.xml", map, tables, now);
  for (int t = 0; t < radionet::kMapTableCount; ++t) {
    const radionet::MapTable& table = tables[t];
    if (table.RowCount() < 2 || table.row_colors.size() != table.cells.size()) std::abort();
    for (const auto& row : table.cells)
      if (row.size() != radionet::MapTableColumns(t).size()) std::abort();
  }
  for (const auto& tile : map.tiles) {
    // At most 31, 63 and 127 characters of up to four bytes each.
    if (tile->MasterState.size() > 31 * 4 || tile->RtrStatus.size() > 63 * 4 || tile->RtrLevelText.size() > 127 * 4)
      std::abort();
    for (const CS_INFO& c : tile->Channels)
      if (c.Name.size() > 31 * 4 || c.Remark.size() > 63 * 4) std::abort();
  }
  return 0;
}
