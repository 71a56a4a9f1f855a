/*
 * Paints grid cells in colour, or leaves them to the standard delegate while UseColor is unset or
 * false. For a coloured cell, paint collects the row's packet and state through the callbacks,
 * lets radio::PacketGridCellLook choose the look, then draws the background, the level column's
 * extras and the text in that order, so the text stays on top. Each callback is tested before it
 * is called, so any may be left unset.
 */
#include "radiobench/ui/packet_grid_delegate.h"

#include <QPainter>

#include "foundation/ui/gradients.h"
#include "radio/grid_look.h"

namespace {

// Red is in the low byte and blue in the third: 0x0000FF gives QColor(255, 0, 0), pure red.
QColor GridTColor(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

void TGpnEGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (!UseColor || !UseColor()) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  const int row = index.row(), column = index.column();
  // Row 0 is the heading and has no packet; a null packet gives empty bytes and level 0.
  const BUFFER_PACKET* packet = row > 0 && RowPacket ? RowPacket(row) : nullptr;
  const std::span<const uint8_t> bytes =
      packet && packet->Length() != 0 ? packet->Bytes() : std::span<const uint8_t>();
  const uint8_t level = packet ? packet->Info.Level : 0;
  const bool selected = (option.state & QStyle::State_Selected) && row > 0 && column > 0;
  const bool relative = Relative && Relative();
  const radio::GridCellLook look = radio::PacketGridCellLook(column, row, NewestRow && NewestRow() == row && row > 0,
                                                             selected, bytes, level, relative);
  const QRect r = option.rect;
  painter->save();
  if (row == 0 || column == 0)
    painter->fillRect(r, GridTColor(look.background));
  else
    FillRectFadingGradient(*painter, r, look.background);
  if (column == 2 && row > 0) {
    const auto bar = radio::LevelBarOf(r.left(), r.width(), level, selected, relative, Reference ? Reference() : 0, 128);
    if (bar && bar->right > bar->left) {
      const QRect fill(QPoint(bar->left, r.top() + 3), QPoint(bar->right, r.bottom() - 3));
      FillRectFadingGradient(*painter, fill, bar->color);
      painter->setPen(Qt::black);
      painter->setBrush(Qt::NoBrush);
      painter->drawRect(fill);
    }
    if (bar && bar->reference_x) {
      painter->setPen(QPen(GridTColor(0x0000FF), 1, Qt::DotLine));
      painter->drawLine(*bar->reference_x, r.top(), *bar->reference_x, r.bottom() + 1);
      // Kept from a const paint, hence the mutable member; it holds its old value when no line is
      // drawn.
      drawn_reference_x_ = *bar->reference_x;
    }
    if (BlockMark && BlockMark(row)) {
      painter->setPen(Qt::NoPen);
      painter->setBrush(GridTColor(0x0000FF));
      painter->drawEllipse(QRect(r.right() - 12, r.top() + 3, 10, 10));
    }
  }
  QFont font = option.font;
  font.setBold(look.bold);
  painter->setFont(font);
  painter->setPen(GridTColor(look.text));
  const QString text = index.data(Qt::DisplayRole).toString();
  if (look.centred)
    painter->drawText(r, Qt::AlignCenter, text);
  else
    painter->drawText(r.adjusted(look.text_left, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
  painter->restore();
}
