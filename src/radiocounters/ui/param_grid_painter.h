#pragma once
// The painting of the two-column parameter grids of the counters family
// (the parameter window of a meter and the parameter-value lists): the
// name column filled fading from 0xEFEFEF with black text, a value cell
// filled fading from its own colour (the item's background; white when it
// has none) with its text in bold black, a selected row filled blue with
// its value text in the cell's colour. Texts are vertically centred.

#include <QStyledItemDelegate>

class TParamGridPainter final : public QStyledItemDelegate {
 public:
  // `names_centred`: the names centred (else right-aligned 5 pixels from
  // the right edge); `value_left`: the values' distance from the left edge.
  TParamGridPainter(QObject* parent, bool names_centred, int value_left)
      : QStyledItemDelegate(parent), names_centred_(names_centred), value_left_(value_left) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  bool names_centred_;
  int value_left_;
};
