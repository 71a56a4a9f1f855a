/*
 * Paints one cell of the packet table from the record behind its row, and falls back to the stock
 * drawing when colouring is off. The cell is built in layers: the background gradient, then the
 * level bar and reference line in column 2, then the text on top. The record, the newest row and
 * the level line come through callbacks at paint time, so the delegate holds no packet state of
 * its own.
 */
#include "radionet/lora/ui/lora_grid_delegate.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "foundation/ui/gradients.h"
#include "radio/grid_look.h"

namespace radionet_lora_ui {

namespace {

// Red sits in the low byte: 0xFF0000 becomes QColor(0, 0, 255), which is blue.
QColor LoraGridColor(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

constexpr uint32_t kLoraGridGrey = 0xEFEFEF;
constexpr uint32_t kLoraGridLime = 0x00FF00;
constexpr uint32_t kLoraGridBlue = 0xFF0000;
constexpr uint32_t kLoraGridPurple = 0x800080;
constexpr uint32_t kLoraGridWhite = 0xFFFFFF;

}  // namespace

void TLoraGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (!UseColor || !UseColor() || !RowRecord) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  const int row = index.row(), column = index.column();
  // Records are numbered from 1 and table rows from 0, so row 0 shows record 1; NewestRow is
  // compared without this shift.
  const radionet_lora::LORA_PACKET& record = RowRecord(row + 1);
  const bool selected = (option.state & QStyle::State_Selected) && column > 0;
  const bool line = LineShown && LineShown();
  const QRect r = option.rect;
  uint32_t background = record.Color == 0 ? kLoraGridWhite : record.Color;
  uint32_t text = 0;
  bool bold = false;
  if (column == 0) {
    background = NewestRow && NewestRow() == row ? kLoraGridLime : kLoraGridGrey;
    bold = true;
  } else if (selected) {
    // The row colour has to move to the text before blue overwrites it.
    text = background;
    background = kLoraGridBlue;
  }
  painter->save();
  FillRectFadingGradient(*painter, r, background);
  int text_shift = 0;
  if (column == 2 && record.Rssi != 0 && record.Snr != 0) {
    // Limiting the sample to 0..164 keeps the cast to uint8_t below from wrapping.
    const int sample = std::min(radionet_lora::PacketLevelSample(radionet_lora::PacketLevel(record.Rssi, record.Snr)), 164);
    const int value = std::max(sample, 0);
    const auto bar = radio::LevelBarOf(r.left(), r.width(), static_cast<uint8_t>(value), selected, line,
                                       static_cast<uint8_t>(LineValue ? std::clamp(LineValue(), 0, 164) : 0), 164);
    if (bar && bar->right > bar->left) {
      const QRect fill(QPoint(bar->left, r.top() + 3), QPoint(bar->right, r.bottom() - 3));
      FillRectFadingGradient(*painter, fill, bar->color);
      painter->setPen(Qt::black);
      painter->setBrush(Qt::NoBrush);
      painter->drawRect(fill);
    }
    if (bar && bar->reference_x) {
      painter->setPen(QPen(LoraGridColor(0x0000FF), 1, Qt::DotLine));
      painter->drawLine(*bar->reference_x, r.top(), *bar->reference_x, r.bottom() + 1);
    }
    text_shift = 2;
    if (selected)
      text = line ? kLoraGridWhite : kLoraGridPurple;
    else
      text = line ? 0 : (value < 134 ? kLoraGridWhite : 0);
  }
  QFont font = option.font;
  font.setBold(bold);
  painter->setFont(font);
  painter->setPen(LoraGridColor(text));
  const QString shown = index.data(Qt::DisplayRole).toString();
  // Measured after the font is set, since bold text has its own width.
  const int width = painter->fontMetrics().horizontalAdvance(shown);
  int x = r.left() + 4;
  if (column == 0 || column == 1 || column == 3 || column == 5) x = r.left() + (r.width() - width) / 2 - 8;
  // A text 50 wide in a centred cell of 60 would start at 5 - 8 = -3, so it is held at the left
  // edge.
  x = std::max(x, r.left()) + text_shift;
  painter->drawText(QRect(x, r.top(), r.right() - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
  painter->restore();
}

}  // namespace radionet_lora_ui
