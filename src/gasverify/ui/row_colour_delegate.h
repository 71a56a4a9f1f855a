#pragma once
// The painting of the gas windows' grids that keep a row's colour in the
// item of column 1 (Qt::UserRole, a 0x00BBGGRR value): the row colour as
// background with black text, the selected row blue with either the row
// colour or white as text colour, every text centred and never closer than
// 1 pixel to the cell's left and top edges.

#include <QStyledItemDelegate>

#include <cstdint>
#include <functional>

#include "gasverify/verify_results.h"

namespace gasverify_ui {

class RowColourDelegate final : public QStyledItemDelegate {
 public:
  // `fixed_rows` rows at the top are painted white (the heading row);
  // `default_colour` is the colour of a row that has none.
  RowColourDelegate(QObject* parent, bool selected_text_in_row_colour, int fixed_rows, uint32_t default_colour)
      : QStyledItemDelegate(parent),
        selected_text_in_row_colour_(selected_text_in_row_colour),
        fixed_rows_(fixed_rows),
        default_colour_(default_colour) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  bool selected_text_in_row_colour_;
  int fixed_rows_;
  uint32_t default_colour_;
};

// The painting of a grid whose every cell has its own look (the
// verification window's detail tables, packet tables and list of meters
// heard by radio): the look's colour as a fading fill (each pixel row 3
// darker per component than the one above), the text in the look's colour
// centred over it, and the look's picture (the item's icon) at the cell's
// top left corner after the text. The look is asked at every paint, with
// the cell's selection.
class CellLookDelegate final : public QStyledItemDelegate {
 public:
  using Look = std::function<gasverify::CellLook(const QModelIndex& index, bool selected)>;
  // `keep_off_edges`: a text never comes closer than 1 pixel to the cell's
  // left and top edges (otherwise only the centring halves place it).
  CellLookDelegate(QObject* parent, Look look, bool keep_off_edges)
      : QStyledItemDelegate(parent), look_(std::move(look)), keep_off_edges_(keep_off_edges) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  Look look_;
  bool keep_off_edges_;
};

// Sets the row colour of grid row `row` (the item of column 1).
void SetRowColour(class QTableWidget* grid, int row, uint32_t colour);
uint32_t RowColour(const class QTableWidget* grid, int row, uint32_t default_colour);

}  // namespace gasverify_ui
