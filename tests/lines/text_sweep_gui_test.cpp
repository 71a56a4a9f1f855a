// The sweep that every window test's picture goes through
// (testsupport::TextFaults, run by testsupport::Screenshot): a cell in
// view, a column head, a label or a status line whose text is wider than
// its room is found; the same texts with room enough are not.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QStyle>
#include <QLabel>
#include <QStatusBar>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "support/layout_check.h"
#include "support/qt_app.h"

namespace {

bool Names(const std::vector<std::string>& faults, const std::string& part) {
  for (const std::string& fault : faults)
    if (fault.find(part) != std::string::npos) return true;
  return false;
}

TEST(TextSweep, FindsTextsWiderThanTheirRoomAndPassesTheSameWithRoom) {
  testsupport::EnsureApp();
  const QString value = QString::fromUtf8("Есть отсечка по нижнему пределу");
  const QString status = QString::fromUtf8(
      "Сигналы: Данная версия ФНВ не поддерживает запрошенную функцию, Управление: Данная версия ФНВ не "
      "поддерживает запрошенную функцию");
  for (const bool room : {false, true}) {
    SCOPED_TRACE(room ? "with room" : "cut");
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    auto* grid = new QTableWidget(2, 2, window.get());
    grid->setObjectName("Grid");
    grid->setHorizontalHeaderLabels({QString::fromUtf8("Параметр"), QString::fromUtf8("Значение")});
    grid->setItem(0, 0, new QTableWidgetItem(QString::fromUtf8("Отсечка")));
    grid->setItem(0, 1, new QTableWidgetItem(value));
    grid->setColumnWidth(1, 60);
    auto* tree = new QTreeWidget(window.get());
    tree->setObjectName("List");
    tree->setHeaderLabels({QString::fromUtf8("Версия прошивки"), QString::fromUtf8("Тип")});
    tree->setColumnWidth(0, 40);
    auto* label = new QLabel(value, window.get());
    label->setObjectName("Label");
    label->setFixedWidth(40);
    auto* bar = new QStatusBar(window.get());
    bar->setObjectName("Bar");
    layout->addWidget(grid);
    layout->addWidget(tree);
    layout->addWidget(label);
    layout->addWidget(bar);
    window->resize(420, 400);
    if (room) {
      grid->resizeColumnToContents(1);
      grid->setMinimumWidth(grid->columnWidth(0) + grid->columnWidth(1) + 60);
      tree->header()->resizeSection(0, tree->header()->sectionSizeHint(0) + 10);
      label->setMinimumWidth(label->sizeHint().width());
      label->setMaximumWidth(QWIDGETSIZE_MAX);
      bar->setToolTip(status);  // a status wider than the bar, whole on hover
    }
    testsupport::ShowLaidOut(window.get());
    bar->showMessage(status);
    const std::vector<std::string> faults = testsupport::TextFaults(window.get());
    EXPECT_EQ(Names(faults, "Grid [QTableWidget]: cell (0, 1)"), !room);
    EXPECT_EQ(Names(faults, "List [QTreeWidget]: column 0"), !room);
    EXPECT_EQ(Names(faults, "Label [QLabel]"), !room);
    EXPECT_EQ(Names(faults, "Bar [QStatusBar]"), !room);
    if (room) EXPECT_TRUE(faults.empty()) << faults.front();
  }
}

// A cell's icon takes room only when the delegate draws one: a column sized
// to its contents holds a text with a null icon beside one with a real icon.
TEST(TextSweep, CountsACellsIconOnlyWhereOneIsDrawn) {
  testsupport::EnsureApp();
  auto window = std::make_unique<QWidget>();
  auto* layout = new QVBoxLayout(window.get());
  auto* grid = new QTableWidget(2, 1, window.get());
  grid->setObjectName("Grid");
  grid->setIconSize(QSize(16, 16));
  grid->setItem(0, 0, new QTableWidgetItem(QIcon(), QString::fromUtf8("Папка без значка, длинное имя")));
  grid->setItem(1, 0, new QTableWidgetItem(QApplication::style()->standardIcon(QStyle::SP_DirIcon),
                                           QString::fromUtf8("Папка")));
  layout->addWidget(grid);
  window->resize(420, 200);
  grid->resizeColumnToContents(0);
  testsupport::ShowLaidOut(window.get());
  const std::vector<std::string> faults = testsupport::TextFaults(window.get());
  EXPECT_TRUE(faults.empty()) << faults.front();
  // The same column narrower than the plain text needs is cut.
  grid->setColumnWidth(0, grid->columnWidth(0) - 10);
  EXPECT_TRUE(Names(testsupport::TextFaults(window.get()), "Grid [QTableWidget]: cell (0, 0)"));
}

}  // namespace
