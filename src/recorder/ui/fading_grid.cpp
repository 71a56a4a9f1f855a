/*
 * Paints grid title cells over a fading background, or leaves them to the style when the header's
 * callback returns false; FadingCellText gives heads and data cells the same text placement.
 */
#include "recorder/ui/fading_grid.h"

#include <QPainter>

#include <utility>

#include "foundation/ui/gradients.h"

namespace recorder {

void FadingCellText(QPainter& painter, const QRect& cell, int indent, const QString& text, const QColor& color) {
  painter.setPen(color);
  painter.drawText(cell.adjusted(indent, 3, -1, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

FadingHeaderView::FadingHeaderView(QWidget* parent, std::function<bool()> fading)
    : QHeaderView(Qt::Horizontal, parent), fading_(std::move(fading)) {
  setSectionsClickable(false);
}

void FadingHeaderView::paintSection(QPainter* painter, const QRect& rect, int logical_index) const {
  // Asked at each paint, so a changed setting needs just a repaint of the header.
  if (!fading_()) {
    QHeaderView::paintSection(painter, rect, logical_index);
    return;
  }
  painter->save();
  FillRectFadingGradient(*painter, rect, 0xFFFFFF);
  FadingCellText(*painter, rect, 3, model()->headerData(logical_index, Qt::Horizontal).toString(), Qt::black);
  painter->restore();
}

}  // namespace recorder
