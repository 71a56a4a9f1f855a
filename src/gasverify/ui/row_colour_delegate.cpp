#include "gasverify/ui/row_colour_delegate.h"

#include <QPainter>
#include <QTableWidget>

#include <algorithm>

#include "foundation/ui/gradients.h"

namespace gasverify_ui {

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
  const QTableWidgetItem* item = grid->columnCount() > 1 ? grid->item(row, 1) : nullptr;
  const QVariant v = item ? item->data(Qt::UserRole) : QVariant();
  return v.isValid() ? static_cast<uint32_t>(v.toULongLong()) : default_colour;
}

void RowColourDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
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
  const int left = std::max(option.rect.left() + 1, option.rect.left() + (option.rect.width() - width) / 2);
  const int top = std::max(option.rect.top() + 1, option.rect.top() + (option.rect.height() - metrics.height()) / 2);
  painter->setFont(option.font);
  painter->drawText(QRect(left, top, option.rect.right() - left + 1, metrics.height()), Qt::AlignLeft | Qt::AlignTop,
                    value);
  painter->restore();
}

}  // namespace gasverify_ui
