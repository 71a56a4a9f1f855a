#pragma once
// The cell painter of the loop grids (the settings window's loop page and
// the I/O controller's test window): the first column and the header grey
// with centred black text, the other cells bold on white (or on green with
// the green flag), a selected cell blue with the white or green as its text
// colour; every cell filled row by row, each row a little darker.

#include <QStyledItemDelegate>
#include <functional>

class QTableWidget;

void DrawLoopGridCell(QPainter& painter, const QTableWidget* grid, int column, int row, const QRect& rect,
                      bool selected, bool green);

class LoopGridDelegate final : public QStyledItemDelegate {
 public:
  LoopGridDelegate(QTableWidget* grid, bool green);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // The room a cell's text takes as paint draws it (the values bold).
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  QTableWidget* grid_;
  bool green_;
};
