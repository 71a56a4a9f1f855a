#pragma once
// The look of the coloured grids of the counter table and the parameter
// monitor while their "Цветовая раскраска" is on: every cell on a fill
// fading downwards from the colour its item carries (its background; the
// title row and the number column 0xEFEFEF, body cells white when the item
// has none), its text centred in the item's text colour; a selected body
// cell on blue with its text in the colour it would have had. A body cell
// may carry a 2-pixel strip in a colour of its column at its left edge.
// Uncoloured, the grid draws itself.

#include <QStyledItemDelegate>

#include <cstdint>
#include <functional>
#include <optional>

class QAction;

namespace radio_counters_ui {

class ColouredGridPainter final : public QStyledItemDelegate {
 public:
  // `strip`: the strip's colour (0x00BBGGRR) of a body column, none when
  // empty or when it gives none.
  ColouredGridPainter(QObject* parent, const QAction* coloring,
                      std::function<std::optional<uint32_t>(int column)> strip = {});
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  const QAction* coloring_;
  std::function<std::optional<uint32_t>(int column)> strip_;
};

}  // namespace radio_counters_ui
