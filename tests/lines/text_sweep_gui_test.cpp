// The sweep that every window test's picture goes through
// (testsupport::TextFaults, run by testsupport::Screenshot): a cell in
// view, a column head, a label or a status line whose text is wider than
// its room is found; the same texts with room enough are not.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollArea>
#include <QIcon>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTableWidget>
#include <QTreeWidget>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ui/grid_fit.h"
#include "support/layout_check.h"
#include "support/qt_app.h"

namespace {

bool Names(const std::vector<std::string>& faults, const std::string& part) {
  for (const std::string& fault : faults)
    if (fault.find(part) != std::string::npos) return true;
  return false;
}

TEST(TextSweep, FindsTextsWiderThanTheirRoomAndPassesTheSameWithRoom) {
  testsupport::ScopedViewCutsFail strict;  // the checker itself: what it reports fails here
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
  testsupport::ScopedViewCutsFail strict;  // the checker itself: what it reports fails here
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

// What lies outside the part of the window on screen is cut for the person
// who looks at it although it has room of its own: a column behind the
// scroll bar, a cell that the viewport cuts, a button beside a scrolled
// viewport, a label its parent cuts, and a cell the view elides ("…").
// With a window wide enough for all of them none is found.
TEST(TextSweep, FindsWhatLiesOutsideTheVisibleAreaAndElidedCells) {
  testsupport::ScopedViewCutsFail strict;  // the checker itself: what it reports fails here
  testsupport::EnsureApp();
  struct Planted {
    const char* fault;  // the start of the fault line the sweep gives
  };
  const Planted planted[] = {
      {"Grid [QTableWidget]: column 2 \"IP\""},            // behind the scroll bar
      {"Grid [QTableWidget]: cell (0, 1)"},                // cut by the viewport's edge
      {"Grid [QTableWidget]: cell (1, 0) \"Опросов/сек: 250\" is elided to \"Опросов/сек: 2…\""},
      {"Plus [QPushButton]"},                              // beside the scrolled viewport
      {"Cut [QLabel]: the text \"Прервать тест\""},        // cut by its parent
  };
  for (const bool room : {false, true}) {
    SCOPED_TRACE(room ? "with room" : "cut");
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    auto* grid = new QTableWidget(2, 3, window.get());
    grid->setObjectName("Grid");
    grid->setHorizontalHeaderLabels({QString::fromUtf8("Имя"), QString::fromUtf8("Тип"), "IP"});
    grid->setItem(0, 0, new QTableWidgetItem(QString::fromUtf8("ЗИБ-500")));
    grid->setItem(0, 1, new QTableWidgetItem(QString::fromUtf8("Есть отсечка по нижнему пределу расхода теплоносителя")));
    grid->setItem(0, 2, new QTableWidgetItem("192.168.100.200"));
    grid->setItem(1, 0, new QTableWidgetItem(QString::fromUtf8("Опросов/сек: 250")));
    grid->setColumnWidth(0, 250);
    if (!room) {
      // The cell (1, 0) that the view elides: as wide as its text up to
      // "2" and the ellipsis.
      const QFontMetrics fm(grid->font());
      grid->setColumnWidth(0, fm.horizontalAdvance(QString::fromUtf8("Опросов/сек: 2…")) + 8);
    }
    grid->setColumnWidth(1, 420);
    grid->setColumnWidth(2, 160);
    auto* area = new QScrollArea(window.get());
    area->setObjectName("Area");
    auto* content = new QWidget;
    content->setFixedSize(room ? 200 : 700, 60);
    auto* plus = new QPushButton("+1", content);
    plus->setObjectName("Plus");
    plus->setGeometry(room ? 10 : 600, 10, 60, 30);
    area->setWidget(content);
    auto* holder = new QWidget(window.get());
    holder->setObjectName("Holder");
    holder->setFixedHeight(40);
    auto* cut = new QLabel(QString::fromUtf8("Прервать тест"), holder);
    cut->setObjectName("Cut");
    cut->resize(cut->sizeHint());
    cut->move(room ? 0 : 380, 5);
    layout->addWidget(grid);
    layout->addWidget(area);
    layout->addWidget(holder);
    window->resize(420, 400);
    if (room) {
      grid->resizeColumnsToContents();
      int columns = grid->verticalHeader()->sizeHint().width() + 2 * grid->frameWidth() + 4;
      for (int column = 0; column < 3; ++column) columns += grid->columnWidth(column);
      window->resize(std::max(420, columns + 40), 400);
    }
    testsupport::ShowLaidOut(window.get());
    const std::vector<std::string> faults = testsupport::TextFaults(window.get());
    for (const Planted& p : planted) EXPECT_EQ(Names(faults, p.fault), !room) << p.fault;
    if (room) EXPECT_TRUE(faults.empty()) << faults.front();
    // The full check (layout_check.h) finds the same.
    const std::vector<std::string> all = testsupport::LayoutFaults(window.get());
    EXPECT_EQ(Names(all, "Grid [QTableWidget]: column 2 \"IP\""), !room);
    EXPECT_EQ(Names(all, "Plus [QPushButton]"), !room);
  }
}

// A grid whose columns are a series wider than any screen (an archive's
// days) is marked by its window to scroll them sideways: its columns beyond
// the viewport pass while its horizontal scroll bar is shown and usable and
// the grid lies whole in the window. The same grid unmarked, with the bar
// turned off, or cut by the window fails, and a marked grid's cell in view
// still fails when the view elides it.
TEST(TextSweep, LetsAMarkedGridScrollItsColumnsSidewaysAndNothingElse) {
  testsupport::ScopedViewCutsFail strict;  // the checker itself: what it reports fails here
  testsupport::EnsureApp();
  struct Case {
    const char* name;
    bool marked;
    Qt::ScrollBarPolicy bar;
    bool elided;       // the first cell narrower than its text
    bool cut_by_window;  // the grid placed partly outside the window
    const char* fault;   // a part of the fault line expected, nullptr for none
  };
  const Case cases[] = {
      {"marked", true, Qt::ScrollBarAsNeeded, false, false, nullptr},
      {"unmarked", false, Qt::ScrollBarAsNeeded, false, false, "lies outside the visible area"},
      {"bar turned off", true, Qt::ScrollBarAlwaysOff, false, false, "lies outside the visible area"},
      {"elided cell in view", true, Qt::ScrollBarAsNeeded, true, false, "Grid [QTableWidget]: cell (0, 0)"},
      {"grid cut by the window", true, Qt::ScrollBarAsNeeded, false, true,
       "Grid [QTableWidget] at 200,10 400x200 lies outside the window's visible area"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto window = std::make_unique<QWidget>();
    auto* grid = new QTableWidget(2, 31, window.get());
    grid->setObjectName("Grid");
    grid->setHorizontalScrollBarPolicy(c.bar);
    grid->setItem(0, 0, new QTableWidgetItem(QString::fromUtf8("Объем, м3")));
    for (int day = 1; day <= 30; ++day) {
      grid->setHorizontalHeaderItem(day, new QTableWidgetItem(QString::fromUtf8("День %1").arg(day)));
      grid->setItem(0, day, new QTableWidgetItem("12345.678"));
    }
    grid->resizeColumnsToContents();
    if (c.elided) grid->setColumnWidth(0, grid->columnWidth(0) / 2);
    if (c.marked) foundation::MarkColumnsScrollSideways(grid);
    if (c.cut_by_window) {
      grid->setGeometry(200, 10, 400, 200);
    } else {
      auto* layout = new QVBoxLayout(window.get());
      layout->addWidget(grid);
    }
    window->resize(420, 260);
    testsupport::ShowLaidOut(window.get());
    const std::vector<std::string> faults = testsupport::TextFaults(window.get());
    if (c.fault)
      EXPECT_TRUE(Names(faults, c.fault)) << (faults.empty() ? std::string("no fault found") : faults.front());
    else
      EXPECT_TRUE(faults.empty()) << faults.front();
  }
}

// A tab caption is cut when its tab is narrower than the caption (a bar
// that elides) or when the tab lies behind the scroll arrows of a bar whose
// tabs do not fit; the same tabs in a window wide enough are whole.
TEST(TextSweep, FindsTabCaptionsElidedOrBehindTheScrollArrows) {
  testsupport::ScopedTabCutsFail strict;  // the checker itself: what it reports fails here
  testsupport::EnsureApp();
  const QStringList captions = {QString::fromUtf8("Локальный COM порт"),
                                QString::fromUtf8("Прозрачный COM по протоколу TCP"),
                                QString::fromUtf8("Прозрачный COM по протоколу UDP")};
  for (const Qt::TextElideMode elide : {Qt::ElideNone, Qt::ElideRight}) {
    for (const bool room : {false, true}) {
      SCOPED_TRACE(std::string(room ? "with room" : "cut") + (elide == Qt::ElideNone ? ", scrolled" : ", elided"));
      auto window = std::make_unique<QWidget>();
      auto* layout = new QVBoxLayout(window.get());
      auto* tabs = new QTabWidget(window.get());
      tabs->tabBar()->setObjectName("Tabs");
      tabs->setElideMode(elide);
      tabs->setUsesScrollButtons(elide == Qt::ElideNone);
      for (const QString& caption : captions) tabs->addTab(new QWidget(tabs), caption);
      layout->addWidget(tabs);
      int whole = 0;
      for (const QString& caption : captions) whole += QFontMetrics(tabs->font()).horizontalAdvance(caption) + 40;
      window->resize(room ? whole + 60 : whole / 2, 200);
      testsupport::ShowLaidOut(window.get());
      const std::vector<std::string> faults = testsupport::TextFaults(window.get());
      EXPECT_EQ(Names(faults, "Tabs [QTabBar]: the tab 2 \"Прозрачный COM по протоколу UDP\""), !room);
      EXPECT_EQ(Names(faults, "px wide, its caption needs"),
                !room && elide != Qt::ElideNone);
      if (room) EXPECT_TRUE(faults.empty()) << faults.front();
    }
  }
}

// A bar with a page for each of many device kinds is marked by its window
// to scroll its tabs under the arrows: its tabs behind the arrows pass
// while the bar lies whole in the window. The same bar unmarked, or marked
// but cut by the window, fails, and a marked bar's elided caption still
// fails.
TEST(TextSweep, LetsAMarkedTabBarScrollItsTabsAndNothingElse) {
  testsupport::ScopedTabCutsFail strict;  // the checker itself: what it reports fails here
  testsupport::EnsureApp();
  struct Case {
    const char* name;
    bool marked;
    bool elided;         // the bar elides its captions when they do not fit
    bool cut_by_window;  // the tab widget placed partly outside the window
    const char* fault;   // a part of the fault line expected, nullptr for none
  };
  const Case cases[] = {
      {"marked", true, false, false, nullptr},
      {"unmarked", false, false, false, "lies outside the visible part of the bar"},
      {"marked, elided caption", true, true, false, "px wide, its caption needs"},
      {"marked, cut by the window", true, false, true, "lies outside the visible part of the bar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto window = std::make_unique<QWidget>();
    auto* tabs = new QTabWidget(window.get());
    tabs->tabBar()->setObjectName("Kinds");
    tabs->setElideMode(c.elided ? Qt::ElideRight : Qt::ElideNone);
    for (int kind = 1; kind <= 40; ++kind)
      tabs->addTab(new QWidget(tabs), QString::fromUtf8("Устройство %1").arg(kind));
    if (c.marked) foundation::MarkTabsScrollSideways(tabs);
    if (c.cut_by_window) {
      tabs->setGeometry(200, 10, 400, 200);
    } else {
      auto* layout = new QVBoxLayout(window.get());
      layout->addWidget(tabs);
    }
    window->resize(420, 260);
    testsupport::ShowLaidOut(window.get());
    const std::vector<std::string> faults = testsupport::TextFaults(window.get());
    if (c.fault)
      EXPECT_TRUE(Names(faults, c.fault)) << (faults.empty() ? std::string("no fault found") : faults.front());
    else
      EXPECT_TRUE(faults.empty()) << faults.front();
  }
}

// A text's room is measured in the font it is drawn with, whichever font
// the desktop maps the program's font name to: the URW fonts of a Debian
// desktop are taller than DejaVu, so a label planted at the height DejaVu
// needs, and a column a pixel narrower than its URW head, are cut.
TEST(TextSweep, MeasuresInTheFontTheDesktopDraws) {
  testsupport::ScopedViewCutsFail strict;  // the checker itself: what it reports fails here
  testsupport::EnsureApp();
  const QFont urw("Nimbus Sans", 8);
  // Qt names the face with its foundry: "Nimbus Sans [urw]".
  if (!QFontInfo(urw).family().startsWith("Nimbus Sans"))
    GTEST_SKIP() << "the URW fonts (fonts-urw-base35) are not installed here";
  const QFont dejavu("DejaVu Sans", 8);
  ASSERT_TRUE(QFontInfo(dejavu).family().startsWith("DejaVu Sans"));
  const QString number = "11-3";
  const QString head = QString::fromUtf8("Название");
  ASSERT_GT(QFontMetrics(urw).height(), QFontMetrics(dejavu).height());
  for (const bool room : {false, true}) {
    SCOPED_TRACE(room ? "with room" : "cut");
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    auto* label = new QLabel(number, window.get());
    label->setObjectName("LabelId");
    label->setFont(urw);
    // Planted as a machine with DejaVu alone would size it: the height
    // DejaVu needs.
    label->setFixedSize(room ? label->sizeHint()
                             : QSize(label->sizeHint().width(), QFontMetrics(dejavu).height()));
    auto* grid = new QTableWidget(1, 2, window.get());
    grid->setObjectName("Table");
    grid->horizontalHeader()->setFont(urw);
    grid->setHorizontalHeaderLabels({head, "IP"});
    const int margin = 2 * grid->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, grid->horizontalHeader());
    grid->setColumnWidth(0, QFontMetrics(urw).horizontalAdvance(head) + margin + (room ? 0 : -1));
    layout->addWidget(label);
    layout->addWidget(grid);
    window->resize(420, 300);
    testsupport::ShowLaidOut(window.get());
    const std::vector<std::string> faults = testsupport::TextFaults(window.get());
    EXPECT_EQ(Names(faults, "LabelId [QLabel]: the text \"11-3\""), !room);
    EXPECT_EQ(Names(faults, "Table [QTableWidget]: column 0"), !room);
    if (room) EXPECT_TRUE(faults.empty()) << faults.front();
  }
}

// An edit box squeezed below its text scrolls part of it out of sight: found
// (and by the least-width sweep, which squeezes a window as far as its
// layout lets it); the same box with room, or an empty one, is not.
TEST(TextSweep, FindsEditTextsScrolledOutOfSight) {
  testsupport::EnsureApp();
  const QString type = QString::fromUtf8("ИРБАС УВ G4");
  for (const bool room : {false, true}) {
    SCOPED_TRACE(room ? "with room" : "cut");
    auto window = std::make_unique<QWidget>();
    auto* layout = new QHBoxLayout(window.get());
    auto* edit = new QLineEdit(type, window.get());
    edit->setObjectName("EditType");
    auto* empty = new QLineEdit(window.get());
    empty->setObjectName("EditEmpty");
    empty->setFixedWidth(10);
    layout->addWidget(edit);
    layout->addWidget(empty);
    if (room) edit->setMinimumWidth(2 * QFontMetrics(edit->font()).horizontalAdvance(type) + 20);
    edit->setMaximumWidth(room ? QWIDGETSIZE_MAX : 50);
    const std::vector<std::string> faults = testsupport::LeastWidthFaults(window.get());
    EXPECT_EQ(Names(faults, "EditType [QLineEdit]: the text \"ИРБАС УВ G4\""), !room);
    EXPECT_FALSE(Names(faults, "EditEmpty"));
    if (room) EXPECT_TRUE(faults.empty()) << faults.front();
  }
}

}  // namespace
