/*
 * Paints one cell of a two-column parameter grid. CellColour reads a value cell's colour from its
 * background brush, and paint uses it for the fading fill or, in a selected row, for the value's
 * text.
 */
#include "radiocounters/ui/param_grid_painter.h"

#include <QBrush>
#include <QPainter>

#include <algorithm>

#include "foundation/ui/gradients.h"

namespace {

// The style is tested because a brush without a pattern still reports a colour. Red goes into the
// low byte: QColor(255, 128, 0) gives 0x0080FF.
uint32_t CellColour(const QModelIndex& index) {
  const QVariant background = index.data(Qt::BackgroundRole);
  if (!background.canConvert<QBrush>()) return 0xFFFFFF;
  const QBrush brush = background.value<QBrush>();
  if (brush.style() == Qt::NoBrush) return 0xFFFFFF;
  const QColor c = brush.color();
  return static_cast<uint32_t>(c.red() | c.green() << 8 | c.blue() << 16);
}

}  // namespace

void TParamGridPainter::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const bool value = index.column() == 1;
  const bool selected = (option.state & QStyle::State_Selected) != 0;
  const uint32_t colour = value ? CellColour(index) : 0xEFEFEF;
  const QRect& r = option.rect;
  painter->save();
  if (selected) {
    painter->fillRect(r, foundation::WinColor(0xFF0000));
  } else {
    FillRectFadingGradient(*painter, r, colour);
  }
  QFont font = option.font;
  font.setBold(value);
  painter->setFont(font);
  painter->setPen(foundation::WinColor(selected && value ? colour : 0x000000));
  const QString text = index.data(Qt::DisplayRole).toString();
  const int width = QFontMetrics(font).horizontalAdvance(text);
  int left = r.left() + value_left_;
  if (!value) left = names_centred_ ? r.left() + (r.width() - width) / 2 : r.right() - 5 - width;
  // A text of 120 centred in a cell of 100 would start 10 pixels before the cell; it starts at the
  // edge.
  left = std::max(left, r.left());
  painter->drawText(QRect(left, r.top(), r.right() - left + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
  painter->restore();
}
