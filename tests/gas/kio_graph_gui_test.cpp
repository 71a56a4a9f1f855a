// KIO graph windows: captions, titles and menu texts of the graph indices;
// feeding after a poll (equal values add one point, switched-off channels
// nothing, the link-quality graph every poll and 0 after a failed one); and
// the windows opened from a module tile of "Сигнализаторы ГДУ-31" against
// the simulated KIO line on a pseudo-terminal, listed in the "Окно" menu.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <memory>
#include <string>

#include "foundation/ui/frame_kio_graph.h"
#include "foundation/ui/late_charts.h"
#include "foundation/ui/qt_text.h"
#include "gas/ui/kio_form.h"
#include "gas/ui/kio_graph.h"
#include "sim/kio_bus_sim.h"
#include "support/event_pump.h"
#include "support/meter_window_test.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

using gas_ui::KIO_GRAPH_LIST;
using gas_ui::TFormKioGraph;
using testsupport::PumpEventsUntil;

// Checks KIO graph windows first by calling the text functions, the window list and the feeding
// function directly, then through a polling TFormKio. A graph is known by module address and graph
// index: list.Open returns the window for that pair, and FeedKioGraphs turns a register block into
// points on the windows of one address. The helpers read series 0 of a chart, where the tests see
// the result. The live test changes the simulated module under mutex_ and pumps events until the
// chart follows.
int GraphPoints(TFormKioGraph* w) { return static_cast<int>(w->frame()->Chart->Points(0).size()); }
// Needs at least one point: back() on an empty series is undefined, so check GraphPoints first.
double GraphLastPoint(TFormKioGraph* w) { return w->frame()->Chart->Points(0).back().y(); }

TEST(KioGraphTexts, CaptionTitleTagAndMenuTextOfEachKind) {
  struct Row {
    int address, index;
    const char* caption;
    const char* title;
    const char* menu;
  };
  // The index runs over twelve channels per quantity: 0..11 concentration, 12..23 voltage, 24..35
  // current, then 36 for link quality without a channel. So 25 is channel 25 - 24 + 1 = 2 of the
  // current.
  const Row rows[] = {
      {5, 2, "КИО A=5 (канал 3)", "Концентрация, %", "График концентрации в канале 3 А=5"},
      {5, 36, "КИО A=5", "Качество связи, %", "График качества связи А=5"},
      {17, 25, "КИО A=17 (канал 2)", "Ток, мА", "График тока в канале 2 А=17"},
      {1, 12, "КИО A=1 (канал 1)", "Напряжение, В", "График напряжения в канале 1 А=1"},
      {1, 23, "КИО A=1 (канал 12)", "Напряжение, В", "График напряжения в канале 12 А=1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.caption);
    EXPECT_EQ(gas_ui::KioGraphCaption(r.address, r.index), r.caption);
    EXPECT_EQ(gas_ui::KioGraphTitle(r.index), r.title);
    EXPECT_EQ(gas_ui::KioGraphMenuText(r.address, r.index), r.menu);
  }
}

TEST(KioGraphList, OpeningTwiceGivesOneWindowNumberedAfterItsName) {
  testsupport::EnsureApp();
  KIO_GRAPH_LIST list(nullptr);
  TFormKioGraph* w = list.Open(5, 2);
  EXPECT_EQ(list.Open(5, 2), w);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(w->windowTitle(), foundation::U("КИО A=5 (канал 3)"));
  EXPECT_EQ(w->frame()->Chart->Title(), foundation::U("Концентрация, %"));
  // Address and index share one number, 5 * 256 + 2 = 1282, so the index must stay below 256.
  EXPECT_EQ(w->Tag(), 5 * 256 + 2);
  EXPECT_EQ(w->objectName(), "FormKioGraph1");
  EXPECT_EQ(list.Open(5, 36)->objectName(), "FormKioGraph2");
  EXPECT_EQ(list.Find(5, 36)->windowTitle(), foundation::U("КИО A=5"));
  EXPECT_EQ(list.Find(6, 2), nullptr);
  // Remove only takes the window off the list; deleting it is a separate step.
  list.Remove(w);
  EXPECT_EQ(list.IndexOf(w), -1);
  delete w;
  EXPECT_EQ(list.Count(), 1);
}

TEST(KioGraphFeed, EqualPollsAddOnePointOffChannelsNothingLinkEveryPoll) {
  testsupport::EnsureApp();
  KIO_GRAPH_LIST list(nullptr);
  TFormKioGraph* conc = list.Open(5, 2);
  TFormKioGraph* volt = list.Open(5, 14);
  TFormKioGraph* curr = list.Open(5, 26);
  TFormKioGraph* link = list.Open(5, 36);
  TFormKioGraph* other = list.Open(6, 2);
  gas::KioBlock block{};
  // Each quantity has twelve words, concentration from 12, voltage from 24, current from 36, and
  // channel 3 sits at offset 2. A graph index is thus its register minus 12; the raw 211 is drawn
  // as 2.11.
  block[12 + 2] = 211;
  block[24 + 2] = 100;
  block[36 + 2] = 500;
  double t = 46000.0;
  // Time is in days, so each poll comes one second later; the link graph too keeps one point while
  // its quality stays at 90.
  for (int poll = 0; poll < 10; ++poll) gas_ui::FeedKioGraphs(list, 5, true, block, 90.0, t += 1.0 / 86400);
  EXPECT_EQ(GraphPoints(conc), 1);
  EXPECT_DOUBLE_EQ(GraphLastPoint(conc), 2.11);
  EXPECT_EQ(GraphPoints(volt), 1);
  EXPECT_EQ(GraphPoints(curr), 1);
  EXPECT_EQ(GraphPoints(link), 1);
  EXPECT_EQ(GraphPoints(other), 0);
  // Channel 3 masked: its three graphs stay; the link graph still follows.
  block[gas::kKioRegMaskA] = 1u << 2;
  // Changed words, so that only the mask, not an equal value, can explain the missing points.
  block[12 + 2] = 300;
  block[24 + 2] = 120;
  gas_ui::FeedKioGraphs(list, 5, true, block, 80.0, t += 1.0 / 86400);
  EXPECT_EQ(GraphPoints(conc), 1);
  EXPECT_EQ(GraphPoints(volt), 1);
  EXPECT_EQ(GraphPoints(link), 2);
  // A failed poll: the link graph gets 0, the channel graphs nothing.
  block[gas::kKioRegMaskA] = 0;
  // The concentration word is 300 against a last point of 2.11, so only the failed poll holds the
  // point back; the quality of 80 passed here is replaced by 0.
  gas_ui::FeedKioGraphs(list, 5, false, block, 80.0, t += 1.0 / 86400);
  EXPECT_EQ(GraphPoints(conc), 1);
  EXPECT_EQ(GraphPoints(link), 3);
  EXPECT_DOUBLE_EQ(GraphLastPoint(link), 0.0);
}

constexpr int kGraphCom = 131;
constexpr int kGraphWait = 30000;

class KioGraphWindowTest : public testsupport::MeterWindowTest<sim::KioBus, kGraphCom> {
 protected:
  void SetUp() override {
    testsupport::MeterWindowTest<sim::KioBus, kGraphCom>::SetUp();
    dialogs_ = std::make_unique<testsupport::ScriptedDialogs>();
  }
  void TearDown() override {
    // The window was given the address of the fixture's connection, so it must go before the base
    // TearDown runs.
    window_.reset();
    dialogs_.reset();
    testsupport::MeterWindowTest<sim::KioBus, kGraphCom>::TearDown();
  }
  std::unique_ptr<testsupport::ScriptedDialogs> dialogs_;
  std::unique_ptr<gas_ui::TFormKio> window_;
};

TEST_F(KioGraphWindowTest, TileItemsOpenGraphsThatFollowThePollsAndTheWindowMenu) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.modules.push_back(sim::KioModule::Make(5, 12, 12345));
    meter_.modules[0].regs[12 + 2] = 150;  // 1.50 % in channel 3
  }
  window_ = std::make_unique<gas_ui::TFormKio>(nullptr, "5", kGraphCom, &connection_);
  window_->show();
  ASSERT_TRUE(PumpEventsUntil([&] { return window_->tiles().Find(5) != nullptr; }));
  gas_ui::TFrameKio485* tile = window_->tiles().Find(5);
  QMenu* menu = tile->PopupMenu();
  auto* conc3 = menu->findChild<QAction*>("pmGraphConc3");
  auto* link = menu->findChild<QAction*>("pmGraphLink");
  ASSERT_NE(conc3, nullptr);
  ASSERT_NE(link, nullptr);
  // The second trigger must find the window already open: three triggers, two windows.
  conc3->trigger();
  conc3->trigger();
  link->trigger();
  ASSERT_EQ(window_->graphs().Count(), 2);
  TFormKioGraph* graph = window_->graphs().Find(5, 2);
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->windowTitle(), foundation::U("КИО A=5 (канал 3)"));
  ASSERT_TRUE(PumpEventsUntil([&] { return GraphPoints(graph) >= 1; }));
  EXPECT_DOUBLE_EQ(GraphLastPoint(graph), 1.5);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.modules[0].regs[12 + 2] = 175;
  }
  // An equal value adds no point, so the wait for a second one ends only once the new word 175 has
  // been polled.
  ASSERT_TRUE(PumpEventsUntil([&] { return GraphPoints(graph) >= 2; }));
  EXPECT_DOUBLE_EQ(GraphLastPoint(graph), 1.75);
  testsupport::Screenshot(*graph, "kio_graph");

  const QList<QAction*> items = window_->mWindow->actions();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0]->text(), foundation::U("График концентрации в канале 3 А=5"));
  EXPECT_EQ(items[1]->text(), foundation::U("График качества связи А=5"));
  EXPECT_TRUE(window_->mWindow->menuAction()->isVisible());

  // A module gone silent: the link graph drops to 0.
  TFormKioGraph* quality = window_->graphs().Find(5, 36);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.modules[0].present = false;
  }
  ASSERT_TRUE(PumpEventsUntil([&] { return GraphPoints(quality) >= 1 && GraphLastPoint(quality) == 0.0; }));

  // Closing a graph window takes it off the list and the menu.
  graph->close();
  // Checked without pumping events, so the list and the menu must be updated within close()
  // itself.
  EXPECT_EQ(window_->graphs().Count(), 1);
  EXPECT_EQ(window_->mWindow->actions().size(), 1);
}

}  // namespace
