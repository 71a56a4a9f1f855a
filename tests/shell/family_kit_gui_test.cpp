// A device family joins the program through the device kit alone: a tiny
// counter family (its window on the poll-window frame, its device on a
// pseudo-terminal, its menu entry and its instrument window) registers
// itself, the main window builds its menus from the registrations, the
// entry opens the window and the window polls the device.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "devkit/ui/family_kit.h"
#include "devkit/ui/poll_window.h"
#include "foundation/serial_port.h"
#include "foundation/typed_number.h"
#include "instruments/device_windows.h"
#include "link/recorded_file_connection.h"
#include "services/current_connection.h"
#include "shell/ui/main_form.h"
#include "support/event_pump.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace {

constexpr int kCounterCom = 47;
constexpr uint32_t kCounterType = 9001;

// The counter's protocol: the request 0xA5, address; the answer 0x5A,
// address, the count of requests so far.
std::vector<uint8_t> CounterAnswer(const std::vector<uint8_t>& chunk, int* count) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < chunk.size(); i += 2) {
    if (chunk[i] != 0xA5) continue;
    ++*count;
    out.insert(out.end(), {0x5A, chunk[i + 1], static_cast<uint8_t>(*count)});
  }
  return out;
}

// The family's window: one request a tick, the count in panel 0.
class CounterWindow final : public devkit::TPollWindow {
 public:
  explicit CounterWindow(QWidget* owner) : devkit::TPollWindow(owner, Setup()) {
    setObjectName("CounterWindow");
    port_.Open("COM" + std::to_string(kCounterCom));
  }
  using devkit::TPollWindow::StartPolling;
  int last_count = -1;

 protected:
  void Tick() override {
    const uint8_t request[2] = {0xA5, 7};
    uint8_t answer[3] = {};
    if (!port_.Transaction(request, 2, answer, 3, 1000, true) || answer[0] != 0x5A || answer[1] != 7) {
      ShowErrorBox("Нет ответа от счетчика");
      return;
    }
    last_count = answer[2];
    SetPanel(0, "Обменов: " + std::to_string(last_count));
  }

 private:
  static devkit::PollWindowSetup Setup() {
    devkit::PollWindowSetup setup;
    setup.timer_name = "CounterTimer";
    setup.status_bar_name = "CounterStatus";
    setup.timer_ms = 20;
    setup.panel_widths = {150, 250};
    return setup;
  }
  COM port_;
};

QPointer<CounterWindow> OpenedWindow;
int InstrumentWindowsOpened = 0;

void OpenCounterWindow(QWidget* owner) {
  auto* window = new CounterWindow(owner);
  window->setAttribute(Qt::WA_DeleteOnClose);
  OpenedWindow = window;
  window->show();
  window->StartPolling();
}

// The family's Register function: all it does goes through the kit.
void RegisterCounters() {
  devkit::MenuPath menu(devkit::kDevicesMenu);
  menu.submenu_name = "CountersMenu";
  menu.submenu_caption = "Счетчики импульсов";
  devkit::AddMenuEntry(menu, "aCounter", QString::fromUtf8("Счетчик импульсов ..."),
                       [](const devkit::MenuContext& at) { OpenCounterWindow(at.main_window); });
  devkit::AddWindowOpener(kCounterType, [](QWidget*, rs_device&, int32_t) { ++InstrumentWindowsOpened; });
}

class FamilyKit : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    testsupport::WriteFileBytes(prog_.File("ormix.iss"), "");
    ASSERT_TRUE(pty_.ok());
    pty_.MapAsCom(kCounterCom);
    pty_.StartResponder([this](const std::vector<uint8_t>& chunk) { return CounterAnswer(chunk, &count_); });
    devkit::RegisterFamily("counters", &RegisterCounters);
  }
  void TearDown() override {
    if (OpenedWindow) delete OpenedWindow.data();
    devkit::ForgetFamily("counters");
    instruments::SetDeviceWindowOpener(kCounterType, nullptr);
    pty_.StopPeer();
  }

  testsupport::TempDir prog_;
  testsupport::PtyPair pty_;
  int count_ = 0;
};

TEST_F(FamilyKit, TheRegisteredEntryOpensTheWindowThatPollsTheDevice) {
  auto form = std::make_unique<TMainForm>(prog_.path());
  QMenu* devices = form->TopMenu(TMainForm::kDevicesMenu);
  ASSERT_NE(devices, nullptr);
  auto* counters = devices->findChild<QMenu*>("CountersMenu");
  ASSERT_NE(counters, nullptr);
  EXPECT_EQ(counters->title(), "Счетчики импульсов");
  QAction* entry = form->findChild<QAction*>("aCounter");
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(counters->actions().contains(entry));
  EXPECT_EQ(entry->text(), "Счетчик импульсов ...");
  // The families of the program's own list are there too.
  EXPECT_NE(form->findChild<QAction*>("aMerc230"), nullptr);
  EXPECT_NE(form->findChild<QAction*>("aFindDevice"), nullptr);

  entry->trigger();
  ASSERT_NE(OpenedWindow.data(), nullptr);
  ASSERT_TRUE(testsupport::PumpEventsUntil([] { return OpenedWindow && OpenedWindow->last_count >= 3; }));
  EXPECT_EQ(OpenedWindow->PanelText(0), "Обменов: " + std::to_string(OpenedWindow->last_count));
  EXPECT_TRUE(pty_.WaitReceived(6, testsupport::kHungTestMs));

  // Closed, it polls no more.
  OpenedWindow->close();
  const size_t sent = pty_.Received().size();
  testsupport::PumpEvents(100);
  EXPECT_EQ(pty_.Received().size(), sent);

  // The instrument registry opens the family's instrument window.
  const instruments::DeviceWindowOpener* opener = instruments::FindDeviceWindowOpener(kCounterType);
  ASSERT_NE(opener, nullptr);
}

TEST_F(FamilyKit, TheTickWaitsWhileTheConnectionIsBusyAndTheErrorBoxStopsThePoll) {
  auto form = std::make_unique<TMainForm>(prog_.path());
  TFILEConnection busy(prog_.File("none.rec"));
  TZVDConnection* saved = CurrentConnection;
  CurrentConnection = &busy;
  busy.BeginUse();
  form->findChild<QAction*>("aCounter")->trigger();
  ASSERT_NE(OpenedWindow.data(), nullptr);
  ASSERT_TRUE(testsupport::PumpEventsUntil([] { return OpenedWindow->TicksSkipped() >= 3; }));
  EXPECT_EQ(OpenedWindow->TicksRun(), 0);
  EXPECT_TRUE(pty_.Received().empty());
  busy.EndUse();
  ASSERT_TRUE(testsupport::PumpEventsUntil([] { return OpenedWindow->last_count >= 1; }));
  CurrentConnection = saved;

  // The device falls silent: the error box comes once and the poll stops.
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Нет ответа от счетчика", IDOK);
  pty_.StopPeer();
  pty_.StartSilent();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !dialogs.Shown().empty(); }));
  const int ticks = OpenedWindow->TicksRun();
  testsupport::PumpEvents(100);
  EXPECT_EQ(OpenedWindow->TicksRun(), ticks);
  EXPECT_EQ(OpenedWindow->PanelText(1), "Нет ответа от счетчика");
  EXPECT_EQ(dialogs.Shown().size(), 1u);
}

// A window on the frame whose tick rewrites its status (the single line or
// panel 0) with every poll.
class StatusWindow final : public devkit::TPollWindow {
 public:
  explicit StatusWindow(bool panels) : devkit::TPollWindow(nullptr, Setup(panels)), panels_(panels) {}
  void Poll() { Tick(); }
  void Refuse(const std::string& text) {
    if (panels_)
      SetPanel(0, text);
    else
      ShowStatus(text);
  }

 protected:
  void Tick() override {
    ++polls_;
    Refuse("Обменов: " + std::to_string(polls_));
  }

 private:
  static devkit::PollWindowSetup Setup(bool panels) {
    devkit::PollWindowSetup setup;
    if (panels) setup.panel_widths = {150, 250};
    return setup;
  }
  bool panels_;
  int polls_ = 0;
};

// A refused typed value stays in view through the polls, with one status
// line or with panels, until the operator presses a key or a mouse button
// in the window; a press in another window does not take it away.
TEST(PollWindowFrame, ARefusalStaysInViewUntilTheOperatorActs) {
  testsupport::EnsureApp();
  const std::string refusal = foundation::FieldRangeMessage("12,5x", 0, 100);
  QWidget elsewhere;
  for (const bool panels : {false, true}) {
    SCOPED_TRACE(panels);
    StatusWindow window(panels);
    window.show();
    window.Poll();
    EXPECT_EQ(window.RefusalText(), "");
    window.Refuse("Порог: " + refusal);
    for (int poll = 0; poll < 3; ++poll) {
      window.Poll();
      EXPECT_EQ(window.RefusalText(), "Порог: " + refusal);
      auto* shown = window.StatusPanels()->findChild<QLabel*>("RefusalLabel");
      ASSERT_NE(shown, nullptr);
      EXPECT_TRUE(shown->isVisibleTo(&window));
    }
    QKeyEvent away(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(&elsewhere, &away);
    EXPECT_NE(window.RefusalText(), "");
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&window, &press);
    EXPECT_EQ(window.RefusalText(), "");
    window.Poll();
    EXPECT_EQ(window.RefusalText(), "");
    // Shown outright, a refusal is kept the same way.
    window.ShowRefusal("Значение не записано");
    window.Poll();
    EXPECT_EQ(window.RefusalText(), "Значение не записано");
  }
}

}  // namespace
