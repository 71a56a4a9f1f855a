#pragma once
// The drawing of the LoRa window's packet table while "Цветовая раскраска
// таблицы" is on: each row in its record's colour with a fading gradient,
// the number column grey and bold (the newest row's number lime), the
// selected row blue with its colour as the text colour, and the level
// column with its level bar (relative to the level line when that is
// shown).

#include <QStyledItemDelegate>

#include <cstdint>
#include <functional>

#include "radionet/lora/lora_packet.h"

namespace radionet_lora_ui {

class TLoraGridDelegate final : public QStyledItemDelegate {
 public:
  explicit TLoraGridDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

  std::function<bool()> UseColor;
  // The table row (0-based) of the newest packet, -1 before the first.
  std::function<int()> NewestRow;
  std::function<const radionet_lora::LORA_PACKET&(int row)> RowRecord;
  // The level line: shown, and its value (level + 164).
  std::function<bool()> LineShown;
  std::function<int()> LineValue;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace radionet_lora_ui
