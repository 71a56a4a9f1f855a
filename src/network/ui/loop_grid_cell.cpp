/*
 * Paints the cells of a loop grid: the delegate passes each cell to DrawLoopGridCell, which fills
 * it with a fading gradient and then writes the text. Text and row mark are read from the table
 * widget's item, not through the model index, so a delegate has to serve the same grid it was
 * built with. sizeHint repeats the bold rule of the drawing, and the two must change together.
 */
#include "network/ui/loop_grid_cell.h"

#include <algorithm>

#include <QBrush>
#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QTableWidget>

#include "foundation/ui/gradients.h"

void DrawLoopGridCell(QPainter& painter, const QTableWidget* grid, int column, int row, const QRect& rect,
                      bool selected, bool green) {
  const QTableWidgetItem* item = grid->item(row, column);
  const QString text = item ? item->text() : QString();
  // Colours as the window system writes them (blue in the high byte).
  constexpr uint32_t kLoopGrey = 0xEFEFEF, kLoopWhite = 0xFFFFFF, kLoopGreen = 0x00FF00, kLoopBlue = 0xFF0000;
  QFont font = painter.font();
  painter.save();
  if (column == 0) {
    font.setBold(false);
    painter.setFont(font);
    FillRectFadingGradient(painter, rect, kLoopGrey);
    painter.setPen(foundation::WinColor(0));
    painter.drawText(rect, Qt::AlignCenter, text);
  } else {
    font.setBold(true);
    painter.setFont(font);
    // A row marked with a background of its own (a refused file value)
    // fades from that colour.
    uint32_t body = green ? kLoopGreen : kLoopWhite;
    // The mark is packed with blue in the high byte, like the constants above: red 255, green 200,
    // blue 0 becomes 0x00C8FF.
    if (item && item->background().style() != Qt::NoBrush) {
      const QColor mark = item->background().color();
      body = static_cast<uint32_t>(mark.blue()) << 16 | static_cast<uint32_t>(mark.green()) << 8 |
             static_cast<uint32_t>(mark.red());
    }
    FillRectFadingGradient(painter, rect, selected ? kLoopBlue : body);
    // A selected cell writes its text in the colour it would otherwise be filled with, so a marked
    // row can still be told apart.
    painter.setPen(foundation::WinColor(selected ? body : 0));
    painter.drawText(rect.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
  }
  painter.restore();
}

LoopGridDelegate::LoopGridDelegate(QTableWidget* grid, bool green) : QStyledItemDelegate(grid), grid_(grid), green_(green) {}

void LoopGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  DrawLoopGridCell(*painter, grid_, index.column(), index.row(), option.rect,
                   (option.state & QStyle::State_Selected) != 0, green_);
}

QSize LoopGridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  QFont font = option.font;
  font.setBold(index.column() != 0);
  const QFontMetrics fm(font);
  // Column 0 is centred and gets room on both sides; the others start 3 pixels in.
  const int margin = index.column() == 0 ? 2 * fm.averageCharWidth() : 3 + fm.averageCharWidth();
  size.setWidth(std::max(size.width(), fm.horizontalAdvance(index.data().toString()) + margin));
  return size;
}
