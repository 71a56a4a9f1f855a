// The test-control grid's result cells: a lime bar for a non-zero value
// (full width from 100 on) and the pass square against the level to its
// left, lime or red; noise passes at or below its level, tests at or above.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QTableWidget>

#include <string>

#include "intercom/ui/unit_tabs.h"
#include "support/qt_app.h"
#include "support/window_test.h"

namespace {

enum class Square { None, Lime, Red };

TEST(TkGridPaintTest, BarsAndPassSquaresFollowTheValuesAndLevels) {
  testsupport::EnsureApp();
  struct Case {
    int column;  // the result column; the level is the one to its left
    const char* level;
    const char* value;
    Square square;
    int bar_percent;  // 0: no bar
  } cases[] = {
      {3, "50", "40", Square::Lime, 40},  // noise below its level
      {3, "50", "60", Square::Red, 60},
      {5, "50", "40", Square::Red, 40},  // a test below its level
      {7, "50", "50", Square::Lime, 50},
      {9, "", "120", Square::None, 100},  // no level: no square; the bar ends at the cell's edge
      {5, "50", "0", Square::Red, 0},
      {7, "x", "70", Square::None, 70},
      {10, "", "30", Square::None, 30},
  };
  QTableWidget grid(static_cast<int>(std::size(cases)), 11);
  grid.verticalHeader()->hide();
  grid.setItemDelegate(MakeTkGridDelegate(&grid));
  for (int c = 0; c < 11; ++c) grid.setColumnWidth(c, 100);
  for (int r = 0; r < grid.rowCount(); ++r) {
    grid.setRowHeight(r, 24);
    const Case& k = cases[r];
    if (k.column != 10) grid.setItem(r, k.column - 1, new QTableWidgetItem(k.level));
    grid.setItem(r, k.column, new QTableWidgetItem(k.value));
  }
  grid.resize(1200, 300);
  grid.show();
  EXPECT_FALSE(testsupport::Screenshot(grid, "intercom_tk_grid_bars").empty());
  const QImage image = grid.viewport()->grab().toImage();
  const QColor lime(0, 255, 0), red(255, 0, 0);
  for (int r = 0; r < grid.rowCount(); ++r) {
    const Case& k = cases[r];
    SCOPED_TRACE(std::to_string(k.column) + " " + k.level + " " + k.value);
    const QRect cell = grid.visualRect(grid.model()->index(r, k.column));
    // The square's middle, its first and last columns (16 and 3 pixels
    // before the first pixel beyond the cell), and the columns beside it.
    const int edge = cell.left() + cell.width();
    for (int x : {edge - 9, edge - 16, edge - 3}) {
      const QColor square = image.pixelColor(x, cell.top() + 10);
      if (k.square == Square::None) {
        EXPECT_NE(square, lime) << x - edge;
        EXPECT_NE(square, red) << x - edge;
      } else {
        EXPECT_EQ(square, k.square == Square::Lime ? lime : red) << x - edge;
      }
    }
    for (int x : {edge - 17, edge - 2}) {
      const QColor beside = image.pixelColor(x, cell.top() + 10);
      EXPECT_NE(beside, lime) << x - edge;
      EXPECT_NE(beside, red) << x - edge;
    }
    // Inside the bar just before its end, and beyond its end.
    const int end = cell.left() + cell.width() * k.bar_percent / 100;
    if (k.bar_percent > 0) EXPECT_EQ(image.pixelColor(end - 4, cell.top() + 19), lime);
    if (k.bar_percent < 100) EXPECT_NE(image.pixelColor(end + 3, cell.top() + 19), lime);
    // Its outline: rows 17 and 20 below the cell's top, nothing on row 21.
    if (k.bar_percent > 0) {
      EXPECT_EQ(image.pixelColor(cell.left() + 1, cell.top() + 17), QColor(Qt::black));
      EXPECT_EQ(image.pixelColor(cell.left() + 1, cell.top() + 20), QColor(Qt::black));
      EXPECT_NE(image.pixelColor(cell.left() + 1, cell.top() + 21), QColor(Qt::black));
    }
  }
}

// The cells' backgrounds at their top line (where the fading gradient
// starts): column 0 light grey, the others in their row's colour (white
// without one), the selected row blue.
TEST(TkGridPaintTest, CellsTakeTheirRowColour) {
  testsupport::EnsureApp();
  const QColor rows[3] = {QColor(213, 255, 213), QColor(255, 221, 221), QColor()};
  QTableWidget grid(4, 11);
  grid.verticalHeader()->hide();
  grid.setItemDelegate(MakeTkGridDelegate(&grid));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 11; ++c) {
      auto* item = new QTableWidgetItem(QString::number(c));
      if (rows[r].isValid()) item->setBackground(rows[r]);
      grid.setItem(r, c, item);
    }
  grid.setSelectionBehavior(QAbstractItemView::SelectRows);
  grid.selectRow(3);
  grid.resize(1200, 200);
  grid.show();
  const QImage image = grid.viewport()->grab().toImage();
  const auto top = [&](int row, int column) {
    const QRect cell = grid.visualRect(grid.model()->index(row, column));
    return image.pixelColor(cell.left() + 1, cell.top());
  };
  for (int r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(top(r, 0), QColor(239, 239, 239));
    for (int c : {1, 2, 4, 10}) EXPECT_EQ(top(r, c), rows[r].isValid() ? rows[r] : QColor(255, 255, 255)) << c;
  }
  EXPECT_EQ(top(3, 0), QColor(0, 0, 255));
  EXPECT_EQ(top(3, 2), QColor(0, 0, 255));
}

}  // namespace
