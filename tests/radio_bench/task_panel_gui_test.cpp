// The task panel of the TDV-E workbench on a simulated controller line: its
// pop-up menu and buttons that delete all tasks or the finished ones, the
// 3000 ms timer that deletes done tasks as the pop-up's check marks say
// (at once, or 3 minutes after they were done), the check marks kept in
// the settings, and the automatic deletion that the key-fob and counters
// windows' link test switch on, shown by the check mark.

#include "radiobench/ui/gpne_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "link/controller_connection.h"
#include "link/line_bus_fixture.h"
#include "radiocounters/ui/cnts_form.h"
#include "radiocounters/ui/cnts_test.h"
#include "radiocounters/fobs/ui/breloks_form.h"
#include "radio/frames/ui/workbench_tiles.h"
#include "radio/task_queue.h"
#include "radio/viewer/ui/view_packet_form.h"
#include "sim/line_blocks_sim.h"
#include "sim/tdve_block_sim.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "radio_bench/workbench_on_line.h"
#include "support/window_test.h"

namespace {

constexpr uint8_t kTaskPanelTdve = 5;

struct TaskPanelOnLine : testsupport::WorkbenchOnLine {
  TaskPanelOnLine() : WorkbenchOnLine(kTaskPanelTdve) {}
  std::unique_ptr<TGpnE> Open() {
    auto form = WorkbenchOnLine::Open();
    form->Timer1->stop();
    // The queue's clock is the test's.
    form->tasks().Tick = [this] { return now; };
    return form;
  }
  uint32_t now = 100000;
};

constexpr uint32_t kPendingBlock = (21u << 16) | 1;
constexpr uint32_t kDoneBlock = (21u << 16) | 2;
constexpr uint32_t kFailedBlock = (21u << 16) | 3;

// Three EPROM reads: one answered (done at the queue's current tick), one
// waiting for its block and one whose attempts ran out.
void QueueThreeStates(TGpnE& form) {
  radio::RadioTaskQueue& q = form.tasks();
  radio::RF_TASK* done = q.QueueEpromRead(TTDVE{}, kDoneBlock, 0, 8, radio::RETRANS_ADDR{});
  q.QueueEpromRead(TTDVE{}, kPendingBlock, 0, 8, radio::RETRANS_ADDR{});
  radio::RF_TASK* failed = q.QueueEpromRead(TTDVE{}, kFailedBlock, 0, 8, radio::RETRANS_ADDR{});
  q.MarkTaskAttempt(*done, "");
  q.CompleteTask(*done, BUFFER_PACKET{}, "\nПрочитано с 1-й попытки...", 0);
  for (uint32_t i = 0; i <= radio::RadioTaskQueue::kMaxTries; ++i) q.MarkTaskAttempt(*failed, "");
  ASSERT_EQ(done->state, radio::RF_TASK::kDone);
  ASSERT_EQ(failed->state, radio::RF_TASK::kFailed);
}

std::vector<uint32_t> QueuedBlocks(TGpnE& form) {
  std::vector<uint32_t> blocks;
  for (const auto& t : form.tasks().Tasks()) blocks.push_back(t->Addressee());
  return blocks;
}

// The tiles shown, top to bottom, by the block of their task.
std::vector<uint32_t> TiledBlocks(TGpnE& form) {
  std::vector<uint32_t> blocks;
  std::vector<TFrameTask*> tiles = form.TaskTiles();
  std::sort(tiles.begin(), tiles.end(), [](TFrameTask* a, TFrameTask* b) { return a->y() < b->y(); });
  for (TFrameTask* tile : tiles) {
    radio::RF_TASK* task = tile->FindTaskOfFrame(tile);
    blocks.push_back(task ? task->Addressee() : 0);
  }
  return blocks;
}

bool TilesShow(TGpnE& form, const std::vector<uint32_t>& blocks) {
  return testsupport::PumpEventsUntil([&] { return TiledBlocks(form) == blocks; });
}

std::vector<std::string> Captions(QMenu& menu) {
  std::vector<std::string> captions;
  for (QAction* a : menu.actions()) captions.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  return captions;
}

}  // namespace

TEST(GpnETaskPanel, ThePanelOffersItsDeletionCommandsAboveTheTiles) {
  TaskPanelOnLine line;
  ASSERT_TRUE(line.ready);
  auto form = line.Open();
  ASSERT_NE(form->PopupMenuTasks, nullptr);
  EXPECT_EQ(form->PopupMenuTasks->parentWidget(), form->PanelTasks);
  EXPECT_EQ(Captions(*form->PopupMenuTasks),
            (std::vector<std::string>{"Очистить панель заданий", "Удалить выполненные задания", "-",
                                      "Автоматически удалять выполненные задания",
                                      "Удалять выполненные задания через 3 минуты"}));
  EXPECT_EQ(form->PopupMenuTasks->actions()[0], form->pmTaskClear);
  EXPECT_EQ(form->PopupMenuTasks->actions()[1], form->pmDeleteTaskReady);
  EXPECT_EQ(form->PopupMenuTasks->actions()[3], form->pmAutoDeleteTask);
  EXPECT_EQ(form->PopupMenuTasks->actions()[4], form->pmAutoDel3Min);
  EXPECT_FALSE(form->pmTaskClear->isCheckable());
  EXPECT_FALSE(form->pmDeleteTaskReady->isCheckable());
  ASSERT_TRUE(form->pmAutoDeleteTask->isCheckable());
  ASSERT_TRUE(form->pmAutoDel3Min->isCheckable());
  // The defaults without settings: done tasks go at once, not after 3 minutes.
  EXPECT_TRUE(form->pmAutoDeleteTask->isChecked());
  EXPECT_FALSE(form->pmAutoDel3Min->isChecked());
  EXPECT_EQ(form->PanelTasks->contextMenuPolicy(), Qt::CustomContextMenu);
  ASSERT_NE(form->SpeedButtonDelAll, nullptr);
  ASSERT_NE(form->SpeedButtonDelOK, nullptr);
  EXPECT_EQ(form->SpeedButtonDelAll->toolTip().toStdString(), "Удалить все задания");
  EXPECT_EQ(form->SpeedButtonDelOK->toolTip().toStdString(), "Удалить выполненные задания");
  EXPECT_TRUE(form->PanelTasks->isAncestorOf(form->SpeedButtonDelAll));
  EXPECT_TRUE(form->PanelTasks->isAncestorOf(form->SpeedButtonDelOK));
  EXPECT_EQ(form->Timer2->interval(), 3000);
  EXPECT_TRUE(form->Timer2->isActive());

  form->Timer2->stop();
  QueueThreeStates(*form);
  form->PageControl1->setCurrentWidget(form->TabSheetPackets);
  form->show();
  ASSERT_TRUE(TilesShow(*form, {kDoneBlock, kPendingBlock, kFailedBlock}));
  // The buttons stay clear of the tiles, which stack below them.
  const int buttons_bottom =
      std::max(form->SpeedButtonDelAll->mapTo(form->PanelTasks, QPoint(0, form->SpeedButtonDelAll->height())).y(),
               form->SpeedButtonDelOK->mapTo(form->PanelTasks, QPoint(0, form->SpeedButtonDelOK->height())).y());
  for (TFrameTask* tile : form->TaskTiles()) {
    EXPECT_TRUE(tile->isVisible());
    EXPECT_GE(tile->mapTo(form->PanelTasks, QPoint(0, 0)).y(), buttons_bottom);
  }
  testsupport::Screenshot(*form, "gpne_task_panel");
  form->PopupMenuTasks->popup(form->PanelTasks->mapToGlobal(QPoint(10, 10)));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form->PopupMenuTasks->isVisible(); }));
  testsupport::Screenshot(*form->PopupMenuTasks, "gpne_task_panel_menu");
  form->PopupMenuTasks->hide();
}

// "Очистить панель заданий" and "Удалить все задания" delete every task;
// "Удалить выполненные задания" and its button the done and failed ones;
// the tiles left move up.
TEST(GpnETaskPanel, DeletionCommandsEmptyThePanelOrDropTheFinishedTasks) {
  struct Case {
    const char* name;
    bool all;
    bool button;
  };
  for (const Case c : {Case{"pmTaskClear", true, false}, Case{"SpeedButtonDelAll", true, true},
                       Case{"pmDeleteTaskReady", false, false}, Case{"SpeedButtonDelOK", false, true}}) {
    SCOPED_TRACE(c.name);
    TaskPanelOnLine line;
    ASSERT_TRUE(line.ready);
    auto form = line.Open();
    form->Timer2->stop();
    QueueThreeStates(*form);
    ASSERT_TRUE(TilesShow(*form, {kDoneBlock, kPendingBlock, kFailedBlock}));
    if (c.button) {
      auto* button = form->findChild<QPushButton*>(c.name);
      ASSERT_NE(button, nullptr);
      button->click();
    } else {
      auto* action = form->findChild<QAction*>(c.name);
      ASSERT_NE(action, nullptr);
      action->trigger();
    }
    const std::vector<uint32_t> left = c.all ? std::vector<uint32_t>{} : std::vector<uint32_t>{kPendingBlock};
    EXPECT_EQ(QueuedBlocks(*form), left);
    ASSERT_TRUE(TilesShow(*form, left));
    for (TFrameTask* tile : form->TaskTiles()) EXPECT_EQ(tile->y(), 0);
  }
}

// The 3000 ms timer deletes done tasks as the check marks say; failed and
// waiting tasks stay. With "через 3 минуты" a task done exactly 180000 ms
// ago is kept and one done longer ago goes.
TEST(GpnETaskPanel, TheTimerDeletesDoneTasksAsTheCheckMarksSay) {
  struct Case {
    bool auto_delete;
    bool after_3min;
    uint32_t elapsed;
    bool done_goes;
  };
  for (const Case c : {Case{true, false, 0, true}, Case{false, true, 180000, false}, Case{false, true, 180001, true},
                       Case{false, false, 600000, false}, Case{true, true, 0, true}}) {
    SCOPED_TRACE(std::string("auto ") + (c.auto_delete ? "on" : "off") + ", 3 min " + (c.after_3min ? "on" : "off") +
                 ", " + std::to_string(c.elapsed) + " ms after");
    TaskPanelOnLine line;
    ASSERT_TRUE(line.ready);
    auto form = line.Open();
    form->Timer2->stop();
    // Chosen by the operator in the pop-up.
    if (form->pmAutoDeleteTask->isChecked() != c.auto_delete) form->pmAutoDeleteTask->trigger();
    if (form->pmAutoDel3Min->isChecked() != c.after_3min) form->pmAutoDel3Min->trigger();
    ASSERT_EQ(static_cast<bool>(form->tasks().auto_delete_done), c.auto_delete);
    ASSERT_EQ(static_cast<bool>(form->tasks().auto_delete_after_3min), c.after_3min);
    QueueThreeStates(*form);
    line.now += c.elapsed;
    int ticks = 0;
    QObject::connect(form->Timer2, &QTimer::timeout, [&] { ++ticks; });
    form->Timer2->start(20);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return ticks >= 2; }));
    form->Timer2->stop();
    const std::vector<uint32_t> left = c.done_goes ? std::vector<uint32_t>{kPendingBlock, kFailedBlock}
                                                   : std::vector<uint32_t>{kDoneBlock, kPendingBlock, kFailedBlock};
    EXPECT_EQ(QueuedBlocks(*form), left);
    EXPECT_TRUE(TilesShow(*form, left));
  }
}

// The check marks are read from and written back to the settings, with
// what the link test windows switched on.
TEST(GpnETaskPanel, CheckMarksAreKeptInTheSettings) {
  TaskPanelOnLine line;
  ASSERT_TRUE(line.ready);
  line.ini->WriteBool("GpnE", "AutoDeleteTask", false);
  line.ini->WriteBool("GpnE", "pmAutoDel3Min", true);
  {
    auto form = line.Open();
    EXPECT_FALSE(form->pmAutoDeleteTask->isChecked());
    EXPECT_TRUE(form->pmAutoDel3Min->isChecked());
    EXPECT_FALSE(form->tasks().auto_delete_done);
    EXPECT_TRUE(form->tasks().auto_delete_after_3min);
    form->pmAutoDel3Min->trigger();
    EXPECT_FALSE(form->tasks().auto_delete_after_3min);
    form->reject();
  }
  EXPECT_FALSE(line.ini->ReadBool("GpnE", "AutoDeleteTask", true));
  EXPECT_FALSE(line.ini->ReadBool("GpnE", "pmAutoDel3Min", true));
  {
    auto form = line.Open();
    // Switched on by another window on the queue itself (as the frequency
    // scanner does when it starts).
    form->tasks().auto_delete_done = true;
    EXPECT_TRUE(form->pmAutoDeleteTask->isChecked());
    form->reject();
  }
  EXPECT_TRUE(line.ini->ReadBool("GpnE", "AutoDeleteTask", false));
}

// The link test opened from the key-fob window or from the counters window
// switches the automatic deletion on, and the check mark shows it.
TEST(GpnETaskPanel, LinkTestsSwitchTheAutomaticDeletionOnWithItsCheckMark) {
  for (const bool from_fobs : {true, false}) {
    SCOPED_TRACE(from_fobs ? "key-fob window" : "counters window");
    TaskPanelOnLine line;
    ASSERT_TRUE(line.ready);
    line.ini->WriteBool("GpnE", "AutoDeleteTask", false);
    auto form = line.Open();
    ASSERT_FALSE(form->pmAutoDeleteTask->isChecked());
    ASSERT_EQ(CntsTest, nullptr);
    if (from_fobs) {
      TBreloks* fobs = form->ShowKeyFobsWindow();
      ASSERT_NE(fobs, nullptr);
      fobs->pmLinkTest->trigger();
    } else {
      TCnts* counters = form->ShowCountersWindow();
      ASSERT_NE(counters, nullptr);
      counters->ShowLinkTest();
    }
    QPointer<TCntsTest> test = CntsTest;
    ASSERT_FALSE(test.isNull());
    EXPECT_TRUE(form->tasks().auto_delete_done);
    EXPECT_TRUE(form->pmAutoDeleteTask->isChecked());
    // The operator may switch it off again in the pop-up.
    form->pmAutoDeleteTask->trigger();
    EXPECT_FALSE(form->tasks().auto_delete_done);
    form->reject();
    form.reset();
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return test.isNull(); }));
  }
}

// A click on the answer mark of a done task opens its answer in the packet
// viewer with the time the answer came and its level, as the packet grid's
// own viewer shows them.
TEST(GpnETaskPanel, TheAnswerMarkShowsTheAnswerWithItsTimeAndLevel) {
  TaskPanelOnLine line;
  ASSERT_TRUE(line.ready);
  auto form = line.Open();
  form->Timer2->stop();
  radio::RadioTaskQueue& q = form->tasks();
  radio::RF_TASK* done = q.QueueEpromRead(TTDVE{}, kDoneBlock, 0, 8, radio::RETRANS_ADDR{});
  ASSERT_NE(done, nullptr);
  BUFFER_PACKET answer;
  const uint8_t bytes[] = {8, 'M', 2, 0, 21, 0, 0, 0};
  std::copy(std::begin(bytes), std::end(bytes), answer.Packet);
  answer.Info.Level = 120;
  q.MarkTaskAttempt(*done, "");
  q.CompleteTask(*done, answer, "\nПрочитано с 1-й попытки...", 0);
  const QDateTime came(QDate(2024, 3, 5), QTime(14, 7, 9, 45));
  done->answerTime = came.toMSecsSinceEpoch();
  ASSERT_TRUE(TilesShow(*form, {kDoneBlock}));
  TFrameTask* tile = form->TaskTiles().at(0);
  ASSERT_EQ(tile->FindTaskOfFrame(tile), done);
  TFormViewPacket* before = FormViewPacket;
  tile->ImageResultClick();
  ASSERT_NE(FormViewPacket, nullptr);
  ASSERT_NE(FormViewPacket, before);
  EXPECT_EQ(FormViewPacket->LabelTime->text().toStdString(), "14:07:09.045");
  EXPECT_EQ(FormViewPacket->LabelLevel->text().toStdString(), form->LevelText(120));
  FormViewPacket->close();
}
