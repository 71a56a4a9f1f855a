/*
 * Copies a grid of the stand windows into a new Excel sheet and paints the cells of the plain
 * grids. The export names the sheet, writes titles and cells, and only then selects the filled
 * range, because framing, centring and fitting need its final size. The painter asks its look
 * callback for the colours on each paint, so a changed colour shows at the next repaint.
 */
#include "gasstand/ui/stand_grid_export.h"

#include <QHeaderView>
#include <QPainter>
#include <QTableWidget>

#include "foundation/excel/excel.h"
#include "foundation/number_text.h"
#include "foundation/ui/gradients.h"

namespace gasstand_ui {

namespace {
constexpr int32_t kStandExportShade = 16250871;
}

void ExportGridToExcelWithHeader(QWidget* owner, const QTableWidget* grid, const std::string& title) {
  TExcel excel(1);
  excel.Open(1, "");
  excel.SetVisible(true);
  excel.SetSheetName(!title.empty() ? title : (owner ? owner->windowTitle().toStdString() : std::string()));
  for (int column = 0; column < grid->columnCount(); ++column) {
    const QTableWidgetItem* head = grid->horizontalHeaderItem(column);
    excel.WriteTextCell(1, column + 1, head ? head->text().toStdString() : std::string(), kStandExportShade, false);
  }
  for (int row = 0; row < grid->rowCount(); ++row)
    for (int column = 0; column < grid->columnCount(); ++column) {
      const QTableWidgetItem* item = grid->item(row, column);
      const std::string text = ExportCellText(item ? item->text().toStdString() : std::string());
      // Excel counts from 1 and row 1 holds the titles, so grid cell (0, 0) lands in row 2, column
      // 1.
      excel.WriteTextCell(row + 2, column + 1, text, row == 0 || column == 0 ? kStandExportShade : 0xFFFFFF, false);
    }
  // The extra row is the title row: a grid of 8 rows and 5 columns is framed from A1 to row 9,
  // column 5.
  excel.SelectRange("A1", ExcelCellReference(grid->rowCount() + 1, grid->columnCount(), false, false));
  excel.DrawBorderAround(4, 1);
  excel.SetHorizontalAlignment(-4108);
  excel.AutoFitColumns();
  excel.Close(false, "");
}

void ColoredCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  const Look look = look_(index.row(), index.column(), option.state & QStyle::State_Selected);
  // The painter is shared by all cells of the view, so the pen set below must not leak into the
  // next one.
  painter->save();
  if (look.gradient)
    FillRectFadingGradient(*painter, option.rect, look.background);
  else
    painter->fillRect(option.rect, foundation::WinColor(look.background));
  painter->setPen(foundation::WinColor(look.text));
  painter->drawText(option.rect.adjusted(1, 1, 0, 0), Qt::AlignCenter, index.data().toString());
  painter->restore();
}

}  // namespace gasstand_ui
