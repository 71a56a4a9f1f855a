#pragma once
// The drawing of the workbench's packet grid while it is coloured: each
// row in its packet type's colour, the newest row's number in lime, the
// level column with its level bar (relative to the level line when that is
// shown, with the line itself) and the mark of the filter's block.

#include <QStyledItemDelegate>

#include <cstdint>
#include <functional>

#include "radio/received_packet.h"

class TGpnEGridDelegate final : public QStyledItemDelegate {
 public:
  explicit TGpnEGridDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

  std::function<bool()> UseColor;
  std::function<int()> NewestRow;
  std::function<const BUFFER_PACKET*(int row)> RowPacket;
  std::function<bool(int row)> BlockMark;
  std::function<bool()> Relative;
  std::function<uint8_t()> Reference;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // The level line's x in the grid's viewport at the last painting, -1
  // before one was drawn.
  int DrawnReferenceX() const { return drawn_reference_x_; }

 private:
  mutable int drawn_reference_x_ = -1;
};
