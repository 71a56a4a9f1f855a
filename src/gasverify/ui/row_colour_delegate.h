#pragma once
// The painting of the gas windows' grids that keep a row's colour in the
// item of column 1 (Qt::UserRole, a 0x00BBGGRR value): the row colour as
// background with black text, the selected row blue with either the row
// colour or white as text colour, every text centred and never closer than
// 1 pixel to the cell's left and top edges.

#include <QStyledItemDelegate>

#include <cstdint>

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

// Sets the row colour of grid row `row` (the item of column 1).
void SetRowColour(class QTableWidget* grid, int row, uint32_t colour);
uint32_t RowColour(const class QTableWidget* grid, int row, uint32_t default_colour);

}  // namespace gasverify_ui
