// The signal monitor window on a simulated block: recording with the ring
// of columns, the menus locked while recording, saving and opening signal
// files across the two groups, the proposed file name, and closing with
// Escape while recording.

#include "lift/ui/sig_mon_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "lift/sig_names.h"
#include "link/line_bus_fixture.h"
#include "services/current_connection.h"
#include "sim/zfr_sim.h"
#include "site/site_list.h"
#include "support/ask_flag.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

constexpr uint8_t kMonitorAddress = 9;

class SignalMonitorWindow : public ::testing::Test {
 protected:
  // The simulated block goes on the line and the connection becomes current before the window is
  // built, and the site folder is set because the proposed save name begins with it.
  void SetUp() override {
    testsupport::EnsureApp();
    block = sim::UsualZfr(kMonitorAddress);
    site.line.SetDevice(kMonitorAddress, sim::ZfrDevice(block));
    ASSERT_TRUE(site.Ready());
    saved_ = CurrentConnection;
    CurrentConnection = site.connection.get();
    SiteRecords[0] = SObjectRecord();
    SiteRecords[0].Folder = dir.path();
    SigNamesFilePath = dir.File("SigNames.ini");
    monitor = new TSigMon(nullptr, kMonitorAddress, 0, 1);
    monitor->show();
  }
  void TearDown() override {
    // A test may already have closed the window, which leaves SigMon null. Closing doesn't free
    // the object, so it is deleted separately, before the connection it worked on is replaced.
    if (SigMon) SigMon->close();
    delete monitor;
    CurrentConnection = saved_;
  }

  linebus::MemorySite site;
  std::shared_ptr<sim::ZfrState> block;
  testsupport::AskFlag ask{0};
  testsupport::TempDir dir;
  TSigMon* monitor = nullptr;
  testsupport::Setting<int> site_count{SiteCount, 1};

 private:
  TZVDConnection* saved_ = nullptr;
};

TEST_F(SignalMonitorWindow, RecordsARingSavesAndOpensInTheOtherGroup) {
  EXPECT_EQ(SigMon, monitor);
  EXPECT_EQ(monitor->windowTitle(), "Сигналы лифта: Адрес9");
  EXPECT_EQ(monitor->StatusText(0).toStdString(), GetSignalName(1, 8));
  EXPECT_EQ(monitor->Timer1()->interval(), 100);
  EXPECT_TRUE(monitor->Timer1()->isActive());
  monitor->Timer1()->stop();  // the test ticks by hand
  EXPECT_FALSE(monitor->SpeedButtonStop->isEnabled());
  EXPECT_EQ(monitor->SigBox(8)->Name->text(), "Малая скорость");
  EXPECT_EQ(monitor->SigBox(8)->Name->toolTip(), "X8.3");

  {
    // The inner scope gives the lock back before the window begins to poll the block.
    std::lock_guard<std::mutex> lock(block->mutex);
    block->speed2 = 0x04;  // TO
  }
  monitor->SpeedButtonStart->click();
  EXPECT_FALSE(monitor->mSave->isEnabled());
  EXPECT_FALSE(monitor->SpeedButtonStart->isEnabled());
  // Ticks fill columns 0 to 639 and the position wraps to 0; the 641st tick below writes column 0
  // again and moves on to 1.
  for (int i = 0; i < 640; ++i) monitor->Timer1Timer();
  EXPECT_EQ(monitor->core().column, 0);
  EXPECT_EQ(monitor->StatusText(3), "OK");
  monitor->Timer1Timer();
  EXPECT_EQ(monitor->core().column, 1);
  testsupport::Screenshot(*monitor, "lift_signal_monitor");
  monitor->SpeedButtonStop->click();
  EXPECT_TRUE(monitor->mSave->isEnabled());
  EXPECT_EQ(monitor->core().strips[0].samples[1], 0);  // stop clears the current column
  // Column 2 still holds its sample from the first pass, since stopping clears just the column at
  // the current position, here 1.
  EXPECT_EQ(monitor->core().strips[0].samples[2], 1);

  const std::string file = dir.File("lift.sig");
  {
    testsupport::ScriptedDialogs dialogs;
    // The script answers the file dialog with OK and this path, so the file lands there and not
    // under the proposed name.
    dialogs.Expect("", IDOK, file);
    monitor->mSave->trigger();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].caption, "Сохранение записанных сигналов");
    // rfind with position 0 is a starts-with test: the proposed path must begin with the site
    // folder and the address.
    EXPECT_EQ(dialogs.Shown()[0].value.rfind(dir.File("Адрес9 "), 0), 0u);
  }
  // A 4-byte group word and 10 strips of 640 one-byte samples: 4 + 6400 = 6404.
  EXPECT_EQ(testsupport::ReadFileBytes(file).size(), 6404u);
  const std::string proposed = monitor->ProposedSaveName();
  // The search begins after the folder, so a colon in the path itself doesn't count.
  EXPECT_EQ(proposed.find(':', dir.path().size()), std::string::npos);
  EXPECT_EQ(proposed.substr(proposed.size() - 4), ".sig");

  // Opened in the buttons group, the file switches back to the lift group.
  monitor->mButtons->trigger();
  EXPECT_EQ(monitor->windowTitle(), "Сигналы КС: Адрес 9");
  // Clearing first means that the sample checked after opening can come only from the file.
  monitor->SpeedButtonClear->click();
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDOK, file);
    monitor->mOpen->trigger();
  }
  EXPECT_EQ(monitor->windowTitle(), "Сигналы лифта: Адрес9");
  EXPECT_TRUE(monitor->mLift->isChecked());
  EXPECT_EQ(monitor->core().strips[0].samples[2], 1);
}

TEST_F(SignalMonitorWindow, EscapeWhileRecordingStopsAndCloses) {
  monitor->Timer1()->stop();
  monitor->SpeedButtonStart->click();
  // One tick by hand puts the recording under way, with a column already written, before Escape
  // arrives.
  monitor->Timer1Timer();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // sendEvent delivers the key before it returns, so the results can be checked at once. The
  // window object outlives its closing, which keeps core() readable until TearDown deletes it.
  QApplication::sendEvent(monitor, &escape);
  EXPECT_FALSE(monitor->core().recording);
  EXPECT_FALSE(monitor->isVisible());
  EXPECT_EQ(SigMon, nullptr);
}

}  // namespace
