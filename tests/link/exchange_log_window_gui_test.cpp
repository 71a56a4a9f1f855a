// The exchange log window: hidden until a producer asks, messages moved into
// the pane by the timer with their headers, the panel that holds back a
// flood, its two buttons, the close request and producers on other threads.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "link/ui/exchange_log_window.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/window_test.h"

namespace {

using Clock = std::chrono::steady_clock;

QStringList PaneLines(const Tform_transspy& w) {
  if (w.Pane()->document()->isEmpty()) return {};
  return w.Pane()->toPlainText().split(QLatin1Char('\n'));
}

bool IsBoldAt(const Tform_transspy& w, int block, int column) {
  const QTextBlock b = w.Pane()->document()->findBlockByNumber(block);
  QTextCursor c(b);
  c.setPosition(b.position() + column);
  c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
  return c.charFormat().fontWeight() >= QFont::Bold;
}

class ExchangeLogWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    owner_ = std::make_unique<QWidget>();
    window_ = new Tform_transspy(owner_.get());
  }
  // The window goes with its owner, as the start-up windows do.
  void TearDown() override { owner_.reset(); }

  // Shows the window for a device and runs one timer tick.
  void ShowFor(const std::string& device) {
    window_->ShowDevice(device);
    window_->TimerHandler();
    ASSERT_TRUE(window_->isVisible());
  }

  std::unique_ptr<QWidget> owner_;
  Tform_transspy* window_ = nullptr;
};

TEST_F(ExchangeLogWindowTest, StartsHiddenWithItsTimerOff) {
  EXPECT_FALSE(window_->isVisible());
  EXPECT_TRUE(window_->isWindow());
  EXPECT_EQ(window_->parentWidget(), owner_.get());
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Лог"));
  EXPECT_FALSE(window_->Timer()->isActive());
  EXPECT_TRUE(window_->Pane()->isReadOnly());
  EXPECT_EQ(window_->Pane()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_TRUE(window_->Pane()->font().family().startsWith(QStringLiteral("Courier")) ||
              window_->Pane()->font().styleHint() == QFont::TypeWriter);
  EXPECT_TRUE(window_->Panel()->isHidden());
  EXPECT_EQ(window_->ShowAllButton()->text(), QStringLiteral("Показать все"));
  EXPECT_EQ(window_->DropAllButton()->text(), QStringLiteral("Отбросить все"));
  EXPECT_TRUE(window_->CountLabel()->font().bold());
  EXPECT_NE(window_->findChild<QLabel*>(QStringLiteral("ReceivedLabel")), nullptr);
  EXPECT_EQ(window_->findChild<QLabel*>(QStringLiteral("ReceivedLabel"))->text(),
            QStringLiteral("Сообщений принято:"));
  // The base window's panels stay hidden: this window adds nothing to them.
  EXPECT_TRUE(window_->MessagePanel()->isHidden());
  EXPECT_TRUE(window_->ErrorPanel()->isHidden());
  EXPECT_TRUE(window_->ProgressPanel()->isHidden());

  // Messages queued while nobody asked for the window stay queued.
  window_->AddMessage("00:00:01", "x");
  window_->TimerHandler();
  EXPECT_FALSE(window_->isVisible());
  EXPECT_EQ(window_->QueuedCount(), 1);
  EXPECT_TRUE(window_->Pane()->document()->isEmpty());
}

TEST_F(ExchangeLogWindowTest, AProducerShowsTheWindowWithTheDeviceName) {
  window_->ShowDevice("СПТ-943 №12");
  QCoreApplication::processEvents();
  EXPECT_TRUE(window_->Timer()->isActive());
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window_->isVisible(); }));
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Лог обмена с СПТ-943 №12"));

  // The operator closes it; it appears again only on the next request.
  window_->close();
  window_->TimerHandler();
  EXPECT_FALSE(window_->isVisible());
  window_->ShowDevice("ТЭМ-106");
  window_->TimerHandler();
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Лог обмена с ТЭМ-106"));
}

TEST_F(ExchangeLogWindowTest, TenMessagesAreShownInOneTick) {
  ShowFor("dev");
  for (int i = 0; i < 10; ++i) window_->AddMessage(std::to_string(i), "m" + std::to_string(i));
  window_->TimerHandler();
  const QStringList lines = PaneLines(*window_);
  ASSERT_EQ(lines.size(), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(lines[i], QStringLiteral("       %1 m%1").arg(i));
  EXPECT_EQ(window_->QueuedCount(), 0);
  EXPECT_TRUE(window_->Panel()->isHidden());
  EXPECT_EQ(window_->Timer()->interval(), Tform_transspy::kTimerIntervalMs);
  QScrollBar* bar = window_->Pane()->verticalScrollBar();
  EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(ExchangeLogWindowTest, ElevenMessagesShowThePanelAndNothingElse) {
  ShowFor("dev");
  window_->AddMessage("h", "before");
  window_->TimerHandler();
  ASSERT_EQ(PaneLines(*window_).size(), 1);
  for (int i = 0; i < 11; ++i) window_->AddMessage("h", "m");
  window_->TimerHandler();
  EXPECT_TRUE(window_->Panel()->isVisible());
  EXPECT_EQ(window_->CountLabel()->text(), QStringLiteral("11"));
  EXPECT_EQ(PaneLines(*window_).size(), 1);
  EXPECT_EQ(window_->QueuedCount(), 11);
  // The count follows the queue while the panel shows.
  window_->AddMessage("h", "m");
  window_->TimerHandler();
  EXPECT_EQ(window_->CountLabel()->text(), QStringLiteral("12"));
  EXPECT_EQ(PaneLines(*window_).size(), 1);
  // The picture: the caption with the device name, the pane and the panel
  // with its label, count and two buttons, none of them cut.
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Лог обмена с dev"));
  EXPECT_FALSE(testsupport::Screenshot(*window_, "exchange_log_window").empty());
}

TEST_F(ExchangeLogWindowTest, ShowAllMovesTheWholeQueue) {
  ShowFor("dev");
  for (int i = 0; i < 15; ++i) window_->AddMessage("h", "line" + std::to_string(i));
  window_->TimerHandler();
  ASSERT_TRUE(window_->Panel()->isVisible());
  window_->ShowAllButton()->click();
  EXPECT_TRUE(window_->Panel()->isHidden());
  const QStringList lines = PaneLines(*window_);
  ASSERT_EQ(lines.size(), 15);
  EXPECT_EQ(lines.front(), QStringLiteral("       h line0"));
  EXPECT_EQ(lines.back(), QStringLiteral("       h line14"));
  EXPECT_EQ(window_->QueuedCount(), 0);
  // "Show all" holds for one move only: the next flood waits again.
  for (int i = 0; i < 11; ++i) window_->AddMessage("h", "again");
  window_->TimerHandler();
  EXPECT_TRUE(window_->Panel()->isVisible());
  EXPECT_EQ(PaneLines(*window_).size(), 15);
}

TEST_F(ExchangeLogWindowTest, DropAllEmptiesTheQueueAndLeavesThePane) {
  ShowFor("dev");
  window_->AddMessage("12:00:00", "kept");
  window_->TimerHandler();
  const QString before = window_->Pane()->toPlainText();
  for (int i = 0; i < 20; ++i) window_->AddMessage("h", "dropped");
  window_->TimerHandler();
  ASSERT_TRUE(window_->Panel()->isVisible());
  window_->DropAllButton()->click();
  EXPECT_TRUE(window_->Panel()->isHidden());
  EXPECT_EQ(window_->QueuedCount(), 0);
  EXPECT_EQ(window_->Pane()->toPlainText(), before);
  // Later messages are shown again as usual.
  window_->AddMessage("h", "after");
  window_->TimerHandler();
  EXPECT_EQ(PaneLines(*window_).size(), 2);
}

TEST_F(ExchangeLogWindowTest, AMessageOfSeveralLinesGetsItsHeaderOnceInBold) {
  ShowFor("dev");
  window_->AddMessage("12:00:01", "a\r\n\r\nb");
  window_->AddMessage("#1", "\r\nfirst\r\nsecond\r\n");
  window_->AddMessage("Приём", "ответ");
  window_->AddMessage("123456789", "long");
  window_->TimerHandler();
  const QStringList lines = PaneLines(*window_);
  ASSERT_EQ(lines.size(), 6);
  EXPECT_EQ(lines[0], QStringLiteral("12:00:01 a"));
  EXPECT_EQ(lines[1], QStringLiteral("         b"));
  EXPECT_EQ(lines[2], QStringLiteral("      #1 first"));
  EXPECT_EQ(lines[3], QStringLiteral("         second"));
  EXPECT_EQ(lines[4], QStringLiteral("   Приём ответ"));
  EXPECT_EQ(lines[5], QStringLiteral("123456789 long"));  // a longer header is not cut
  // The first 8 characters of every line are bold, the rest is not.
  for (int block = 0; block < 6; ++block) {
    SCOPED_TRACE(block);
    EXPECT_TRUE(IsBoldAt(*window_, block, 0));
    EXPECT_TRUE(IsBoldAt(*window_, block, 7));
    EXPECT_FALSE(IsBoldAt(*window_, block, 8));
    EXPECT_FALSE(IsBoldAt(*window_, block, 9));
  }
}

TEST_F(ExchangeLogWindowTest, TheOperatorsSelectionSurvivesNewLines) {
  ShowFor("dev");
  window_->AddMessage("h", "select me");
  window_->TimerHandler();
  QTextCursor selection(window_->Pane()->document());
  selection.setPosition(9);
  selection.setPosition(15, QTextCursor::KeepAnchor);
  window_->Pane()->setTextCursor(selection);
  ASSERT_EQ(window_->Pane()->textCursor().selectedText(), QStringLiteral("select"));
  window_->AddMessage("h", "more");
  window_->TimerHandler();
  EXPECT_EQ(PaneLines(*window_).size(), 2);
  EXPECT_EQ(window_->Pane()->textCursor().selectedText(), QStringLiteral("select"));
  EXPECT_EQ(window_->Pane()->textCursor().anchor(), 9);
}

TEST_F(ExchangeLogWindowTest, ACloseRequestClearsAndClosesTheWindow) {
  ShowFor("dev");
  window_->AddMessage("h", "shown");
  window_->TimerHandler();
  for (int i = 0; i < 12; ++i) window_->AddMessage("h", "waiting");
  window_->RequestClose();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !window_->isVisible(); }));
  EXPECT_TRUE(window_->Pane()->document()->isEmpty());
  EXPECT_EQ(window_->QueuedCount(), 0);
  // The next request opens it empty.
  window_->ShowDevice("dev");
  window_->AddMessage("h", "new");
  window_->TimerHandler();
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(PaneLines(*window_), QStringList{QStringLiteral("       h new")});
}

TEST_F(ExchangeLogWindowTest, ProducersOnOtherThreadsFeedTheWindow) {
  std::thread producer([this] {
    window_->ShowDevice("поток");
    for (int i = 0; i < 6; ++i) {
      window_->AddMessage(std::to_string(i), "msg " + std::to_string(i));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  producer.join();
  // The timer was switched on through the window's own thread.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return PaneLines(*window_).size() == 6; }));
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Лог обмена с поток"));
  EXPECT_EQ(PaneLines(*window_).back(), QStringLiteral("       5 msg 5"));
}

TEST_F(ExchangeLogWindowTest, ASteadyProducerDoesNotHoldTheTimerBack) {
  ShowFor("dev");
  window_->Timer()->setInterval(Tform_transspy::kTimerIntervalMs);
  window_->EnableTimer();
  // Messages every 20 ms, faster than the timer's interval.
  const auto until = Clock::now() + std::chrono::milliseconds(600);
  int sent = 0;
  while (Clock::now() < until) {
    window_->AddMessage("h", "tick");
    ++sent;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_GT(PaneLines(*window_).size(), 0);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return PaneLines(*window_).size() == sent; }));
}

// The program's window is made on first use inside its scope, hidden with
// its timer off, is the same window on every later call and goes with the
// scope; outside a scope there is none.
TEST(ExchangeLogWindowScope, MakesTheProgramsWindowOnFirstUse) {
  testsupport::EnsureApp();
  EXPECT_EQ(link_ui::ExchangeLogWindow(), nullptr);
  {
    link_ui::ExchangeLogWindowScope scope;
    EXPECT_FALSE(link_ui::ExchangeLogWindowMade());
    Tform_transspy* window = link_ui::ExchangeLogWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(link_ui::ExchangeLogWindowMade());
    EXPECT_EQ(window->parentWidget(), nullptr);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->Timer()->isActive());
    EXPECT_EQ(link_ui::ExchangeLogWindow(), window);
    window->ShowDevice("dev");
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->isVisible(); }));
  }
  EXPECT_FALSE(link_ui::ExchangeLogWindowMade());
  EXPECT_EQ(link_ui::ExchangeLogWindow(), nullptr);
}

}  // namespace
