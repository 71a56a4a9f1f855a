/*
 * Paints a grid cell by itself while the colouring action is checked and hands it to the plain Qt
 * delegate otherwise; the action is asked on each paint, so switching it needs no more than a
 * repaint.
 */
#include "radiocounters/ui/coloured_grid.h"

#include <QAction>
#include <QPainter>

#include "foundation/ui/gradients.h"

namespace radio_counters_ui {

ColouredGridPainter::ColouredGridPainter(QObject* parent, const QAction* coloring,
                                         std::function<std::optional<uint32_t>(int column)> strip)
    : QStyledItemDelegate(parent), coloring_(coloring), strip_(std::move(strip)) {}

void ColouredGridPainter::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (!coloring_->isChecked()) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  const bool fixed = index.row() == 0 || index.column() == 0;
  const QVariant background = index.data(Qt::BackgroundRole);
  const QVariant foreground = index.data(Qt::ForegroundRole);
  QColor fill = background.isValid() ? background.value<QBrush>().color()
                                      : foundation::WinColor(fixed ? 0xEFEFEF : 0xFFFFFF);
  QColor text = foreground.isValid() ? foreground.value<QBrush>().color() : QColor(Qt::black);
  // The text takes the cell's own fill before the fill turns blue, so the order of the two
  // assignments matters: a yellow cell shows yellow text on blue while selected.
  if (!fixed && (option.state & QStyle::State_Selected)) {
    text = fill;
    fill = foundation::WinColor(0xFF0000);
  }
  const QRect r = option.rect;
  painter->save();
  FillRectFadingGradient(*painter, r, foundation::ColorValue(fill));
  // Drawn after the gradient, which covers the whole cell and would hide the strip.
  if (!fixed && strip_) {
    if (const std::optional<uint32_t> strip = strip_(index.column()))
      painter->fillRect(QRect(r.left(), r.top(), 2, r.height()), foundation::WinColor(*strip));
  }
  painter->setFont(option.font);
  painter->setPen(text);
  painter->drawText(r, Qt::AlignCenter, index.data().toString());
  painter->restore();
}

}  // namespace radio_counters_ui
