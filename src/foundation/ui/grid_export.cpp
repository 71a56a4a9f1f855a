/*
 * Copies a grid's cells out to a workbook or a text file, and paints single cells. Both exports
 * read the cells through one helper, which takes a cell with no item as empty text, and both
 * include the heading row and column. The file export runs in a fixed order: ask for the name,
 * write, report, offer to open. The two public painters differ only in the settings they hand to
 * the shared cell painter, which fills the background before it draws the text over it.
 */
#include "foundation/ui/grid_export.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTableWidget>

#include <cstdio>
#include <string>

#include "foundation/dialog_seam.h"
#include "foundation/excel/excel.h"
#include "foundation/message_log.h"
#include "foundation/number_text.h"
#include "foundation/ui/gradients.h"
#include "platform/process.h"
#include "platform/safe_file.h"

namespace {

std::string CellText(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return ExportCellText(item ? item->text().toStdString() : std::string());
}

bool RowIsBold(const QTableWidget* grid, int row) {
  const QTableWidgetItem* first = grid->item(row, 0);
  if (!first) return false;
  const QVariant object = first->data(Qt::UserRole);
  // A stored value of 0 leaves the row plain, just as a missing column-0 item does.
  return object.isValid() && !object.isNull() && object.value<quintptr>() != 0;
}

// Half the free room, truncated toward zero; left + 1 when the text is wider.
int Centred(int start, int room, int size) {
  // With start 10 and room 20, size 7 gives 16, while size 25 gives 8, which is below start and
  // becomes 11. Size 21 gives 10 itself, because -1 / 2 truncates to 0.
  const int at = start + (room - size) / 2;
  return at < start ? start + 1 : at;
}

void PaintCell(QPainter& painter, const QTableWidget* grid, int column, int row, const QRect& rect, bool selected,
               uint32_t body_color, int body_left, bool centre_body, int fixed_left, bool centre_fixed,
               bool centre_first_column, bool first_column_is_centred_body) {
  QFont font = painter.font();
  // Set for plain rows too: the painter keeps this font after the call, so bold would otherwise
  // carry over to the next cell. The metrics below must use the same font for the centring to fit.
  font.setBold(RowIsBold(grid, row));
  painter.setFont(font);
  const QString text = QString::fromStdString(grid->item(row, column) ? grid->item(row, column)->text().toStdString()
                                                                       : std::string());
  const QFontMetrics metrics(font);
  const int text_width = metrics.horizontalAdvance(text);
  const int text_height = metrics.height();
  const int top = Centred(rect.top(), rect.height(), text_height);
  const int centred_left = Centred(rect.left(), rect.width(), text_width);
  int left;
  uint32_t text_color = 0;
  if (column > 0 && row > 0) {
    uint32_t background = body_color;
    if (selected) {
      // Blue in 0x00BBGGRR order. The body colour moves to the text, so a selected highlighted
      // parameter cell shows green on blue; heading cells ignore the selection.
      background = 0xFF0000;
      text_color = body_color;
    }
    FillRectFadingGradient(painter, rect, background);
    const bool centred = centre_body || (first_column_is_centred_body && column == 1);
    left = centred ? centred_left : rect.left() + body_left;
  } else {
    FillRectFadingGradient(painter, rect, 0xEFEFEF);
    // The corner cell is in column 0, so it follows centre_first_column and not the heading row's
    // centre_fixed.
    const bool centred = column == 0 ? centre_first_column : centre_fixed;
    left = centred ? centred_left : rect.left() + fixed_left;
  }
  painter.setPen(foundation::WinColor(text_color));
  painter.setBrush(Qt::NoBrush);
  // QRect's right() is the last column, hence the + 1: with left 15 and right() 59 the text gets
  // 45 pixels.
  painter.drawText(QRect(left, top, rect.right() - left + 1, text_height), Qt::AlignLeft | Qt::AlignTop, text);
  painter.setBrush(Qt::SolidPattern);
}

}  // namespace

std::string foundation::GridFileText(const QTableWidget* grid, bool csv) {
  std::string text;
  for (int row = 0; row < grid->rowCount(); ++row) {
    for (int column = 0; column < grid->columnCount(); ++column) {
      text += CellText(grid, row, column);
      // An empty cell still gets its separator, so the columns after it keep their place; the last
      // cell of a row gets none.
      if (column + 1 < grid->columnCount()) text += csv ? ';' : '\t';
    }
    text += "\r\n";
  }
  return text;
}

int ExportGridToExcel(QWidget* owner, const QTableWidget* grid, const char* sheet_name) {
  TExcel excel(1);
  excel.Open(1, "");
  excel.SetVisible(true);
  excel.SetSheetName(sheet_name && *sheet_name ? std::string(sheet_name)
                                               : (owner ? owner->windowTitle().toStdString() : std::string()));
  for (int row = 0; row < grid->rowCount(); ++row)
    for (int column = 0; column < grid->columnCount(); ++column)
      excel.WriteTextCell(row + 1, column + 1, CellText(grid, row, column),
                          row == 0 || column == 0 ? 0xF7F7F7 : 0xFFFFFF, true);
  // The sheet counts from 1 and the grid from 0, so the grid's row and column counts name the last
  // cell written above.
  excel.SelectRange("A1", ExcelCellReference(grid->rowCount(), grid->columnCount(), false, false));
  excel.DrawBorderAround(4, 1);
  excel.SetHorizontalAlignment(-4108);
  excel.AutoFitColumns();
  excel.Close(false, "");
  return 1;
}

// False covers a cancelled choice, a failed write and a No to the final question, so it does not
// tell the caller whether a file was saved.
bool ExportGridToFile(QWidget* /*owner*/, const QTableWidget* grid, bool csv) {
  DialogRequest save;
  save.kind = "savefile";
  save.caption = csv ? "Экспорт данных в CSV файл" : "Экспорт данных в текстовый файл";
  save.text = csv ? "Файл экспорта (*.csv)|*.csv" : "Текстовый файл (*.txt)|*.txt";
  save.value = csv ? "csv" : "txt";
  save.flags = MB_OKCANCEL;
  const DialogAnswer chosen = foundation::RunDialog(save);
  if (chosen.button != IDOK || chosen.value.empty()) return false;
  const std::string& name = chosen.value;
  // A full disk leaves a report of the same name as it was.
  if (!sys::WriteFileAtomically(name, foundation::GridFileText(grid, csv))) {
    // The operator would otherwise take a missing report for a saved one.
    ShowErrorMessage("Ошибка записи в файл \"%s\" !", name.c_str());
    return false;
  }
  DialogRequest told;
  told.caption = "Сообщение";
  told.text = csv ? "Отчет сохранен в виде файла \nдля Microsoft Excel или OpenOffice..."
                  : "Отчет сохранен в виде текстового файла...";
  foundation::RunDialog(told);
  DialogRequest ask;
  ask.caption = name;
  ask.text = "Открыть сохраненный файл ?";
  ask.flags = MB_YESNO;
  if (foundation::RunDialog(ask).button != IDYES) return false;
  sys::OpenDocument(name);
  return true;
}

void DrawParamGridCell(QPainter& painter, const QTableWidget* grid, int column, int row, const QRect& rect,
                       bool selected, bool highlight) {
  // Body text starts 3 pixels in, except in column 1, which is centred; column 0 is left-aligned,
  // its heading included.
  PaintCell(painter, grid, column, row, rect, selected, highlight ? 0x00FF00 : 0xFFFFFF, 3, false, 3, true, false,
            true);
}

void DrawGridCell(QPainter& painter, const QTableWidget* grid, int column, int row, const QRect& rect, bool selected,
                  uint32_t body_color, bool centre_body, bool centre_first_column) {
  PaintCell(painter, grid, column, row, rect, selected, body_color, 5, centre_body, 5, true, centre_first_column,
            false);
}
