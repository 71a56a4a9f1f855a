#pragma once
// The stand windows' grids with their column titles into a new spreadsheet
// workbook left open for the operator, and the cell painter of their plain
// grids.

#include <QStyledItemDelegate>

#include <cstdint>
#include <functional>
#include <string>

class QTableWidget;
class QWidget;

namespace gasstand_ui {

// The header's titles on row 1, every cell on its row + 2 and column + 1
// (its first '.' as ','), shaded in the grid's first row and column and the
// titles, white elsewhere; the whole range framed thick, centred, its
// columns fitted. The sheet is named `title`, or the owner's caption when
// the title is empty.
void ExportGridToExcelWithHeader(QWidget* owner, const QTableWidget* grid, const std::string& title);

// A cell painted by its colours (0x00BBGGRR), the text centred.
class ColoredCellDelegate final : public QStyledItemDelegate {
 public:
  struct Look {
    uint32_t background = 0xFFFFFF;
    uint32_t text = 0x000000;
    bool gradient = false;  // filled fading downwards from the background
  };
  using LookOf = std::function<Look(int row, int column, bool selected)>;
  ColoredCellDelegate(QObject* parent, LookOf look) : QStyledItemDelegate(parent), look_(std::move(look)) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  LookOf look_;
};

}  // namespace gasstand_ui
