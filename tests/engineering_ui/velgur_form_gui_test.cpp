// The VELGUR-020 window against the simulated regulator on a
// pseudo-terminal: the connection hint and the read on first showing
// (screenshot), the grid's colours, the address typed in the menu, a
// search, the pause kept in the settings, and the main window's entry.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QStatusBar>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "devkit/ui/family_kit.h"
#include "engineering/ui/register_engineering.h"
#include "engineering/ui/velgur_form.h"
#include "link/raw_serial_connection.h"
#include "services/current_connection.h"
#include "sim/velgur_regulator_sim.h"
#include "support/event_loop_hold.h"
#include "support/event_pump.h"
#include "support/meter_window_test.h"
#include "support/operator_close.h"
#include "support/pluggable_pty.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

using engineering_ui::TFormVelgur;

constexpr int kVelgurWindowCom = 88;
constexpr int kVelgurPulledCom = 87;
// The longest the window may keep the operator waiting: an Esc or close
// taken, or a stretch of the event loop held.
constexpr uint64_t kVelgurTakenMs = 500;

// The window shown, its hint answered and its first read done.
void ShowAndRead(TFormVelgur& form) {
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Для подключения используйте прибор Велгур RS-232!", IDOK);
  form.show();
  testsupport::PumpEventsUntil([&] { return form.session().reads >= 1 && form.PanelText(1) != "Считывание параметров..."; });
  QApplication::processEvents();
}

class VelgurWindow : public testsupport::MeterWindowTest<sim::VelgurRegulators, kVelgurWindowCom> {
 protected:
  void SetUp() override {
    MeterWindowTest::SetUp();
    ini_->WriteInteger("FormVelgur", "Pause", 250);
  }
};

TEST_F(VelgurWindow, FirstShowingHintsThenReads) {
  TFormVelgur form(nullptr, " 5 ", kVelgurWindowCom);
  EXPECT_EQ(form.session().address, 5);
  EXPECT_EQ(form.session().pause_ms, 250);
  EXPECT_TRUE(form.mPause[0]->isChecked());
  EXPECT_EQ(form.Cell(0, 8), "Т под.");
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Для подключения используйте прибор Велгур RS-232!", IDOK);
    form.resize(900, 600);
    form.show();
    QDeadlineTimer limit(testsupport::kHungTestMs);
    while (!form.session().data_valid && !limit.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  ASSERT_TRUE(form.session().data_valid) << form.PanelText(1);
  EXPECT_EQ(form.Cell(1, 8), "Т под.=56.0 ");
  EXPECT_EQ(form.Cell(1, 0), "Автоматический");
  EXPECT_EQ(form.FixedColour(), 0xFFFF00u);
  EXPECT_EQ(form.windowTitle().toStdString().rfind("Регулятор ВЕЛГУР  [", 0), 0u);
  EXPECT_EQ(form.PanelText(0), "Чтение  1   COM 57600   Пауза 250 мс");
  // Both status panels centre their texts.
  for (const char* name : {"StatusPanel0", "StatusPanel1"}) {
    const QLabel* panel = form.findChild<QStatusBar*>("StatusBar1")->findChild<QLabel*>(name);
    ASSERT_NE(panel, nullptr) << name;
    EXPECT_EQ(panel->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter) << name;
  }
  EXPECT_FALSE(testsupport::Screenshot(form, "engineering_velgur_window").empty());

  // A regulator that falls silent: the grid's fixed cells go grey.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = sim::VelgurRegulators::Fault::kSilent;
    meter_.fault_count = 1;
  }
  form.mRead->trigger();
  EXPECT_EQ(form.PanelText(1), "Прибор 05 не отвечает");
  EXPECT_EQ(form.FixedColour(), 0xA4A0A0u);
  EXPECT_EQ(form.Cell(1, 8), "Т под.=56.0 ");  // the last read's texts stay

  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDOK, "40");
    form.mAddress->trigger();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].caption, "Адрес прибора");
    EXPECT_EQ(dialogs.Shown()[0].value, "5");
  }
  EXPECT_EQ(form.session().address, 31);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.addresses = {31};
  }
  form.mSearchAddress->trigger();
  ASSERT_EQ(form.ListBox2->count(), 1);
  EXPECT_EQ(form.ListBox2->item(0)->text().toStdString(), "Велгур 31  найден");
  form.mClearTest->trigger();
  EXPECT_EQ(form.ListBox1->count(), 0);
  EXPECT_EQ(form.ListBox2->count(), 0);
  form.mPause[2]->trigger();
  form.close();
  EXPECT_EQ(ini_->ReadInteger("FormVelgur", "Pause", 0), 1000);
}

TEST_F(VelgurWindow, MainWindowEntry) {
  devkit::ForgetFamily("engineering");
  devkit::RegisterFamily("engineering", &engineering_ui::RegisterEngineering);
  const devkit::MenuEntry* found = nullptr;
  for (const devkit::MenuEntry& entry : devkit::MenuEntries())
    if (entry.family == "engineering" && entry.name == "aVelgur") found = &entry;
  ASSERT_NE(found, nullptr);
  ASSERT_TRUE(found->direct_tool);
  EXPECT_EQ(found->direct_tool->prompt, "Адрес прибора");
  EXPECT_EQ(found->direct_tool->data_key, "VELGUR");
  EXPECT_EQ(found->direct_tool->max_length, 30);
  std::unique_ptr<QDialog> window = found->direct_tool->make_window(nullptr, "40", kVelgurWindowCom);
  auto* form = dynamic_cast<TFormVelgur*>(window.get());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->session().address, 40);  // kept; the frames carry 40 & 0x1F
  window->close();
  devkit::ForgetFamily("engineering");
}

// "Обновить" with the regulator answering and with it silent: the program
// takes its events all the while (no stretch over half a second without
// them); an Esc or the window's close in the middle of the read, made from
// outside the window's thread once the regulator heard a request, is taken
// within half a second, and nothing more is asked after it.
TEST_F(VelgurWindow, TheReadHoldsNothingAndTheWindowEndsAtOnce) {
  const auto requests = [this] { return WithMeter([](sim::VelgurRegulators& m) { return m.requests.size(); }); };
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "a silent regulator" : "an answering regulator");
    {
      TFormVelgur form(nullptr, "5", kVelgurWindowCom);
      ShowAndRead(form);
      WithMeter([silent](sim::VelgurRegulators& m) { return m.fault = silent ? sim::VelgurRegulators::Fault::kSilent
                                                                             : sim::VelgurRegulators::Fault::kNone; });
      testsupport::EventLoopHold hold;
      form.SpeedButtonRenew->click();
      EXPECT_LE(hold.WorstMs(), kVelgurTakenMs) << "the program was held during the read";
      EXPECT_EQ(form.session().data_valid, !silent) << form.PanelText(1);
      form.close();
    }
    for (const testsupport::CloseWay way : {testsupport::CloseWay::kEsc, testsupport::CloseWay::kClose}) {
      SCOPED_TRACE(way == testsupport::CloseWay::kEsc ? "Esc" : "close");
      WithMeter([](sim::VelgurRegulators& m) { return m.fault = sim::VelgurRegulators::Fault::kNone; });
      auto form = std::make_unique<TFormVelgur>(nullptr, "5", kVelgurWindowCom);
      ShowAndRead(*form);
      WithMeter([silent](sim::VelgurRegulators& m) { return m.fault = silent ? sim::VelgurRegulators::Fault::kSilent
                                                                             : sim::VelgurRegulators::Fault::kNone; });
      const size_t before = requests();
      bool finished = false;
      QElapsedTimer posted;
      qint64 taken_ms = -1;
      size_t heard_at_close = 0;
      QObject::connect(form.get(), &QDialog::finished, [&] {
        if (posted.isValid()) taken_ms = posted.elapsed();
        heard_at_close = requests();
        finished = true;
      });
      const std::function<void()> post = testsupport::PrepareClose(way, form.get(), nullptr);
      std::atomic<bool> stop{false};
      std::thread operator_thread([&] {
        while (!stop && requests() <= before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (stop) return;
        posted.start();
        post();
      });
      form->SpeedButtonRenew->click();
      const qint64 ended_ms = posted.isValid() ? posted.elapsed() : -1;
      testsupport::PumpEventsUntil([&] { return finished; });
      stop = true;
      operator_thread.join();
      ASSERT_TRUE(finished);
      EXPECT_GE(taken_ms, 0);
      EXPECT_LT(taken_ms, static_cast<qint64>(kVelgurTakenMs)) << "the window takes the event during the read";
      EXPECT_LT(ended_ms, static_cast<qint64>(kVelgurTakenMs)) << "the read ends with the window";
      EXPECT_EQ(requests(), heard_at_close) << "a request after the window ended";
    }
  }
}

// The adapter pulled out in the middle of a read and put back: the read
// stops at the first hang-up (one line about the receiver's count, naming
// the port, not one for each ask), and the next read after the adapter is
// back reaches the regulator through the same window.
TEST(VelgurPulledAdapter, TheReadStopsAtTheHangUpAndTheNextReadReachesTheRegulator) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  std::mutex mutex;
  sim::VelgurRegulators regulator;
  testsupport::PluggablePty adapter(dir.File("ttyUSB0"), [&](const std::vector<uint8_t>& chunk) {
    std::lock_guard<std::mutex> lock(mutex);
    return regulator.Take(chunk);
  });
  ASSERT_TRUE(adapter.plugged());
  adapter.MapAsCom(kVelgurPulledCom);
  TRawRS232Connection line;
  TZVDConnection* const saved = CurrentConnection;
  CurrentConnection = &line;
  {
    TFormVelgur form(nullptr, "5", kVelgurPulledCom);
    form.ChoosePause(250);
    form.ReadParameters();
    ASSERT_TRUE(form.session().data_valid) << form.PanelText(1);

    adapter.PullOnNextRequest();
    form.ListBox1->clear();
    QElapsedTimer clock;
    clock.start();
    form.ReadParameters();
    EXPECT_LT(clock.elapsed(), 1500) << "the gone port is asked again and again";
    EXPECT_FALSE(form.session().data_valid);
    EXPECT_TRUE(adapter.WaitPulled(testsupport::kHungTestMs));
    int count_lines = 0;
    std::string named;
    for (int i = 0; i < form.ListBox1->count(); ++i) {
      const std::string text = form.ListBox1->item(i)->text().toStdString();
      if (text.rfind("Не удается определить количество принятых байт", 0) == 0) {
        ++count_lines;
        named = text;
      }
    }
    EXPECT_LE(count_lines, 1) << "the gone port was asked " << count_lines << " times";
    if (count_lines == 1)
      EXPECT_NE(named.find("COM" + std::to_string(kVelgurPulledCom)), std::string::npos) << named;

    ASSERT_TRUE(adapter.PlugBack());
    form.ReadParameters();
    EXPECT_TRUE(form.session().data_valid) << form.PanelText(1);
    EXPECT_EQ(form.Cell(1, 8), "Т под.=56.0 ");
    form.close();
  }
  CurrentConnection = saved;
}

}  // namespace
