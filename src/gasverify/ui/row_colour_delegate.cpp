/*
 * Paints the table cells of the gas windows in two ways. One delegate looks up a colour that
 * SetRowColour has stored in the row's item of column 1 and uses it for every cell of that row.
 * The other asks a callback for the look of each single cell. Both wrap their work in save and
 * restore, as the view hands one painter from cell to cell.
 */
#include "gasverify/ui/row_colour_delegate.h"

#include <QIcon>
#include <QPainter>
#include <QTableWidget>

#include <algorithm>

#include "foundation/ui/gradients.h"

namespace gasverify_ui {

// Does nothing for a grid of fewer than two columns or a row outside it. A missing item is made
// here and then belongs to the grid.
void SetRowColour(QTableWidget* grid, int row, uint32_t colour) {
  if (grid->columnCount() < 2 || row < 0 || row >= grid->rowCount()) return;
  QTableWidgetItem* item = grid->item(row, 1);
  if (!item) {
    item = new QTableWidgetItem;
    grid->setItem(row, 1, item);
  }
  item->setData(Qt::UserRole, static_cast<qulonglong>(colour));
}

uint32_t RowColour(const QTableWidget* grid, int row, uint32_t default_colour) {
  // An item without the role gives an invalid QVariant, so an uncoloured row takes the default,
  // while a stored 0 stays black.
  const QTableWidgetItem* item = grid->columnCount() > 1 ? grid->item(row, 1) : nullptr;
  const QVariant v = item ? item->data(Qt::UserRole) : QVariant();
  return v.isValid() ? static_cast<uint32_t>(v.toULongLong()) : default_colour;
}

void RowColourDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The parent must be the grid itself: with another parent the cast gives null and rows below the
  // heading take the default colour.
  const auto* grid = qobject_cast<const QTableWidget*>(parent());
  const int row = index.row();
  uint32_t background = 0xFFFFFF;
  uint32_t text = 0x000000;
  const bool selected = (option.state & QStyle::State_Selected) != 0;
  if (row >= fixed_rows_) {
    const uint32_t colour = grid ? RowColour(grid, row, default_colour_) : default_colour_;
    if (selected) {
      background = 0xFF0000;
      text = selected_text_in_row_colour_ ? colour : 0xFFFFFF;
    } else {
      background = colour;
    }
  }
  painter->save();
  painter->fillRect(option.rect, foundation::WinColor(background));
  painter->setPen(foundation::WinColor(text));
  const QString value = index.data(Qt::DisplayRole).toString();
  const QFontMetrics metrics(option.font);
  const int width = metrics.horizontalAdvance(value);
  // A text of 40 in a cell of 100 starts 30 in; one of 120 would start at -10 and is held at 1.
  const int left = std::max(option.rect.left() + 1, option.rect.left() + (option.rect.width() - width) / 2);
  const int top = std::max(option.rect.top() + 1, option.rect.top() + (option.rect.height() - metrics.height()) / 2);
  painter->setFont(option.font);
  painter->drawText(QRect(left, top, option.rect.right() - left + 1, metrics.height()), Qt::AlignLeft | Qt::AlignTop,
                    value);
  painter->restore();
}

void CellLookDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem cell(option);
  initStyleOption(&cell, index);
  const bool selected = (option.state & QStyle::State_Selected) != 0;
  const gasverify::CellLook look = look_ ? look_(index, selected) : gasverify::CellLook{};
  const QRect& r = option.rect;
  painter->save();
  // A text wider than its cell is cut at the cell's edges.
  painter->setClipRect(r, Qt::IntersectClip);
  FillRectFadingGradient(*painter, r, static_cast<uint32_t>(look.background));
  const QString value = index.data(Qt::DisplayRole).toString();
  const QFontMetrics metrics(cell.font);
  // Halves truncated toward zero.
  int dx = (r.width() - metrics.horizontalAdvance(value)) / 2;
  int dy = (r.height() - metrics.height()) / 2;
  // In a cell 20 wide a text of 25 gives dx = -5 / 2 = -2: it hangs over both edges and is
  // clipped, unless this lifts dx to 1.
  if (keep_off_edges_) {
    dx = std::max(1, dx);
    dy = std::max(1, dy);
  }
  painter->setFont(cell.font);
  painter->setPen(foundation::WinColor(static_cast<uint32_t>(look.text)));
  painter->setBrush(Qt::NoBrush);
  painter->drawText(QRect(r.left() + dx, r.top() + dy, metrics.horizontalAdvance(value) + 1, metrics.height()),
                    Qt::AlignLeft | Qt::AlignTop, value);
  if (look.picture != gasverify::CellPicture::kNone) {
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    // Leaves a pixel above and below: a cell 12 high gets a picture of 10, one 2 high gets none.
    const int side = std::min(14, r.height() - 2);
    if (!icon.isNull() && side > 0) painter->drawPixmap(r.left() + 1, r.top() + 1, icon.pixmap(side, side));
  }
  painter->restore();
}

}  // namespace gasverify_ui
