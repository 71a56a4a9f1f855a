/*
 * Checks that windows, grids, lists, fonts and the recent documents menu keep their settings in
 * ini files. Most tests save from one set of widgets, then load into fresh ones built with other
 * values, so that a match can come only from the file. The fixture sends the position file to a
 * temporary folder through the global PositionFileName, which the form functions use without being
 * given a path. Sections are named after the window's object name, or its class name when it has
 * none.
 */
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/window_params.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTableWidget>
#include <QTreeWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "foundation/fast_ini_file.h"
#include "foundation/my_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/window_placement.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TempDir;

class WindowParamsGui : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    // Each test has its own folder, so no test finds positions saved by another.
    PositionFileName = dir_.File("position.ini");
  }

  // Windows made here start with the same bounds, 400 x 300 at (10, 20). Other bounds after a load
  // therefore come from the file.
  static std::unique_ptr<QWidget> MakeWindow(const char* name) {
    auto w = std::make_unique<QWidget>();
    w->setObjectName(QString::fromLatin1(name));
    w->resize(400, 300);
    w->move(10, 20);
    return w;
  }

  testsupport::ScopedDataFolder folders_;
  TempDir dir_;
};

TEST_F(WindowParamsGui, FirstShowKeepsDesignedBoundsAndZeroesParams) {
  auto w = MakeWindow("AllTestForm");
  // The start values are not zero, to show that a load without a saved section overwrites the
  // parameters while it leaves the bounds alone.
  int32_t params[3] = {7, 8, 9};
  LoadFormParams(w.get(), params, 3);
  EXPECT_EQ(w->pos(), QPoint(10, 20));
  EXPECT_EQ(w->size(), QSize(400, 300));
  EXPECT_EQ(params[0], 0);
  EXPECT_EQ(params[2], 0);
}

TEST_F(WindowParamsGui, PlacementAndParamsRoundTrip) {
  {
    auto w = MakeWindow("AllTestForm");
    w->move(30, 40);
    w->resize(200, 150);
    const int32_t params[3] = {1, -2, 3};
    SaveFormParams(w.get(), params, 3);
    const double d[2] = {0.25, -4.5};
    auto g = MakeWindow("GraphForm");
    SaveFormParamsFloat(g.get(), d, 2);
    const std::string t[2] = {"COM5", "Объект 1"};
    auto term = MakeWindow("TermForm");
    SaveFormParamsText(term.get(), t, 2);
  }
  // The keys are read directly as well, so a change of their names is noticed even if saving and
  // loading still agree with each other.
  TMYIniFile file(PositionFileName);
  EXPECT_EQ(file.ReadInteger("AllTestForm", "Left", 0), 30);
  EXPECT_EQ(file.ReadInteger("AllTestForm", "Width", 0), 200);

  auto w = MakeWindow("AllTestForm");
  int32_t params[3] = {};
  LoadFormParams(w.get(), params, 3);
  EXPECT_EQ(w->pos(), QPoint(30, 40));
  EXPECT_EQ(w->size(), QSize(200, 150));
  EXPECT_EQ(params[1], -2);
  EXPECT_EQ(params[2], 3);

  auto g = MakeWindow("GraphForm");
  double d[2] = {};
  LoadFormParamsFloat(g.get(), d, 2);
  EXPECT_DOUBLE_EQ(d[0], 0.25);
  EXPECT_DOUBLE_EQ(d[1], -4.5);

  auto term = MakeWindow("TermForm");
  // Two texts were saved and three are asked for: the third has no key and becomes empty in place
  // of "c".
  std::string t[3] = {"a", "b", "c"};
  LoadFormParamsText(term.get(), t, 3);
  EXPECT_EQ(t[1], "Объект 1");
  EXPECT_EQ(t[2], "");
}

TEST_F(WindowParamsGui, SavedBoundsAreFittedToTheDesktop) {
  const QRect desk = QGuiApplication::primaryScreen()->virtualGeometry();
  {
    TMYIniFile file(PositionFileName);
    // The window is saved wholly beyond the right edge. QRect::right() is left + width - 1, so on
    // a desktop 800 wide starting at 0 the saved Left is 799 + 500 = 1299, and the load has to
    // bring it back to 800 - 100 = 700.
    foundation::WriteWindowPlacement(file, "Wide", TWindowBounds{desk.right() + 500, 10, 100, 80});
  }
  auto w = MakeWindow("Wide");
  LoadFormParams(w.get());
  EXPECT_EQ(w->x(), desk.left() + desk.width() - 100);
  EXPECT_EQ(w->y(), 10);
}

TEST_F(WindowParamsGui, WindowsOfOneClassShareASectionAndTheLastSavedWins) {
  // Both windows write to the section QWidget, so the second save replaces the first and a third
  // unnamed window opens at (21, 22).
  QWidget a, b;  // no object name: the class name is the section
  EXPECT_EQ(foundation::FormSectionName(&a), "QWidget");
  a.move(11, 12);
  b.move(21, 22);
  SaveFormParams(&a);
  SaveFormParams(&b);
  QWidget c;
  LoadFormParams(&c);
  EXPECT_EQ(c.pos(), QPoint(21, 22));
}

TEST_F(WindowParamsGui, RecentDocumentsMenu) {
  const std::string ini = dir_.File("lastdev.ini");
  AddLastDocument(ini, "/a.zdr");
  AddLastDocument(ini, "/b.zdr");
  QAction* items[kLastDocumentCount];
  // The menu function gets bare pointers; this vector owns the actions and keeps them alive until
  // the checks are done.
  std::vector<std::unique_ptr<QAction>> owned;
  for (auto& item : items) {
    owned.push_back(std::make_unique<QAction>(QStringLiteral("old")));
    item = owned.back().get();
  }
  FillLastDocumentsMenu(ini, items);
  EXPECT_EQ(items[0]->text(), QStringLiteral("/b.zdr"));
  EXPECT_TRUE(items[0]->isVisible());
  EXPECT_EQ(items[1]->text(), QStringLiteral("/a.zdr"));
  // Entries without a document are hidden, so their old text is not seen.
  for (int i = 2; i < kLastDocumentCount; ++i) EXPECT_FALSE(items[i]->isVisible()) << i;
}

TEST_F(WindowParamsGui, FastIniFormGridListViewAndFont) {
  const std::string path = dir_.File("params.ini");
  QWidget form;
  form.setObjectName("ScanForm");
  form.move(15, 25);
  form.resize(320, 240);
  // The parent matters beyond ownership: the column widths of the grid and the tree are checked
  // below in the section of the form they belong to, ScanForm.
  auto* grid = new QTableWidget(3, 2, &form);
  grid->setObjectName("Results");
  grid->setColumnWidth(0, 40);
  grid->setColumnWidth(1, 90);
  grid->setItem(1, 0, new QTableWidgetItem("x1"));
  grid->setItem(2, 1, new QTableWidgetItem("Ток"));
  auto* tree = new QTreeWidget(&form);
  tree->setObjectName("Devices");
  tree->setColumnCount(2);
  tree->setColumnWidth(0, 77);
  QFont font(QStringLiteral("DejaVu Sans"), 13);
  font.setItalic(true);
  {
    TFastIniFile ini(path);
    foundation::StoreForm(ini, &form);
    foundation::StoreGrid(ini, grid);
    foundation::StoreListView(ini, tree);
    foundation::SaveGridRows(ini, grid);
    foundation::WriteFont(ini, "Fonts", "Log", font, QColor(0x10, 0x20, 0x30));
  }
  TFastIniFile check(path);
  EXPECT_EQ(check.ReadInteger("ScanForm", "Width", 0), 320);
  // Columns are numbered from 1 in the keys, so column index 1 is Results_col2.
  EXPECT_EQ(check.ReadInteger("ScanForm", "Results_col2", 0), 90);
  EXPECT_EQ(check.ReadInteger("ScanForm", "Devices_col1", 0), 77);
  // A row is one string in the grid's own section, under the row index, with a semicolon after
  // every cell. Row 1 holds "x1" and an empty cell, hence "x1;;".
  EXPECT_EQ(check.ReadString("Results", "1", ""), "x1;;");
  EXPECT_EQ(check.ReadString("Results", "2", ""), ";Ток;");
  // Red is in the lowest byte: 0x10, 0x20, 0x30 is stored as 0x30 << 16 | 0x20 << 8 | 0x10 =
  // 0x302010.
  EXPECT_EQ(check.ReadInteger("Fonts", "Log_Color", 0), 0x302010);

  QWidget form2;
  form2.setObjectName("ScanForm");
  // One row only, so that loading the rows has to enlarge the grid to three.
  auto* grid2 = new QTableWidget(1, 2, &form2);
  grid2->setObjectName("Results");
  auto* tree2 = new QTreeWidget(&form2);
  tree2->setObjectName("Devices");
  tree2->setColumnCount(2);
  foundation::LoadForm(check, &form2);
  foundation::LoadGrid(check, grid2);
  foundation::LoadListView(check, tree2);
  foundation::LoadGridRows(check, grid2);
  EXPECT_EQ(form2.pos(), QPoint(15, 25));
  EXPECT_EQ(form2.size(), QSize(320, 240));
  EXPECT_EQ(grid2->columnWidth(1), 90);
  EXPECT_EQ(tree2->columnWidth(0), 77);
  ASSERT_EQ(grid2->rowCount(), 3);
  EXPECT_EQ(grid2->item(1, 0)->text(), QStringLiteral("x1"));
  EXPECT_EQ(grid2->item(2, 1)->text(), QStringLiteral("Ток"));

  QFont back;
  // Bold is set beforehand to show that reading the font also clears styles the stored one does
  // not have.
  back.setBold(true);
  QColor color(Qt::black);
  foundation::ReadFont(check, "Fonts", "Log", back, color);
  EXPECT_EQ(back.family(), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(back.pointSize(), 13);
  EXPECT_TRUE(back.italic());
  EXPECT_FALSE(back.bold());
  EXPECT_EQ(color, QColor(0x10, 0x20, 0x30));
  // Loading must not mark the file as changed.
  EXPECT_FALSE(check.Modified());
}


// A window's font shares its section with settings that are written only now
// and then (a device password, a record number): a new font keeps them, and
// a style the new font lacks does not stay behind.
TEST_F(WindowParamsGui, FontWriteKeepsTheOtherEntriesOfItsSection) {
  TFastIniFile ini("", true);
  // The old font entries are spelled in different letter cases (font_bold, Font_Name), and the key
  // Log and the section Other stand near them to show that only the entries of this font are
  // replaced.
  ini.LoadFromBytes(
      "[FormVistModbus]\r\nLeft=10\r\nPass=123456\r\nfont_bold=1\r\nFont_Name=Old\r\nRecNum=17\r\n"
      "Font_Italic=1\r\nLog=1\r\n[Other]\r\nPass=9\r\n");
  QFont font(QStringLiteral("DejaVu Sans"), 15);
  font.setUnderline(true);
  foundation::WriteFont(ini, "FormVistModbus", "Font", font, QColor(Qt::black));
  for (const auto& [key, value] : {std::pair<const char*, const char*>{"Left", "10"}, {"Pass", "123456"},
                                   {"RecNum", "17"}, {"Log", "1"}, {"Font_Name", "DejaVu Sans"},
                                   {"Font_Size", "15"}, {"Font_Underline", "1"}}) {
    // The default "<absent>" tells a lost key from one with an empty value.
    EXPECT_EQ(ini.ReadString("FormVistModbus", key, "<absent>"), value) << key;
  }
  EXPECT_FALSE(ini.ValueExists("FormVistModbus", "Font_Bold"));
  EXPECT_FALSE(ini.ValueExists("FormVistModbus", "Font_Italic"));
  EXPECT_EQ(ini.ReadString("Other", "Pass", ""), "9");
  QFont back;
  back.setBold(true);
  QColor color;
  foundation::ReadFont(ini, "FormVistModbus", "Font", back, color);
  EXPECT_EQ(back.family(), QStringLiteral("DejaVu Sans"));
  EXPECT_FALSE(back.bold());
  EXPECT_TRUE(back.underline());
}

}  // namespace
