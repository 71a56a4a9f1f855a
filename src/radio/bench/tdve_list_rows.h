#pragma once
// The rows of the window that edits the extra TDV-E receivers and the radio
// packet servers: filled from params.ini, edited, rows deleted, written back
// up to the first empty row. Row 0 holds the titles, as in the window.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TFastIniFile;

namespace radio {

inline constexpr int kTdveListRows = 101;  // the title row and 100 entries
inline constexpr const char* kTdveAutoText = "Автопоиск";

// The connection description of the first object named `name` in the
// program's object list; empty when there is none.
std::string TdveEntryConnText(const std::string& name);
std::string TdveEntryConnText(const TFastIniFile& ini, int i);

// Grid 1: columns 0 №, 1 connection, 2 its description, 3 addresses,
// 4 search. Grid 2: 0 №, 1 (picture), 2 name, 3 host, 4 login, 5 password.
using TdveListRow = std::array<std::string, 5>;
using ServerListRow = std::array<std::string, 6>;

struct TdveListRows {
  std::vector<TdveListRow> tdve;
  std::vector<ServerListRow> servers;

  TdveListRows();
  // False (the rows as they were) when CheckReceiverLists refuses the
  // lists, with its text in `refusal`.
  bool Load(const TFastIniFile& ini, std::string* refusal = nullptr);
  void Store(TFastIniFile& ini) const;
  // Rows after `row` move one up; the last row is emptied; numbers stay.
  void DeleteTdveRow(int row);
  void DeleteServerRow(int row);
  // A row's editor is shown only for row 1 or below a filled row.
  bool TdveRowEditable(int row) const;
  bool ServerRowEditable(int row) const;
  int TdveCount() const;
  int ServerCount() const;
};

// How a cell of either grid is drawn (colours 0x00BBGGRR): row 0 and
// column 0 bold and black on white; a cell of a row whose row above holds a
// connection (grid 1) or a host (grid 2) - the title row counts - on light
// green 0xC1FFC1, any other on white, in black; a selected cell on blue
// 0xFF0000 with its text in the row's colour. Grid 2 marks column 1 of a row
// that has both a name and a host with the server picture.
struct TdveListCellLook {
  uint32_t background = 0xFFFFFF;
  uint32_t text = 0;
  bool bold = false;
  bool server_picture = false;
};
TdveListCellLook TdveListCellLookOf(const TdveListRows& rows, bool servers, int row, int column, bool selected);

}  // namespace radio
