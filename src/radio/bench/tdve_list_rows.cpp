/*
 * Keeps the two grids of the receiver and server window as text and moves them between the ini
 * file and the window. Entry i of a list lives in row i + 1, below the titles. The connection in
 * column 1 of the first grid and the host in column 3 of the second mark a row as filled: they
 * decide how many rows Store writes, which rows open for editing and which are coloured.
 */
#include "radio/bench/tdve_list_rows.h"

#include "foundation/fast_ini_file.h"
#include "link/connection_kinds.h"
#include "radio/receiver_lists.h"
#include "site/site_list.h"

namespace radio {

// The index is held below both SiteCount and the size of SiteRecords, so a count larger than the
// array does not read past its end.
std::string TdveEntryConnText(const std::string& name) {
  for (int i = 0; i < SiteCount && i < static_cast<int>(SiteRecords.size()); ++i) {
    if (SiteRecords[i].Name != name) continue;
    std::string text;
    DescribeObjectConnection(SiteRecords[i], text);
    return text;
  }
  return {};
}

std::string TdveEntryConnText(const TFastIniFile& ini, int i) { return TdveEntryConnText(TdveEntryConn(ini, i)); }

TdveListRows::TdveListRows() : tdve(kTdveListRows), servers(kTdveListRows) {
  tdve[0] = {"№", "Подключение", "Информация", "Адреса", "Поиcк"};
  servers[0] = {"№", "", "Название", "IP Адрес", "Логин", "Пароль"};
  for (int r = 1; r < kTdveListRows; ++r) tdve[r][0] = servers[r][0] = std::to_string(r);
}

// The check runs before any row is touched, which is what leaves the grids intact on a refusal.
bool TdveListRows::Load(const TFastIniFile& ini, std::string* refusal) {
  if (!CheckReceiverLists(ini, refusal)) return false;
  const int tdve_count = TdveListCount(ini);
  // Stops at the first entry that does not exist even if the count promises more, and at 100
  // entries, the last row being 100.
  for (int i = 0; i < tdve_count && i + 1 < kTdveListRows && TdveEntryExists(ini, i); ++i) {
    auto& row = tdve[i + 1];
    row[1] = TdveEntryConn(ini, i);
    row[2] = TdveEntryConnText(row[1]);
    row[3] = TdveEntryAdr(ini, i);
    row[4] = TdveEntryAuto(ini, i) ? kTdveAutoText : "";
  }
  const int server_count = RadioClientCount(ini);
  for (int i = 0; i < server_count && i + 1 < kTdveListRows && RadioClientExists(ini, i); ++i) {
    auto& row = servers[i + 1];
    row[2] = RadioClientName(ini, i);
    row[3] = RadioClientAdr(ini, i);
    row[4] = RadioClientLogin(ini, i);
    row[5] = RadioClientPassword(ini, i);
  }
  return true;
}

int TdveListRows::TdveCount() const {
  // Counts only the unbroken run from row 1: with rows 1, 2 and 4 filled the result is 2, and
  // Store leaves row 4 out.
  int n = 0;
  while (n + 1 < kTdveListRows && n < 100 && !tdve[n + 1][1].empty()) ++n;
  return n;
}

int TdveListRows::ServerCount() const {
  int n = 0;
  while (n + 1 < kTdveListRows && n < 100 && !servers[n + 1][3].empty()) ++n;
  return n;
}

void TdveListRows::Store(TFastIniFile& ini) const {
  const int tdve_count = TdveCount();
  SetTdveListCount(ini, tdve_count);
  // Column 2 is not stored, since Load derives it again from the connection name.
  for (int i = 0; i < tdve_count; ++i) {
    SetTdveEntryConn(ini, i, tdve[i + 1][1]);
    SetTdveEntryAdr(ini, i, tdve[i + 1][3]);
    SetTdveEntryAuto(ini, i, tdve[i + 1][4] == kTdveAutoText);
  }
  const int server_count = ServerCount();
  SetRadioClientCount(ini, server_count);
  for (int i = 0; i < server_count; ++i) {
    SetRadioClientName(ini, i, servers[i + 1][2]);
    SetRadioClientAdr(ini, i, servers[i + 1][3]);
    SetRadioClientLogin(ini, i, servers[i + 1][4]);
    SetRadioClientPassword(ini, i, servers[i + 1][5]);
  }
}

void TdveListRows::DeleteTdveRow(int row) {
  if (row < 1 || row >= kTdveListRows) return;
  // Column 0 is left out of the shift so that the numbers stay in sequence. The last row has no
  // successor to copy from and is cleared separately.
  for (int r = row; r + 1 < kTdveListRows; ++r)
    for (int c = 1; c <= 4; ++c) tdve[r][c] = tdve[r + 1][c];
  for (int c = 1; c <= 4; ++c) tdve[kTdveListRows - 1][c].clear();
}

void TdveListRows::DeleteServerRow(int row) {
  if (row < 1 || row >= kTdveListRows) return;
  for (int r = row; r + 1 < kTdveListRows; ++r)
    for (int c = 2; c <= 5; ++c) servers[r][c] = servers[r + 1][c];
  for (int c = 2; c <= 5; ++c) servers[kTdveListRows - 1][c].clear();
}

bool TdveListRows::TdveRowEditable(int row) const {
  return row == 1 || (row > 1 && row < kTdveListRows && !tdve[row - 1][1].empty());
}

bool TdveListRows::ServerRowEditable(int row) const {
  return row == 1 || (row > 1 && row < kTdveListRows && !servers[row - 1][3].empty());
}

TdveListCellLook TdveListCellLookOf(const TdveListRows& rows, bool servers, int row, int column, bool selected) {
  TdveListCellLook look;
  if (row < 0 || row >= kTdveListRows) return look;
  // Row 0 has to leave here, because the code below looks at row - 1.
  if (row == 0 || column == 0) {
    look.bold = true;
    return look;
  }
  // The title row holds "Подключение" and "IP Адрес": row 1 is always open.
  const bool above_filled =
      servers ? !rows.servers[static_cast<size_t>(row - 1)][3].empty() : !rows.tdve[static_cast<size_t>(row - 1)][1].empty();
  // The colour depends on the row above, not on the row itself: with row 2 filled and row 3 empty,
  // row 3 is still green, which shows the next row open for entry.
  const uint32_t row_colour = above_filled ? 0xC1FFC1 : 0xFFFFFF;
  look.background = selected ? 0xFF0000 : row_colour;
  look.text = selected ? row_colour : 0;
  if (servers && column == 1) {
    const ServerListRow& r = rows.servers[static_cast<size_t>(row)];
    look.server_picture = !r[2].empty() && !r[3].empty();
  }
  return look;
}

}  // namespace radio
