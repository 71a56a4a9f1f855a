#pragma once
// The string grids' shared exports and painters: a grid copied into a
// spreadsheet workbook left open for the operator, a grid saved as a CSV or
// tab-separated text file, and the two owner-draw cell painters. A grid is a
// QTableWidget whose row 0 and column 0 are its fixed (heading) cells.
// Colours are 0x00BBGGRR values.

#include <QRect>

#include <cstdint>

class QPainter;
class QTableWidget;
class QWidget;

// Every cell (a number with ',' for its point, text as shown), headings shaded, a thick border around,
// centred, columns fitted; the sheet named `sheet_name` or, when empty, the
// owner's caption. Always 1.
int ExportGridToExcel(QWidget* owner, const QTableWidget* grid, const char* sheet_name);
// Asks for the file, writes the grid (";" or TAB between cells, CR LF after
// rows), tells where it went and offers to open it: true when the operator
// chose to open it.
bool ExportGridToFile(QWidget* owner, const QTableWidget* grid, bool csv);

// A row is bold when its column-0 item holds a (non-null) object in
// Qt::UserRole.
void DrawParamGridCell(QPainter& painter, const QTableWidget* grid, int column, int row, const QRect& rect,
                       bool selected, bool highlight);
void DrawGridCell(QPainter& painter, const QTableWidget* grid, int column, int row, const QRect& rect, bool selected,
                  uint32_t body_color, bool centre_body, bool centre_first_column);

namespace foundation {

// The file text ExportGridToFile writes.
std::string GridFileText(const QTableWidget* grid, bool csv);

}  // namespace foundation
