// The counters window's tool windows: the counter table opened from its
// menu and sorted, the parameter monitor and the parameter graphs opened
// from a tile's menu through the workbench, the link test against a
// stand-in task queue with its results file, the full report and the
// master's current-state reader opened from a master tile.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTableWidget>
#include <QTime>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/float_pattern.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/late_charts.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/window_message.h"
#include "lines/ui/form_res_ok.h"
#include "platform/codepage.h"
#include "radio/bench/tdve_workbench.h"
#include "radio/counters/counter_workbench.h"
#include "radiocounters/ui/cnt_read.h"
#include "radiocounters/ui/cnt_table.h"
#include "radiocounters/ui/cnts_form.h"
#include "radiocounters/ui/cnts_test.h"
#include "radiocounters/ui/frame_cnt.h"
#include "radiocounters/ui/frame_par_graph.h"
#include "radiocounters/ui/par_graphs.h"
#include "radiocounters/ui/par_monitor_form.h"
#include "radio/frames/ui/workbench_tiles.h"
#include "radio/packet_bytes.h"
#include "radio/packet_format.h"
#include "radio/receive_path.h"
#include "radio/task_queue.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

// A workbench whose answers to the tiles are mostly empty, but whose parameter windows and task
// queue are the real classes. A command in a tile's menu therefore runs all the way to a real
// monitor or graph window, which the test then finds in the lists of params.
class ToolsBench final : public radio_counters::CounterWorkbench {
 public:
  // The store path is a member declared before params, so it is set by the time the windows object
  // is built. The lambda reads it through this on each call, which means the bench must stay where
  // it was constructed.
  ToolsBench(std::string store, std::string folder)
      : store_(std::move(store)), params(nullptr, [this] { return store_; }) {
    // Monitors write their files into this folder, so it has to be set before the first one opens.
    params.monitor_folder = std::move(folder);
  }
  bool QueueRamRead(const TTDVE&, uint32_t, uint16_t, uint8_t, const radio::RETRANS_ADDR&) override { return true; }
  bool QueueFlashRead(const TTDVE&, uint32_t, uint16_t, uint8_t, const radio::RETRANS_ADDR&) override { return true; }
  void SendNextRamRead(uint32_t) override {}
  void SendNextFlashRead(uint32_t) override {}
  void DeleteFlashReadTasks(uint32_t) override {}
  std::optional<radio::RETRANS_ADDR> AskRoute(uint32_t) override { return radio::RETRANS_ADDR{}; }
  void ShowHourlyArchive(const radio_counters::MeterTile&) override {}
  void ShowDailySelection(const radio_counters::MeterTile&) override {}
  std::string PacketStorePath() const override { return store_; }
  std::string RadioPassword() const override { return "58302947"; }
  std::vector<std::string> SiteNames() const override { return {}; }
  void CountersClosed() override {}
  bool CreateObjectShortcut(const std::string&, const std::string&) override { return true; }
  radio::RadioTaskQueue* Tasks() override { return &tasks; }
  void OpenParMonitor(uint32_t id, uint8_t kind) override { params.OpenMonitor(id, kind); }
  void AddToGraph(uint32_t id, uint8_t kind) override { params.AddToGraph(id, kind); }

  std::string store_;
  radio_counters_ui::ParameterWindows params;
  radio::RadioTaskQueue tasks;
};

// A gas packet with no volume and no correction, for tests that care about the id, the time or the
// level. As the checksum is taken last, a new field belongs above that call.
BUFFER_PACKET ToolsGas(uint16_t number, uint8_t year = 10, uint8_t level = 100) {
  std::vector<uint8_t> bytes(30, 0);
  bytes[0] = 30;
  bytes[1] = 'G';
  bytes[2] = static_cast<uint8_t>(number & 0xFF);
  bytes[3] = static_cast<uint8_t>(number >> 8);
  bytes[4] = year;
  bytes[5] = 30;
  bytes[16] = 36;
  bytes[17] = 4;
  radio::SetPacketCrc(bytes);
  BUFFER_PACKET p;
  p.SetPacket(bytes);
  p.Info.Address = 5;
  p.Info.Level = level;
  return p;
}

std::string ToolsCell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

// The folder is declared first and so is removed last, after the settings file and the bench that
// have their paths in it.
struct ToolsStand {
  ToolsStand() : bench(dir.File("Packets.dat"), dir.path()) {
    testsupport::EnsureApp();
    ini = std::make_unique<TFastIniFile>(dir.File("params.ini"));
    form = new TCnts(nullptr, bench, ini.get());
    form->show();
  }
  ~ToolsStand() {
    // Both loops run over a copy of the list, because a window that goes away takes itself off the
    // original, and that would upset a loop running over it. These windows go first, while the
    // list they report to still exists.
    for (TParMonitor* m : std::vector<TParMonitor*>(bench.params.Monitors())) delete m;
    for (TParGraphs* g : std::vector<TParGraphs*>(bench.params.Graphs())) delete g;
    delete form.data();
  }
  // Hands the packet to the window directly, without the ring and the message queue, so the tile
  // exists when the call returns and no flush is needed.
  void Feed(const BUFFER_PACKET& p) {
    form->ProcessPacket(p);
  }
  testsupport::TempDir dir;
  ToolsBench bench;
  std::unique_ptr<TFastIniFile> ini;
  QPointer<TCnts> form;
};

// Installs a runner that answers modal dialogs and keeps the one it replaced. Scopes may be
// nested: they end in reverse order, so each puts back the runner it found.
struct ToolsModalScope {
  explicit ToolsModalScope(ModalRunner runner) : previous(foundation::SetModalRunner(std::move(runner))) {}
  ~ToolsModalScope() { foundation::SetModalRunner(previous); }
  ModalRunner previous;
};

void Flush(QObject* window) { QCoreApplication::sendPostedEvents(window, TWindowMessageEvent::EventType()); }

}  // namespace

// ---- counter table ----

TEST(CounterToolsTable, OpensFromTheMenuWithItsDefaultColumnsAndSortsBothWays) {
  ToolsStand s;
  for (uint16_t n : {1, 2, 3}) s.Feed(ToolsGas(n));
  ASSERT_EQ(s.form->CounterCount(), 3);
  // Temperatures 12, none and -5.
  s.form->GetCounter(0)->data().Temp1 = 12;
  s.form->GetCounter(0)->data().Temp1Valid = 1;
  s.form->GetCounter(1)->data().Temp1Valid = 0;
  // The temperature is a signed byte: 0xFB is 251, and 251 - 256 = -5.
  s.form->GetCounter(2)->data().Temp1 = 0xFB;
  s.form->GetCounter(2)->data().Temp1Valid = 1;
  s.form->pmCntTable->trigger();
  ASSERT_NE(CntTable, nullptr);
  QTableWidget* grid = CntTable->StringGrid1;
  ASSERT_EQ(grid->columnCount(), 4);
  EXPECT_EQ(ToolsCell(grid, 0, 0), "№");
  EXPECT_EQ(ToolsCell(grid, 0, 1), "Идентификатор");
  EXPECT_EQ(ToolsCell(grid, 0, 2), "Версия ПО");
  EXPECT_EQ(ToolsCell(grid, 0, 3), "Тип");
  EXPECT_EQ(CntTable->StatusBar1->text().toStdString(), "Счетчиков: 3");
  EXPECT_EQ(ToolsCell(grid, 2, 1), "№ 10-2");

  // The temperature column chosen: the owner reloads the table (1435).
  CntTable->CheckListBox1->item(13)->setCheckState(Qt::Checked);
  // The table posts its message to the counters window, which owns the tiles, so it is that
  // window's queue that has to be emptied.
  Flush(s.form);
  ASSERT_EQ(grid->columnCount(), 5);
  EXPECT_EQ(ToolsCell(grid, 0, 4), "Темпер. 1");
  // The default 15 is the four lowest bits, one for each of the four default columns. Item 13 of
  // the list sets bit 14, so the bits run one ahead of the list's positions: 15 + 16384 = 16399.
  EXPECT_EQ(CntTable->Attrib0, 15u | (1u << 14));

  CntTable->SortByColumn(4);
  EXPECT_TRUE(CntTable->SortAscending());
  // A meter without a temperature sorts below every value, so it comes first going up and last
  // going down. Row 0 holds the titles, and the meters begin at row 1.
  EXPECT_EQ(ToolsCell(grid, 1, 4), "");
  EXPECT_EQ(ToolsCell(grid, 2, 4), "-5 °C");
  EXPECT_EQ(ToolsCell(grid, 3, 4), "12 °C");
  EXPECT_EQ(ToolsCell(grid, 1, 0), "1");  // the row numbers stay
  // Sorting moves the link to the tile along with the row: row 2 now belongs to the third meter,
  // the one with -5.
  EXPECT_EQ(CntTable->RowTile(2), s.form->GetCounter(2));
  CntTable->SortByColumn(4);
  EXPECT_FALSE(CntTable->SortAscending());
  EXPECT_EQ(ToolsCell(grid, 1, 4), "12 °C");
  EXPECT_EQ(ToolsCell(grid, 3, 4), "");
  testsupport::Screenshot(*CntTable, "cnt_table");

  // A new meter gets its row; a deleted one leaves the table.
  s.Feed(ToolsGas(4));
  EXPECT_EQ(CntTable->Count(), 4);
  EXPECT_EQ(CntTable->StatusBar1->text().toStdString(), "Счетчиков: 4");
  // The meter deleted is the one without a temperature. The table must not keep a row that points
  // to its tile, so the rows that remain are asked for theirs.
  s.form->DeleteCounter(2 + (10u << 16));
  EXPECT_EQ(CntTable->Count(), 3);
  for (int r = 1; r <= 3; ++r) EXPECT_NE(CntTable->RowTile(r), nullptr);
}

// Sorting the tiles by number reorders the open table's rows too; closing
// the counters window closes the table, which keeps its columns and
// placement in its own section.
TEST(CounterToolsTable, FollowsTheTileOrderAndClosesWithTheCountersWindow) {
  ToolsStand s;
  // Fed out of order on purpose, so the order of arrival and the order by number differ.
  for (uint16_t n : {3, 1, 2}) s.Feed(ToolsGas(n));
  s.form->pmCntTable->trigger();
  ASSERT_NE(CntTable, nullptr);
  QPointer<TCntTable> table = CntTable;
  EXPECT_EQ(ToolsCell(table->StringGrid1, 1, 1), "№ 10-3");
  s.form->pmOrder->trigger();
  for (int row = 1; row <= 3; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(ToolsCell(table->StringGrid1, row, 1), "№ 10-" + std::to_string(row));
    // Row 0 is the title row, so table row r belongs to tile r - 1.
    EXPECT_EQ(table->RowTile(row), s.form->GetCounter(row - 1));
  }

  table->CheckListBox1->item(13)->setCheckState(Qt::Checked);
  Flush(s.form);
  const uint32_t columns = table->Attrib0;
  // Makes sure the choice of columns really differs from the default 15. Otherwise the value read
  // after closing would prove nothing.
  ASSERT_NE(columns, 15u);
  // Nothing is written while the table is open; the settings are saved as it closes.
  ASSERT_EQ(s.ini->ReadInteger("CntTable", "Attrib0", -1), -1);
  s.form->close();
  EXPECT_EQ(s.ini->ReadInteger("CntTable", "Attrib0", -1), static_cast<int>(columns));
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return table.isNull(); }));
  EXPECT_EQ(CntTable, nullptr);
}

// Coloured, the cells fade from their colours: a selected body cell on blue,
// a body cell with text light green, the title sorted by a left click blue or
// purple; a title clicked with another button sorts without the mark.
TEST(CounterToolsTable, ColouredCellsAndTheSortMark) {
  ToolsStand s;
  for (uint16_t n : {1, 2, 3}) s.Feed(ToolsGas(n));
  s.form->pmCntTable->trigger();
  ASSERT_NE(CntTable, nullptr);
  ASSERT_TRUE(CntTable->pmUseColoring->isChecked());
  QTableWidget* grid = CntTable->StringGrid1;
  CntTable->show();
  CntTable->pmShowNew->setChecked(true);
  // With the option to show new data on, updating a meter's row also moves the selection to it.
  // That supplies the selected cell the first colour case looks at.
  ASSERT_TRUE(CntTable->UpdateCounterRow(s.form->GetCounter(0)));
  EXPECT_EQ(grid->currentRow(), 1);
  EXPECT_GE(grid->currentColumn(), 1) << "the number column is not selected";
  // Takes a new picture on every call, because a sort in between changes the titles. The point is
  // 1 pixel inside the upper left corner, clear of the text and close to where the fade starts.
  const auto fill = [grid](int row, int column) {
    const QImage picture = grid->viewport()->grab().toImage();
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    return picture.pixelColor(cell.left() + 1, cell.top() + 1);
  };
  struct Case {
    const char* what;
    bool left_button;  // a title click before the look (false: none)
    int row, column;
    int red, green, blue;
  };
  // The order of the cases counts. The body cells are looked at before the first sort, while the
  // selection is still in row 1, and each title case builds on the direction the one before it
  // left.
  const Case cases[] = {
      {"selected body cell", false, 1, 1, 0, 0, 255},
      {"body cell with text", false, 2, 1, 0xD7, 0xFF, 0xD7},
      {"title after a left click: ascending", true, 0, 2, 0, 0, 255},
      {"title after a second left click: descending", true, 0, 2, 0x80, 0, 0x80},
      {"title after another button", false, 0, 2, 0xEF, 0xEF, 0xEF},
  };
  for (const Case& c : cases) {
    // For a title row the second argument says whether the click came from the left button.
    // Another button sorts as well, but the title goes back to its plain grey.
    if (c.row == 0) CntTable->SortByColumn(2, c.left_button);
    const QColor got = fill(c.row, c.column);
    // The margin of 8 allows for the fade, which has already moved a little from the starting
    // colour at the point sampled.
    EXPECT_NEAR(got.red(), c.red, 8) << c.what << " " << got.name().toStdString();
    EXPECT_NEAR(got.green(), c.green, 8) << c.what << " " << got.name().toStdString();
    EXPECT_NEAR(got.blue(), c.blue, 8) << c.what << " " << got.name().toStdString();
  }
  // Three title clicks went before: up, down and up again, the last of them with another button.
  EXPECT_TRUE(CntTable->SortAscending()) << "every click flips the direction";
}

// ---- parameter monitor ----

TEST(CounterToolsMonitor, OpensFromTheTileMenuAndAutosavesEveryRow) {
  ToolsStand s;
  s.Feed(ToolsGas(123));
  TFrameCnt* tile = s.form->FindCounter(123 + (10u << 16));
  ASSERT_NE(tile, nullptr);
  // The action is found by its object name, so a changed caption shows up as a failed text check
  // below and not as a missing item.
  QAction* item = tile->CntMenu1->findChild<QAction*>("pmParMon");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text().toStdString(), "Монитор параметров");
  item->trigger();
  ASSERT_EQ(s.bench.params.Monitors().size(), 1u);
  TParMonitor* monitor = s.bench.params.Monitors()[0];
  EXPECT_EQ(monitor->windowTitle().toStdString(), "Монитор параметров ID:10-123");
  EXPECT_EQ(monitor->MonitorFileName(), "Monitor 10-123.csv");
  // Times are in days: 45000.5 is noon. The packet of 10-124 in between goes to the same call, and
  // the monitor has to drop it by its id.
  s.bench.params.FeedMonitors(ToolsGas(123), 45000.5);
  s.bench.params.FeedMonitors(ToolsGas(124), 45000.6);  // another meter
  s.bench.params.FeedMonitors(ToolsGas(123), 45000.7);
  ASSERT_EQ(monitor->Rows().rows().size(), 2u);
  EXPECT_EQ(ToolsCell(monitor->StringGrid1, 0, 6), "Нар.,ч");
  const std::string text = cp::Cp1251ToUtf8(testsupport::ReadFileBytes(s.dir.File("Monitor 10-123.csv")));
  // Builds the file's text from the rows the monitor holds: a semicolon after every cell, the last
  // one included, and a CRLF after every row. No title line is expected, so a file that began with
  // one would fail here.
  std::string expected;
  for (const auto& row : monitor->Rows().rows()) {
    for (const auto& cell : row) expected += cell + ";";
    expected += "\r\n";
  }
  EXPECT_EQ(text, expected);
  // Graph 1: the battery column.
  monitor->ToggleGraphColumn(5);
  EXPECT_EQ(monitor->GraphColumn(0), 5);
  EXPECT_TRUE(monitor->PanelChart->isVisibleTo(monitor));
  testsupport::Screenshot(*monitor, "par_monitor");
  // Asking for the same column a second time takes it off its graph. Column 0 then stands for a
  // graph with nothing on it, as column 0 is not offered to a graph here.
  monitor->ToggleGraphColumn(5);
  EXPECT_EQ(monitor->GraphColumn(0), 0);
  // Closed, it leaves the workbench's list.
  monitor->close();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return s.bench.params.Monitors().empty(); }));
}

namespace {

// The chart background's colour near its top or bottom edge.
QColor ChartEdge(TParMonitor& monitor, bool top) {
  QWidget* view = monitor.Chart->Widget();
  const QImage image = view->grab().toImage();
  // Samples a little inside the picture, 12 pixels from the left and the top or 10 from the
  // bottom. The widget must be taller than that, so a test waits for its layout first.
  return image.pixelColor(12, top ? 12 : image.height() - 10);
}

// Colours are kept with red in the lowest byte, as 0x00BBGGRR: 0x00FFFF is red 255 and green 255,
// which is yellow, and 0x800000 is a dark blue. The margin of 10 on each part allows for the fade
// between the point sampled and the true edge.
bool Near(const QColor& a, uint32_t bgr) {
  const QColor b(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
  return std::abs(a.red() - b.red()) <= 10 && std::abs(a.green() - b.green()) <= 10 &&
         std::abs(a.blue() - b.blue()) <= 10;
}

}  // namespace

// Coloured cells: the title of a graph column in the graph's colour, its
// body cells with a strip of it at the left edge, the newest row green, a
// selected cell blue. Fitted, the grid is as wide as its columns and every
// row as high as the titles; a click on a chart point names its value, day,
// month and time beside it, and moving the mouse hides it.
TEST(CounterToolsMonitor, ColouredCellsFittingAndThePointLabel) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  // The colours are read when the monitor is built, so they have to be in the settings before
  // that.
  ini.WriteInteger("ParMonitor", "Color0", 0x00FFFF);  // graph 1 yellow
  ini.WriteBool("ParMonitor", "ShowNew", false);
  auto* monitor = new TParMonitor(nullptr, 1, 123 + (10u << 16), &ini, dir.path());
  QPointer<TParMonitor> guard(monitor);
  monitor->resize(1000, 400);
  monitor->show();
  // 10.03.2023 10:20:30 and a minute later.
  const double first = 44995.0 + (10 * 3600 + 20 * 60 + 30) / 86400.0;
  // One day has 1440 minutes, so i / 1440 puts the packets exactly one minute apart.
  for (int i = 0; i < 3; ++i) monitor->AddPacket(ToolsGas(123), first + i / 1440.0);
  monitor->ToggleGraphColumn(5);
  monitor->StringGrid1->setCurrentCell(1, 4);
  QTableWidget* grid = monitor->StringGrid1;
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return grid->viewport()->isVisible(); }));
  const QImage picture = grid->viewport()->grab().toImage();
  struct Case {
    const char* what;
    // dx is the distance from the cell's left edge: 0 falls on the coloured strip, 3 falls beside
    // it on the cell's own fill.
    int row, column, dx;
    uint32_t bgr;
  };
  const Case cases[] = {
      {"graph title", 0, 5, 3, 0x00FFFF},
      {"strip of a graph cell", 2, 5, 0, 0x00FFFF},
      {"graph cell beside its strip", 2, 5, 3, 0xD7FFD7},
      {"selected cell", 1, 4, 3, 0xFF0000},
      {"plain title", 0, 4, 3, 0xEFEFEF},
  };
  for (const Case& c : cases) {
    const QRect cell = grid->visualRect(grid->model()->index(c.row, c.column));
    const QColor got = picture.pixelColor(cell.left() + c.dx, cell.top() + 1);
    EXPECT_TRUE(Near(got, c.bgr)) << c.what << " " << got.name().toStdString();
  }

  monitor->pmAutoSize->setChecked(true);
  // Ticking the option is followed by one more packet, so the fit is checked on a grid that has
  // grown since. This packet is also the fourth point on the chart.
  monitor->AddPacket(ToolsGas(123), first + 3 / 1440.0);
  int columns = 0;
  for (int c = 0; c < grid->columnCount(); ++c) columns += grid->columnWidth(c);
  // The 10 pixels are the spare width the fit leaves to the right of the last column.
  EXPECT_EQ(grid->viewport()->width(), columns + 10);
  for (int r = 1; r < grid->rowCount(); ++r) EXPECT_EQ(grid->rowHeight(r), grid->rowHeight(0)) << r;

  const QList<QPointF> points = monitor->Chart->Points(0);
  ASSERT_EQ(points.size(), 4);
  // The arguments are graph 0, point 1 and the click at (5, 100). Point 1 is the second packet,
  // one minute after 10:20:30, hence 10:21:30 in the label. The label's top is at 100 - 24 = 76.
  monitor->ChartClickSeries(0, 1, 5, 100);
  ASSERT_TRUE(monitor->LabelInfo->isVisible());
  const double volts = points[1].y();
  EXPECT_EQ(monitor->LabelInfo->text().toStdString(),
            foundation::FormatFloatPattern("0.0", volts) + "  10 мар 10:21:30");
  EXPECT_EQ(monitor->LabelInfo->pos(), QPoint(5, 76)) << "left edge at a click in the left quarter, 24 above";
  delete monitor;
}


// The chart's menu: graph colours, the gradient switch and its two colours,
// kept with the font size in the monitor's settings.
TEST(CounterToolsMonitor, ChartMenuColoursAndGradientAreKept) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  // StartColor belongs to the bottom edge and EndColor to the top one. The checks after the colour
  // dialogs rely on the same pairing.
  ini.WriteInteger("ParMonitor", "StartColor", 0x00FFFF);  // yellow at the bottom
  ini.WriteInteger("ParMonitor", "EndColor", 0x008000);    // green at the top
  ini.WriteInteger("ParMonitor", "FontSize", 13);
  auto* monitor = new TParMonitor(nullptr, 3, 123 + (10u << 16), &ini, dir.path());
  QPointer<TParMonitor> guard(monitor);
  monitor->resize(900, 400);
  monitor->show();
  EXPECT_EQ(monitor->font().pointSize(), 13);
  // Two columns are put on the chart, so both graph colours have a line to be seen on.
  monitor->ToggleGraphColumn(5);
  monitor->ToggleGraphColumn(6);
  // The chart gets its size only when the layout has run, and the colour samples near its edges
  // need that height.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return monitor->Chart->Widget()->height() > 60; }));

  const struct {
    const char* name;
    const char* caption;
  } items[] = {{"pmColor1", "Цвет графика 1"},
               {"pmColor2", "Цвет графика 2"},
               {"pmGradient", "Градиентная заливка"},
               {"pmColorUp", "Цвет фона верхний"},
               {"pmColorDown", "Цвет фона нижний"}};
  for (const auto& item : items) {
    // Looks the items up by object name below the chart's menu, so one hung into another menu
    // would not be found.
    QAction* a = monitor->PopupMenuChart->findChild<QAction*>(item.name);
    ASSERT_NE(a, nullptr) << item.name;
    EXPECT_EQ(a->text().toStdString(), item.caption);
  }
  // The menu opens on the chart.
  emit monitor->Chart->Widget()->customContextMenuRequested(QPoint(10, 10));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return monitor->PopupMenuChart->isVisible(); }));
  monitor->PopupMenuChart->hide();

  EXPECT_TRUE(monitor->pmGradient->isChecked());
  EXPECT_TRUE(Near(ChartEdge(*monitor, true), 0x008000)) << ChartEdge(*monitor, true).name().toStdString();
  EXPECT_TRUE(Near(ChartEdge(*monitor, false), 0x00FFFF)) << ChartEdge(*monitor, false).name().toStdString();
  // Each trigger flips the switch. The test goes off, on and finally off again, so the value saved
  // at the close differs from the default.
  monitor->pmGradient->trigger();
  EXPECT_TRUE(Near(ChartEdge(*monitor, true), 0xFFFFFF)) << "plain white without the gradient";
  monitor->pmGradient->trigger();

  {
    testsupport::ScriptedDialogs dialogs;
    // The colour dialog is answered with the number written in decimal, in the same order of bytes
    // as the settings. The four answers are used up in the order of the four triggers below.
    dialogs.Expect("", IDOK, std::to_string(0x800000));  // navy at the top
    dialogs.Expect("", IDOK, std::to_string(0x0000FF));  // red at the bottom
    dialogs.Expect("", IDOK, std::to_string(0x00FF00));  // graph 1 green
    dialogs.Expect("", IDCANCEL);                        // graph 2 kept
    monitor->pmColorUp->trigger();
    monitor->pmColorDown->trigger();
    monitor->pmColor1->trigger();
    monitor->pmColor2->trigger();
    ASSERT_EQ(dialogs.Shown().size(), 4u);
    for (const auto& shown : dialogs.Shown()) EXPECT_EQ(shown.kind, "color");
    // The top was green, 0x008000, when the first dialog opened, which shows that the upper
    // colour's item starts from EndColor.
    EXPECT_EQ(dialogs.Shown()[0].value, std::to_string(0x008000)) << "the dialog starts from the present colour";
  }
  EXPECT_TRUE(Near(ChartEdge(*monitor, true), 0x800000));
  EXPECT_TRUE(Near(ChartEdge(*monitor, false), 0x0000FF));
  EXPECT_EQ(monitor->Chart->SeriesPen(0).color, QColor(0, 255, 0));
  // The dialog for graph 2 was cancelled and no Color1 is in the settings, so the pen still has
  // its default.
  EXPECT_EQ(monitor->Chart->SeriesPen(1).color, QColor(0, 0, 255)) << "Color1's default blue";
  monitor->pmGradient->trigger();
  monitor->close();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return guard.isNull(); }));
  // The red chosen for the bottom has gone into StartColor and the navy chosen for the top into
  // EndColor.
  EXPECT_EQ(ini.ReadInteger("ParMonitor", "StartColor", 0), 0x0000FF);
  EXPECT_EQ(ini.ReadInteger("ParMonitor", "EndColor", 0), 0x800000);
  EXPECT_FALSE(ini.ReadBool("ParMonitor", "Gradient", true));
  EXPECT_EQ(ini.ReadInteger("ParMonitor", "FontSize", 0), 13);
  EXPECT_EQ(ini.ReadInteger("ParMonitor", "Color0", 0), 0x00FF00);
}

// The chart's menu also puts the chart in a picture file, its kind chosen
// by the name's extension in any case, or on the clipboard.
TEST(CounterToolsMonitor, ChartMenuExportsThePictureToAFileAndTheClipboard) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  auto* monitor = new TParMonitor(nullptr, 3, 123 + (10u << 16), &ini, dir.path());
  QPointer<TParMonitor> guard(monitor);
  monitor->resize(900, 400);
  monitor->show();
  monitor->ToggleGraphColumn(5);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return monitor->Chart->Widget()->height() > 60; }));

  const struct {
    const char* name;
    const char* caption;
  } items[] = {{"pmExport", "Экспорт в файл"},
               {"pmCopyBMP", "Картинку в формате BMP"},
               {"pmCopyWMF", "Векторную картинку WMF"},
               {"pmCopyEMF", "Векторную картинку EMF"}};
  for (const auto& item : items) {
    QAction* a = monitor->PopupMenuChart->findChild<QAction*>(item.name);
    ASSERT_NE(a, nullptr) << item.name;
    EXPECT_EQ(a->text().toStdString(), item.caption);
  }
  QMenu* copy = monitor->PopupMenuChart->findChild<QMenu*>("pmCopy");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->title().toStdString(), "Копировать в буфер обмена");
  // A submenu can exist as a child object without being shown, so its action is looked for among
  // the menu's own entries too.
  EXPECT_TRUE(monitor->PopupMenuChart->actions().contains(copy->menuAction()));

  // The extensions are written in mixed case, since the kind of file is chosen from them whatever
  // their case.
  const std::string bitmap = dir.File("Chart.BMP");
  const std::string vector = dir.File("Chart.Wmf");
  const std::string nowhere = dir.File("missing/Chart.bmp");
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDOK, bitmap);
    dialogs.Expect("", IDOK, vector);
    dialogs.Expect("", IDCANCEL);
    // The fourth export takes two answers, the file dialog and then the error box. Four calls
    // therefore show five dialogs.
    dialogs.Expect("", IDOK, nowhere);
    dialogs.Expect("Не удалось записать файл", IDOK);
    EXPECT_TRUE(monitor->pmExportClick());
    EXPECT_TRUE(monitor->pmExportClick());
    EXPECT_FALSE(monitor->pmExportClick()) << "cancelled";
    EXPECT_FALSE(monitor->pmExportClick()) << "the folder does not exist";
    ASSERT_EQ(dialogs.Shown().size(), 5u);
    EXPECT_EQ(dialogs.Shown()[0].kind, "savefile");
    EXPECT_EQ(dialogs.Shown()[0].text,
              "Bitmaps (*.bmp)|*.bmp|Metafiles (*.wmf)|*.wmf|Enhanced Metafiles (*.emf)|*.emf");
  }
  QImage picture;
  ASSERT_TRUE(picture.load(QString::fromStdString(bitmap), "BMP")) << "a bitmap file";
  // The file holds the chart as it is on the screen, pixel for pixel the size of the widget.
  EXPECT_EQ(picture.size(), monitor->Chart->Widget()->size());
  std::ifstream vector_file(vector, std::ios::binary);
  ASSERT_TRUE(vector_file.good());
  const std::string vector_text((std::istreambuf_iterator<char>(vector_file)), std::istreambuf_iterator<char>());
  EXPECT_NE(vector_text.find("<svg"), std::string::npos) << "the metafile name gets the vector document";
  EXPECT_FALSE(std::ifstream(nowhere).good());

  // Emptied first, so an image found afterwards can only come from the command just triggered. The
  // same is done again before the vector copy.
  QGuiApplication::clipboard()->clear();
  ASSERT_TRUE(QGuiApplication::clipboard()->image().isNull());
  monitor->pmCopyBMP->trigger();
  ASSERT_TRUE(testsupport::PumpEventsUntil([] { return !QGuiApplication::clipboard()->image().isNull(); }));
  EXPECT_EQ(QGuiApplication::clipboard()->image().size(), monitor->Chart->Widget()->size());
  QGuiApplication::clipboard()->clear();
  monitor->pmCopyEMF->trigger();
  // The wait looks for a plain image although a vector copy was asked for, so a program that
  // cannot take the vector form still has something to paste.
  ASSERT_TRUE(testsupport::PumpEventsUntil([] { return !QGuiApplication::clipboard()->image().isNull(); }))
      << "the vector copy carries its picture alongside";
  monitor->close();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return guard.isNull(); }));
}

TEST(CounterToolsMonitor, WindowsOutlivingTheirListGoWithoutTouchingIt) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  QWidget workbench;
  // Declared outside the inner block to watch the monitor after the list is gone. The window's
  // parent is the workbench widget and not the list, so it stays alive past the block.
  QPointer<TParMonitor> monitor;
  {
    radio_counters_ui::ParameterWindows params(&workbench, [] { return std::string(); });
    params.monitor_folder = dir.path();
    monitor = params.OpenMonitor(5, 3);
  }
  ASSERT_FALSE(monitor.isNull());
  // A closing monitor normally takes itself off its list. The list has already been destroyed
  // here, so this deletion passes only if the window no longer reaches for it.
  delete monitor.data();
}

// ---- parameter graphs ----

// A graph window takes its background from section "ParGraphs" (the
// gradient switch and both colours, defaults white and 0xFFD7AE) and keeps
// them there when it closes.
TEST(CounterToolsGraphs, TheBackgroundGradientAndItsColoursAreKept) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  {
    // Built on an empty settings file, this window shows the defaults, so the values read after it
    // can be told from them.
    QPointer<TParGraphs> fresh = new TParGraphs(nullptr, &ini);
    EXPECT_TRUE(fresh->FrameParGraph1->pmGradient->isChecked());
    EXPECT_EQ(fresh->FrameParGraph1->GradientStart(), 0xFFFFFFu);
    EXPECT_EQ(fresh->FrameParGraph1->GradientEnd(), 0xFFD7AEu);
    delete fresh.data();
  }
  ini.WriteBool("ParGraphs", "Gradient", false);
  ini.WriteInteger("ParGraphs", "StartColor", 0x123456);
  ini.WriteInteger("ParGraphs", "EndColor", 0x654321);
  QPointer<TParGraphs> graphs = new TParGraphs(nullptr, &ini);
  EXPECT_FALSE(graphs->FrameParGraph1->pmGradient->isChecked()) << "the stored switch is restored";
  EXPECT_EQ(graphs->FrameParGraph1->GradientStart(), 0x123456u);
  EXPECT_EQ(graphs->FrameParGraph1->GradientEnd(), 0x654321u);
  // Changes the switch and both colours away from what was loaded. A close that wrote the old
  // values back would fail each of the checks below.
  graphs->FrameParGraph1->SetGradient(true, 0x0000FF, 0x00FF00);
  graphs->show();
  graphs->close();
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return graphs.isNull(); }));
  EXPECT_TRUE(ini.ReadBool("ParGraphs", "Gradient", false));
  EXPECT_EQ(ini.ReadInteger("ParGraphs", "StartColor", 0), 0x0000FF);
  EXPECT_EQ(ini.ReadInteger("ParGraphs", "EndColor", 0), 0x00FF00);
}

TEST(CounterToolsGraphs, OneSeriesPerBlockAndParameterAndNumberedCaptions) {
  ToolsStand s;
  s.Feed(ToolsGas(123));
  TFrameCnt* tile = s.form->FindCounter(123 + (10u << 16));
  ASSERT_NE(tile, nullptr);
  // The dialogs: "Батарея" (parameter 18) of the kind's list, then the
  // window asked for (-2: new window).
  int window_choice = -1;
  std::vector<std::string> shown;
  // The runner stands in for the modal loop: it receives the dialog, recognises it by its class,
  // presses its buttons and returns the result. Any other dialog is rejected, so an unexpected one
  // cannot leave the test waiting.
  ToolsModalScope modal([&](QDialog& dialog) {
    shown.push_back(dialog.windowTitle().toStdString());
    if (auto* par = dynamic_cast<TSelPar*>(&dialog)) {
      const auto& list = par->Parameters;
      // Turns the parameter into its line in the list. If 18 were not offered, the search would
      // end at the list's size, which is no valid line.
      par->ListBox1->setCurrentRow(static_cast<int>(std::find(list.begin(), list.end(), 18) - list.begin()));
      testsupport::Screenshot(*par, "sel_par");
      par->ButtonOKClick();
      // The cast gives every return in the lambda the type int; the enumerator by itself would
      // clash with the other returns.
      return static_cast<int>(QDialog::Accepted);
    }
    auto* which = dynamic_cast<TSelGraph*>(&dialog);
    if (!which) return static_cast<int>(QDialog::Rejected);
    testsupport::Screenshot(*which, "sel_graph");
    // A negative choice presses the button for a new window. A choice from 0 up is a line in the
    // list of open windows.
    if (window_choice < 0) which->Button2Click();
    else {
      which->ListBox1->setCurrentRow(window_choice);
      which->Button1Click();
    }
    return static_cast<int>(QDialog::Accepted);
  });
  QAction* add = tile->CntMenu1->findChild<QAction*>("pmAddToGraph");
  ASSERT_NE(add, nullptr);
  add->trigger();
  ASSERT_EQ(s.bench.params.Graphs().size(), 1u);
  // With no graph window open there is nothing to choose from, so the second dialog does not come
  // and one title is recorded.
  EXPECT_EQ(shown, std::vector<std::string>{"Выбор параметра"});
  TParGraphs* first = s.bench.params.Graphs()[0];
  EXPECT_EQ(first->windowTitle().toStdString(), "Графики параметров:Батарея");
  // The same series again into the first window: still one series.
  window_choice = 0;
  add->trigger();
  ASSERT_EQ(s.bench.params.Graphs().size(), 1u);
  // The block and the parameter together identify a series, so adding the same pair again leaves
  // one.
  EXPECT_EQ(first->FrameParGraph1->Infos.size(), 1u);
  // Two new windows: the third is numbered 2.
  window_choice = -1;
  add->trigger();
  add->trigger();
  ASSERT_EQ(s.bench.params.Graphs().size(), 3u);
  // The first window has no number in its title and the second has 1, so the number is the
  // window's position in the list counted from 0.
  EXPECT_EQ(s.bench.params.Graphs()[1]->windowTitle().toStdString(), "Графики параметров 1:Батарея");
  EXPECT_EQ(s.bench.params.Graphs()[2]->windowTitle().toStdString(), "Графики параметров 2:Батарея");
  testsupport::Screenshot(*first, "par_graphs");
  // A cancelled window choice adds nothing.
  ToolsModalScope cancel([](QDialog& dialog) {
    if (auto* par = dynamic_cast<TSelPar*>(&dialog)) {
      par->ButtonOKClick();
      return static_cast<int>(QDialog::Accepted);
    }
    return static_cast<int>(QDialog::Rejected);
  });
  add->trigger();
  EXPECT_EQ(s.bench.params.Graphs().size(), 3u);
  // Closing the first window numbers the others again from the top.
  QPointer<TParGraphs> gone = first;
  first->close();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return gone.isNull(); }));
  // The position in the list makes the title, so when the first window goes the second loses its
  // number and the third becomes 1.
  ASSERT_EQ(s.bench.params.Graphs().size(), 2u);
  EXPECT_EQ(s.bench.params.Graphs()[0]->windowTitle().toStdString(), "Графики параметров:Батарея");
  EXPECT_EQ(s.bench.params.Graphs()[1]->windowTitle().toStdString(), "Графики параметров 1:Батарея");
  EXPECT_EQ(radio_counters_ui::SelectableParameters(radio_counters::kKindMerc203),
            (std::vector<int32_t>{4, 9, 10, 11, 12, 13}));
}

// A double click on "Выбор параметра" itself chooses the selected line, as
// "Выбрать" does; with no line selected, parameter 0.
TEST(CounterToolsGraphs, ADoubleClickOnTheParameterChooserChooses) {
  testsupport::EnsureApp();
  struct Case {
    int row;
    int32_t parameter;
  };
  for (const Case c : {Case{1, 9}, Case{-1, 0}}) {
    TSelPar choose(nullptr, radio_counters::kKindMerc203);
    choose.ListBox1->setCurrentRow(c.row);
    const QPointF at(2, 2);
    // The event goes to the dialog itself and not to its list, because it is the window's own
    // double click that is tested. The dialog does not have to be shown for that.
    QMouseEvent click(QEvent::MouseButtonDblClick, at, choose.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&choose, &click);
    EXPECT_EQ(choose.result(), QDialog::Accepted) << c.row;
    EXPECT_EQ(choose.Parameter, c.parameter) << c.row;
  }
}

// ---- link test ----

namespace {

// An acknowledgement as the link test reads it: the block's id in bytes 2 to 4, the level it
// reports in byte 7, and the level of our own reception beside the bytes. No checksum is set,
// because the packet goes straight to the window's handler.
BUFFER_PACKET Ack(uint16_t number, uint8_t year, uint8_t heard, uint8_t level) {
  BUFFER_PACKET p;
  p.Packet[0] = 12;
  p.Packet[1] = '+';
  p.Packet[2] = static_cast<uint8_t>(number & 0xFF);
  p.Packet[3] = static_cast<uint8_t>(number >> 8);
  p.Packet[4] = year;
  p.Packet[7] = heard;
  p.Info.Level = level;
  return p;
}

// Wraps a packet the way a retransmitter passes it on. The wrapper takes 11 bytes and the inner
// packet follows from byte 11, so the length is 11 plus the inner one. Bytes 6 to 8 name the
// retransmitter, and byte 10 is the level at which it heard the block. The inner packet's own Info
// is not carried over.
BUFFER_PACKET Relayed(const BUFFER_PACKET& inner, uint16_t retrans, uint8_t year, uint8_t heard_at) {
  BUFFER_PACKET p;
  p.Packet[0] = static_cast<uint8_t>(11 + inner.Length());
  p.Packet[1] = 'R';
  p.Packet[6] = static_cast<uint8_t>(retrans & 0xFF);
  p.Packet[7] = static_cast<uint8_t>(retrans >> 8);
  p.Packet[8] = year;
  p.Packet[10] = heard_at;
  std::memcpy(p.Packet + 11, inner.Packet, inner.Length());
  return p;
}

// The field counts of the rows of a ';'-separated CP1251 file, read as a
// spreadsheet reads it.
std::vector<int> CsvFieldCounts(const std::string& path, const std::string& out) {
  // The text is converted to UTF-8 first, then a real CSV parser counts the fields of each row, so
  // a semicolon inside quotes does not split one. The counts arrive one on a line in the file
  // named by out.
  const std::string command = "iconv -f CP1251 -t UTF-8 '" + path +
                              "' | python3 -c 'import csv,sys\nfor r in csv.reader(sys.stdin, delimiter=\";\"): "
                              "print(len(r))' > '" + out + "'";
  // The shell reports the status of the last command in the chain. A failure gives an empty list,
  // which the caller sees as a wrong number of rows.
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(out);
  std::vector<int> counts;
  for (int n; in >> n;) counts.push_back(n);
  return counts;
}

}  // namespace

TEST(CounterToolsLinkTest, AnswersAreStoredCompletionIsToldAndResultsLineUp) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  ini.WriteString("CntsTest", "21-7", "7");  // a battery outside 2..6 V
  std::vector<std::vector<uint8_t>> sent;
  radio::RadioTaskQueue tasks;
  // Time stands still in the queue, so nothing falls due again by itself and the count of tasks
  // depends only on the calls made here.
  tasks.Tick = [] { return 100u; };
  tasks.SendPacket = [&sent](const TTDVE&, std::span<uint8_t> p, uint8_t n, const radio::RETRANS_ADDR&) {
    // Copies the first n bytes, as the span only borrows the sender's buffer.
    sent.emplace_back(p.begin(), p.begin() + n);
    return true;
  };
  QPointer<TCntsTest> test = new TCntsTest(nullptr, &ini);
  test->results_folder = dir.path();
  test->Timer1->stop();
  test->SetTasks(&tasks);
  // Three answers from each block complete the run. The limit is set before the blocks are added.
  test->UpDownMax->setValue(3);
  test->EditRetransId->setText("22-9");
  // The heading has to be in the results file before any results, since the rows are later
  // compared with its number of fields.
  ASSERT_TRUE(radio::WriteTestResHeader(dir.path(), QDate(2024, 2, 1)));
  const uint32_t a = 7 + (21u << 16), b = 8 + (21u << 16);
  test->AddBlock(a, true);
  test->AddBlock(b, true);
  EXPECT_EQ(tasks.Count(), 2);  // one valve-open command each
  // The voltage comes from the settings, under the block's name as the key, and is taken as
  // written even though it lies outside the usual range.
  EXPECT_EQ(test->Block(0).Battery, 7.0f);

  // '+' answers: byte 7 and the reception level are kept.
  test->OnPacket(Ack(7, 21, 60, 100));
  EXPECT_EQ(test->Block(0).Count, 1);
  // Two directions are kept apart: the level the block reported goes to TxLevels, and the level at
  // which its answer was received goes to RxLevels.
  EXPECT_EQ(test->Block(0).TxLevels[0], 60);
  EXPECT_EQ(test->Block(0).RxLevels[0], 100);
  // Through the retransmitter in use a direct answer counts nothing; a
  // relayed one from the retransmitter entered does.
  test->CheckBoxUseRetrans->setChecked(true);
  test->OnPacket(Ack(7, 21, 61, 101));
  EXPECT_EQ(test->Block(0).Count, 1);
  test->OnRetransPacket(Relayed(Ack(7, 21, 62, 0), 9, 22, 90));
  EXPECT_EQ(test->Block(0).Count, 2);
  // For a relayed answer the reception level is the one the retransmitter measured, 90, and not
  // the inner packet's own, which is 0 here.
  EXPECT_EQ(test->Block(0).RxLevels[1], 90);
  test->OnRetransPacket(Relayed(Ack(7, 21, 62, 0), 10, 22, 90));  // another retransmitter
  EXPECT_EQ(test->Block(0).Count, 2);
  test->CheckBoxUseRetrans->setChecked(false);
  test->OnPacket(Ack(7, 21, 63, 102));
  test->OnPacket(Ack(7, 21, 64, 103));  // beyond the count: dropped
  // Counted were the direct 60, the relayed 62 and the direct 63. The answer with 64 came when the
  // three places were full.
  EXPECT_EQ(test->Block(0).Count, 3);
  // Block 21-7 is complete, but 21-8 has not answered once, so the run is not over and nothing is
  // announced.
  EXPECT_EQ(FormResOk, nullptr);
  for (uint8_t i = 0; i < 3; ++i) test->OnPacket(Ack(8, 21, 50, 90));
  ASSERT_TRUE(test->stopped);
  ASSERT_NE(FormResOk, nullptr);
  EXPECT_TRUE(FormResOk->isVisible());
  EXPECT_TRUE(test->BitBtnAddRes->isEnabled());
  testsupport::Screenshot(*test, "cnts_test");
  FormResOk->close();

  // A 7 V battery converts the block's levels as 3.6 V.
  radio_counters::BLOCKTEST same = test->Block(0);
  // The copy differs from the block in its voltage alone. Equal texts then show that 7 V was
  // converted as 3.6 V would be.
  same.Battery = 3.6f;
  EXPECT_EQ(radio_counters::LinkTestTxListText(test->Block(0), true), radio_counters::LinkTestTxListText(same, true));

  test->BitBtnAddRes->click();
  // The button goes off after one use, so the results of one run are not added twice. A new run
  // makes it available again.
  EXPECT_FALSE(test->BitBtnAddRes->isEnabled());
  // Ten answers each: the lines are as long as the header.
  test->UpDownMax->setValue(10);
  // Starts the run over with the new limit, so earlier answers do not count towards the ten.
  test->pmRestartClick();
  for (int i = 0; i < 10; ++i) {
    test->OnPacket(Ack(7, 21, 60, 100));
    test->OnPacket(Ack(8, 21, 60, 100));
  }
  ASSERT_TRUE(test->stopped);
  test->BitBtnAddRes->click();
  const std::vector<int> counts = CsvFieldCounts(dir.File("TestRes.csv"), dir.File("counts.txt"));
  // One heading and two runs of two blocks each make five rows.
  ASSERT_EQ(counts.size(), 5u);
  // Header: 30 fields and the empty one after the last ';'.
  EXPECT_EQ(counts[0], 31);
  EXPECT_EQ(counts[1], 8 + 3 + 3 + 2 + 1);  // three levels a direction
  // With ten levels in each direction a row has 8 + 10 + 10 + 2 + 1 = 31 fields, the same as the
  // heading.
  EXPECT_EQ(counts[3], counts[0]);
  EXPECT_EQ(counts[4], counts[0]);
  const std::string text = cp::Cp1251ToUtf8(testsupport::ReadFileBytes(dir.File("TestRes.csv")));
  // Each block's row starts with its number, directly after the line break of the row before.
  EXPECT_NE(text.find("\r\n1;"), std::string::npos);
  EXPECT_NE(text.find("\r\n2;"), std::string::npos);
  EXPECT_NE(text.find(";№ 21-7;"), std::string::npos);
  if (FormResOk) FormResOk->close();
  delete test.data();
}

// A retransmitter in use whose typed name is no whole block name holds the
// test packets and marks the field; named whole again, the packets go
// through it.
TEST(CounterToolsLinkTest, ARetransmitterNameWithASlipHoldsThePackets) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  std::vector<radio::RETRANS_ADDR> routes;
  radio::RadioTaskQueue tasks;
  tasks.Tick = [] { return 100u; };
  tasks.SendPacket = [](const TTDVE&, std::span<uint8_t>, uint8_t, const radio::RETRANS_ADDR&) { return true; };
  QPointer<TCntsTest> test = new TCntsTest(nullptr, &ini);
  test->results_folder = dir.path();
  test->Timer1->stop();
  test->SetTasks(&tasks);
  test->EditRetransId->setText("22-9");
  test->CheckBoxUseRetrans->setChecked(true);
  // Four kinds of slip: a letter after a valid name, a year without a number, a number above
  // 65535, which does not fit 16 bits, and an empty field.
  for (const char* typed : {"22-9x", "22", "22-70000", ""}) {
    test->EditRetransId->setText(QString::fromUtf8(typed));
    EXPECT_TRUE(test->EditRetransId->toolTip().startsWith(QString::fromUtf8("Неверный номер радиоблока: ") + typed))
        << typed;
    EXPECT_FALSE(test->EditRetransId->styleSheet().isEmpty()) << typed;
  }
  test->AddBlock(7 + (21u << 16), true);
  test->Timer1Timer();
  // Both ways of sending were tried, adding a block with its valve command and a tick of the
  // timer. Neither may fall back to a direct route.
  EXPECT_EQ(tasks.Count(), 0) << "no packet goes out while the name is refused";
  // Unticked, the slip is no route and the packets go directly.
  test->EditRetransId->setText("22-9x");
  test->CheckBoxUseRetrans->setChecked(false);
  EXPECT_TRUE(test->EditRetransId->toolTip().isEmpty());
  // The packet goes out although the name in the field is still wrong, and its route is marked as
  // not in use.
  test->SendTestPacket(0);
  ASSERT_EQ(tasks.Count(), 1);
  EXPECT_EQ(tasks.Tasks()[0]->retrans.Enabled, 0);
  // Emptied so that the count of 1 below is the new packet and not the one just checked.
  tasks.ClearTasks();
  test->CheckBoxUseRetrans->setChecked(true);
  // The mark is worked out again on every change of the text, so a correct name clears it without
  // the box being ticked again.
  test->EditRetransId->setText("22-10");
  EXPECT_TRUE(test->EditRetransId->styleSheet().isEmpty());
  test->SendTestPacket(0);
  ASSERT_EQ(tasks.Count(), 1);
  EXPECT_EQ(tasks.Tasks()[0]->retrans.Enabled, 1);
  EXPECT_EQ(tasks.Tasks()[0]->retrans.Id.Year, 22);
  // The typed "22-10" was split into year and number; the earlier name 22-9 has left no trace in
  // the route.
  EXPECT_EQ(tasks.Tasks()[0]->retrans.Id.Number, 10);
  delete test.data();
}

// The opacity kept holds from the opening; the grid paints a selected row on
// a pure blue fill and the others on white; after the battery question the
// window stays on top of the others.
TEST(CounterToolsLinkTest, OpacityRowFillsAndTheBatteryQuestion) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  ini.WriteInteger("CntsTest", "Transparency", 128);
  QPointer<TCntsTest> test = new TCntsTest(nullptr, &ini);
  test->Timer1->stop();
  // The settings keep the opacity on a scale to 255 and Qt uses 0 to 1, so 128 becomes about
  // 0.502.
  EXPECT_NEAR(test->windowOpacity(), 128.0 / 255.0, 0.01);
  test->AddBlock(7 + (21u << 16), false);
  test->AddBlock(8 + (21u << 16), false);
  test->show();
  test->StringGrid1->selectRow(0);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return test->StringGrid1->viewport()->isVisible(); }));
  const QImage picture = test->StringGrid1->viewport()->grab().toImage();
  struct Case {
    int row;
    bool blue;
  };
  for (const Case c : {Case{0, true}, Case{1, false}}) {
    // Looks at column 2, 1 pixel inside the corner, where the fill is not covered by text.
    const QRect cell = test->StringGrid1->visualRect(test->StringGrid1->model()->index(c.row, 2));
    const QColor fill = picture.pixelColor(cell.left() + 1, cell.top() + 1);
    if (c.blue) {
      EXPECT_GT(fill.blue(), 200) << fill.name().toStdString();
      EXPECT_LT(fill.red() + fill.green(), 40) << fill.name().toStdString();
    } else {
      // The smallest of the three parts is above 230, so the colour is close to white and not just
      // bright in one of them.
      EXPECT_GT(std::min({fill.red(), fill.green(), fill.blue()}), 230) << fill.name().toStdString();
    }
  }
  EXPECT_FALSE(test->windowFlags() & Qt::WindowStaysOnTopHint);
  {
    testsupport::ScriptedDialogs dialogs;
    // The voltage is typed with a decimal comma, and the comma has to be understood as well.
    dialogs.Expect("Введите напряжение батареи", 1, "4,1");
    test->findChild<QAction*>("pmBattery")->trigger();
  }
  EXPECT_FLOAT_EQ(test->Block(0).Battery, 4.1f);
  // The answer is stored at once under the name of the selected block, without waiting for the
  // window to close.
  EXPECT_EQ(ini.ReadString("CntsTest", "21-7", ""), radio::FixedText(4.1f, 2));
  EXPECT_TRUE(test->windowFlags() & Qt::WindowStaysOnTopHint);
  // Changing the flags of a Qt window hides it, so being visible here means that the window was
  // shown again afterwards.
  EXPECT_TRUE(test->isVisible());
  delete test.data();
}

// ---- reports ----

// The link test's grid: the fixed columns as wide as their sample texts,
// the two level lists sharing the rest; the window keeps 400 pixels at least.
TEST(CounterToolsLinkTest, ColumnsFollowTheirSampleTextsAndTheLevelListsShareTheRest) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  QPointer<TCntsTest> test = new TCntsTest(nullptr, &ini);
  test->Timer1->stop();
  test->show();
  EXPECT_GE(test->minimumWidth(), 400);
  // Two widths, so the shared columns are seen to follow the window and are not just right for the
  // first size.
  for (const int width : {900, 1300}) {
    test->resize(width, 360);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return test->width() == width; }));
    const QFontMetrics metrics = test->StringGrid1->fontMetrics();
    const auto text_width = [&metrics](const char* text) { return metrics.horizontalAdvance(QString::fromUtf8(text)); };
    EXPECT_EQ(test->StringGrid1->columnWidth(0), text_width("0990"));
    EXPECT_EQ(test->StringGrid1->columnWidth(1), text_width("  Радиоблок  "));
    EXPECT_EQ(test->StringGrid1->columnWidth(2), text_width("  0990  "));
    EXPECT_EQ(test->StringGrid1->columnWidth(3), text_width(" -99.99 дБ "));
    EXPECT_EQ(test->StringGrid1->columnWidth(4), text_width(" -99.99 дБ "));
    EXPECT_EQ(test->StringGrid1->columnWidth(7), text_width(" U бат. "));
    int fixed = 0;
    for (const int c : {0, 1, 2, 3, 4, 7}) fixed += test->StringGrid1->columnWidth(c);
    const auto shared = [&] {
      // The two lists split what the fixed columns leave, less 20 pixels of slack. With a viewport
      // of 880 and 400 taken, each gets (880 - 400 - 20) * 50 / 100 = 230. The floor of 100
      // rejects a layout that has not settled yet.
      const int rest = (test->StringGrid1->viewport()->width() - fixed - 20) * 50 / 100;
      return rest > 100 && test->StringGrid1->columnWidth(5) == rest && test->StringGrid1->columnWidth(6) == rest;
    };
    EXPECT_TRUE(testsupport::PumpEventsUntil(shared)) << width << ": " << test->StringGrid1->columnWidth(5);
  }
  delete test.data();
}

TEST(CounterToolsReports, TheFullCsvReportWritesCommasButKeepsTheDate) {
  ToolsStand s;
  s.Feed(ToolsGas(5));
  auto& d = s.form->GetCounter(0)->data();
  // The voltage is kept in tenths, so 125 is 12.5 and appears in the report as "12,5".
  d.Battery = 125;
  d.BatteryValid = 1;
  const std::string path = s.dir.File("full.csv");
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("*.csv", IDOK, path);
    dialogs.Expect("Отчет сохранен", IDOK);
    // The question is answered with no, so the test starts no other program for the file.
    dialogs.Expect("Открыть сохраненный файл", IDNO);
    s.form->pmToCSV->trigger();
  }
  const std::string text = cp::Cp1251ToUtf8(testsupport::ReadFileBytes(path));
  EXPECT_NE(text.find(";12,5 B;"), std::string::npos);
  const std::string date = d.ParamText(8);
  // An empty date would make the search below look for ";;", which any empty cell would satisfy.
  ASSERT_FALSE(date.empty());
  // The date has to appear just as the tile gives it: the change of decimal points to commas must
  // not touch it.
  EXPECT_NE(text.find(";" + date + ";"), std::string::npos);
  // Without meters: "Нет счетчиков!" and nothing asked.
  s.form->DeleteCounter(5 + (10u << 16));
  testsupport::ScriptedDialogs none;
  none.Expect("Нет счетчиков!", IDOK);
  s.form->pmReportCntId->trigger();
}

// ---- current-state reader ----

namespace {

// One record of the master's table, its index low byte first in bytes 10 and 11. The block's
// number is 100 plus the index and its year 21, so index 2 is block 21-102. Zero in type_bits
// makes a record without a block, which ends the table. The number has only its low byte set, so
// the index must stay below 156.
BUFFER_PACKET Record(uint16_t index, uint8_t type_bits) {
  BUFFER_PACKET p;
  p.Packet[0] = 44;
  p.Packet[1] = 2;
  p.Packet[10] = static_cast<uint8_t>(index);
  p.Packet[11] = static_cast<uint8_t>(index >> 8);
  p.Packet[12] = static_cast<uint8_t>(100 + index);
  p.Packet[14] = 21;
  p.Packet[32] = 1;
  p.Packet[40] = type_bits;
  p.Packet[41] = 36;
  return p;
}

}  // namespace

// The state reader's grid: each column as wide as its sample text, the
// four counter values sharing a quarter each of the rest.
TEST(CounterToolsRead, ColumnsFollowTheirSampleTextsAndTheValuesShareTheRest) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  QPointer<TCntRead> read = new TCntRead(nullptr, &ini);
  // Wide enough that the four value columns still get a share after all the columns of fixed
  // width.
  read->resize(2400, 400);
  read->setVisible(true);
  read->Timer1->stop();  // no master to ask
  EXPECT_GE(read->minimumWidth(), 400);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return read->width() == 2400; }));
  const QFontMetrics metrics = read->StringGrid1->fontMetrics();
  const auto text_width = [&metrics](const char* text) { return metrics.horizontalAdvance(QString::fromUtf8(text)); };
  const struct {
    int column;
    const char* sample;
  } samples[] = {{0, "09990"},        {1, "099-999990"},  {2, " Неизвестно "}, {3, "  99/99/9999 99:99:99  "},
                 {5, " Замыкание "},  {11, " Замыкание "}, {15, " Замыкание "}, {12, " Закрыт "},
                 {14, " Закрыт "},    {16, " U бат,В "},   {17, "Сатус БД сч. 1"}, {20, "Сатус БД сч. 4"}};
  // A title wider than its sample widens its column.
  for (const auto& c : samples)
    EXPECT_EQ(read->StringGrid1->columnWidth(c.column),
              std::max(text_width(c.sample), foundation::ColumnNeed(read->StringGrid1, c.column)))
        << c.column;
  // Adds up columns 0 to 16 without the four that share the rest. Columns from 17 on are not part
  // of the sum, so they begin only about the right edge of the view.
  int fixed = 0;
  for (int c = 0; c <= 16; ++c) {
    if (c != 4 && c != 6 && c != 8 && c != 10) fixed += read->StringGrid1->columnWidth(c);
  }
  const auto shared = [&] {
    // With a viewport of 2380 and 1364 taken, each value column gets (2380 - 1364 - 16) * 25 / 100
    // = 250. A share of 20 or less counts as not laid out yet.
    const int quarter = (read->StringGrid1->viewport()->width() - fixed - 16) * 25 / 100;
    if (quarter <= 20) return false;
    for (const int c : {4, 6, 8, 10}) {
      if (read->StringGrid1->columnWidth(c) != quarter) return false;
    }
    return true;
  };
  EXPECT_TRUE(testsupport::PumpEventsUntil(shared))
      << read->StringGrid1->columnWidth(4) << " of " << read->StringGrid1->viewport()->width() << " less " << fixed;
  delete read.data();
}

TEST(CounterToolsRead, OpensFromTheMasterTileAndStopsWhereTheTableEnds) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  std::vector<std::pair<uint16_t, uint32_t>> asked;
  // Writes down each request instead of sending it, so the list shows which records were asked
  // for, in what order and of which master.
  const auto send = [&asked](uint16_t record, uint32_t ip) { asked.emplace_back(record, ip); };
  auto* master = new TFrameMaster(nullptr);
  // The first part of the address is in the lowest byte: 0x0A, 0x00, 0x00, 0x05 reads 10.0.0.5.
  master->MasterIp = 0x0500000A;  // 10.0.0.5
  master->CounterCount = 3;
  master->ShowCounters = [&send](uint32_t ip, int total) { radio_counters_ui::ShowCounterRead(nullptr, ip, total, send); };
  QAction* item = master->PopupMenu1->findChild<QAction*>("pmSpravka");
  ASSERT_NE(item, nullptr);
  item->trigger();
  ASSERT_NE(CntRead, nullptr);
  QPointer<TCntRead> read = CntRead;
  // The first request went out when the window opened. With the timer stopped, no repetition can
  // be added to the list by chance.
  read->Timer1->stop();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], std::make_pair(uint16_t{0}, 0x0500000Au));
  read->AddPacket(Record(0, 1));
  read->AddPacket(Record(0, 1));  // a repeat
  read->AddPacket(Record(1, 1));
  read->AddPacket(Record(2, 2));
  // An answer is followed by a request for the next record, but the repeated answer to record 0 is
  // not. The total of 3 from the tile ends the reading after record 2.
  EXPECT_EQ(asked.size(), 3u);  // records 0, 1, 2 and no fourth
  EXPECT_TRUE(read->Reading().stopped());
  EXPECT_TRUE(read->GroupBoxRead->isHidden());
  EXPECT_EQ(ToolsCell(read->StringGrid1, 3, 1), "№ 21-102");
  testsupport::Screenshot(*read, "cnt_read");
  // The repetition: a lost answer is asked for again after 4 ticks.
  delete read.data();
  delete master;

  asked.clear();
  // A total of 0 gives no end to count up to, so this reading has to find it in the records.
  radio_counters_ui::ShowCounterRead(nullptr, 0x0500000A, 0, send);
  read = CntRead;
  read->Timer1->stop();
  for (int tick = 0; tick < 4; ++tick) read->Timer1Timer();
  // The request made on opening and one repetition, both for record 0, since nothing has been
  // answered.
  EXPECT_EQ(asked.size(), 2u);
  read->AddPacket(Record(0, 1));
  read->AddPacket(Record(1, 0));  // no block: the end
  EXPECT_TRUE(read->Reading().stopped());
  // Record 0 brought the request for record 1, and the record without a block brought none.
  EXPECT_EQ(asked.size(), 3u);
  ASSERT_EQ(read->StringGrid1->rowCount(), 3);
  // The record that ended the table keeps its row, on a reddish ground, while a record with a
  // block stands on green. In the exported file the ending record is left out.
  EXPECT_EQ(read->StringGrid1->item(2, 1)->background().color(), QColor(0xFF, 0xCC, 0xCC));
  EXPECT_EQ(read->StringGrid1->item(1, 1)->background().color(), QColor(0xEC, 0xFF, 0xEC));
  const std::string xml_path = dir.File("cnt.xml");
  ASSERT_TRUE(read->WriteXml(xml_path));
  const std::string xml = testsupport::ReadFileBytes(xml_path);
  EXPECT_NE(xml.find("<Id>21-100</Id>"), std::string::npos);
  EXPECT_EQ(xml.find("<Id>21-101</Id>"), std::string::npos);
  EXPECT_NE(xml.find("Ip=\"10.0.0.5\""), std::string::npos);
  // The syntax check runs only where the tool is installed; elsewhere the text checks above have
  // to do.
  if (std::system("command -v xmllint >/dev/null 2>&1") == 0)
    EXPECT_EQ(std::system(("xmllint --noout '" + xml_path + "'").c_str()), 0);
  delete read.data();
}

// The reader's cells fade from their colour downwards: the title row from
// white, a record row from its row colour, the selected row from blue with
// its texts in white.
TEST(CounterToolsRead, CellsFadeFromTheirRowColourAndTheSelectedRowIsBlue) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  QPointer<TCntRead> read = new TCntRead(nullptr, &ini);
  read->Timer1->stop();
  read->resize(1400, 400);
  read->show();
  read->AddPacket(Record(0, 1));
  read->AddPacket(Record(1, 0));
  QTableWidget* grid = read->StringGrid1;
  grid->clearSelection();
  // Selects the row of the record without a block, so the blue has to win over that row's own
  // colour.
  grid->selectRow(2);
  const QImage shot = grid->viewport()->grab().toImage();
  // Samples 2 pixels from the left edge at a chosen depth. At depth 0 the fade has not begun, so
  // the top colour can be compared exactly.
  const auto pixel = [&shot](const QRect& cell, int dy) { return QColor(shot.pixel(cell.left() + 2, cell.top() + dy)); };
  const struct {
    const char* what;
    int row;
    QColor top;
  } cases[] = {
      {"title row", 0, QColor(0xFF, 0xFF, 0xFF)},
      {"record row", 1, QColor(0xEC, 0xFF, 0xEC)},
      {"selected row", 2, QColor(0x00, 0x00, 0xFF)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QRect cell = grid->visualRect(grid->model()->index(c.row, 4));
    // The fade needs some height for its top and its bottom to differ.
    ASSERT_GT(cell.height(), 6);
    EXPECT_EQ(pixel(cell, 0), c.top);
    // Lower down the fill is darker than at the top.
    EXPECT_LT(pixel(cell, cell.height() - 2).green(), c.top.green() == 0 ? 1 : c.top.green());
    // All three top colours have a blue part well above zero, so it must fall in each row. The
    // selected row starts with green at 0, which cannot fall further; its limit in the green check
    // is therefore 1.
    EXPECT_LT(pixel(cell, cell.height() - 2).blue(), c.top.blue());
  }
  // The selected row's texts are white.
  const QRect id_cell = grid->visualRect(grid->model()->index(2, 1));
  // Counts pixels of pure white. The row's ground is blue, so these can only belong to the text;
  // the softened edges of the letters are mixed colours and are not counted.
  int white = 0;
  for (int y = id_cell.top(); y <= id_cell.bottom(); ++y)
    for (int x = id_cell.left(); x <= id_cell.right(); ++x) white += QColor(shot.pixel(x, y)) == QColor(Qt::white);
  EXPECT_GT(white, 0) << "the selected row's number in white";
  delete read.data();
}
