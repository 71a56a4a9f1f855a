// The Megatec UPS window against the simulated UPS on a pseudo-terminal:
// the worker's poll into the memo, the load bar and the status bar
// (screenshot), commands from the actions with what the operator typed,
// an echoed command, and a close that stops the worker at once; the
// registry's window opener.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <string>
#include <vector>

#include "devkit/ui/family_kit.h"
#include "engineering/ui/megatec_form.h"
#include "foundation/program_globals.h"
#include "engineering/ui/register_engineering.h"
#include "instruments/device_factory.h"
#include "sim/megatec_ups_sim.h"
#include "support/event_pump.h"
#include "support/meter_window_test.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"
#include "ui_megatec_form.h"

namespace {

using engineering_ui::Tform_megatec;

constexpr int kMegatecWindowCom = 86;

class MegatecWindow : public testsupport::MeterWindowTest<sim::MegatecUps, kMegatecWindowCom> {
 protected:
  void SetUp() override {
    MeterWindowTest::SetUp();
    ups_.set_name("ИБП");
    ups_.set_dir(dir_.path());
    ups_.set_conn("com" + std::to_string(kMegatecWindowCom));
  }
  template <class Condition>
  bool WaitFor(Condition done) {
    QDeadlineTimer limit(testsupport::kHungTestMs);
    while (!done() && !limit.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
  }
  bool HeardLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::find(meter_.heard.begin(), meter_.heard.end(), line) != meter_.heard.end();
  }
  // Runs an action and waits for the worker to send its command.
  void RunAndWait(Tform_megatec& form, QAction* action, const std::string& status) {
    action->trigger();
    EXPECT_FALSE(form.ActionsEnabled());
    EXPECT_TRUE(WaitFor([&] { return form.ActionsEnabled(); }));
    EXPECT_EQ(form.StatusText(), status);
  }
  device_MEGATEC ups_;
};

TEST_F(MegatecWindow, PollsAndSendsCommands) {
  Tform_megatec form(nullptr, ups_);
  EXPECT_EQ(form.windowTitle().toStdString().rfind("Megatec ", 0), 0u);
  ASSERT_TRUE(WaitFor([&] { return form.MemoText().find("Пищалка включена") != std::string::npos; }))
      << form.StatusText();
  EXPECT_NE(form.MemoText().find("Входное напряжение: 220.1В\nВыходное напряжение: 219.8В"), std::string::npos);
  EXPECT_NE(form.MemoText().find("Статус ИБП: on-line\nИдет тест\nПищалка включена"), std::string::npos);
  EXPECT_EQ(form.LoadValue(), 34);
  EXPECT_EQ(form.ui().label_current->text().toStdString(), "34% ");
  EXPECT_TRUE(WaitFor([&] { return form.StatusText() == "Данные получены успешно"; }));
  form.resize(700, 480);
  form.show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(form, "engineering_megatec_window").empty());

  form.ui().edit_test_duration->setText("5");
  RunAndWait(form, form.act_test_time, "Команда выполнена успешно");
  EXPECT_TRUE(HeardLine("T05"));
  // Not a number of the field (150 minutes, a fraction, a leftover): the
  // range is shown, nothing is sent (150 is not sent as 99) and the actions
  // stay enabled.
  testsupport::ScriptedDialogs dialogs;
  for (const char* typed : {"150", "x", "2,5"}) {
    dialogs.Expect(std::string("Значение «") + typed + "» не принято: введите число от 1 до 99", IDOK);
    form.ui().edit_test_duration->setText(typed);
    form.act_test_time->trigger();
    EXPECT_TRUE(form.ActionsEnabled()) << typed;
  }
  EXPECT_FALSE(HeardLine("T99"));
  form.ui().edit_shutdown_delay->setText("0,5");
  RunAndWait(form, form.act_shutdown, "Команда выполнена успешно");
  EXPECT_TRUE(HeardLine("S0.5"));
  dialogs.Expect("Значение «25» не принято: введите число от 0", IDOK);
  form.ui().edit_shutdown_delay->setText("25");
  form.act_shutdown->trigger();
  EXPECT_TRUE(form.ActionsEnabled());
  EXPECT_FALSE(HeardLine("S10.0"));
  // The echo of an unsupported command must come within the UPS's 100 ms;
  // on a loaded machine it can come later and the command passes for done,
  // so the operator's second try is allowed.
  bool unsupported = false;
  for (int k = 0; k < 3 && !unsupported; ++k) {
    form.act_test_batterylow->trigger();
    EXPECT_TRUE(WaitFor([&] { return form.ActionsEnabled(); }));
    unsupported = form.StatusText() == "Команда не поддерживается";
  }
  EXPECT_TRUE(unsupported) << form.StatusText();

  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = sim::MegatecUps::Fault::kSilent;
  }
  QElapsedTimer closing;
  closing.start();
  form.close();
  EXPECT_FALSE(form.WorkerRunning());
  EXPECT_LT(closing.elapsed(), 1000);
}

// The size and place the window had at its closing come back with the
// next window.
TEST_F(MegatecWindow, TheNextWindowOpensWhereTheLastClosed) {
  const std::string saved_position_file = PositionFileName;
  PositionFileName = dir_.File("position.ini");
  {
    Tform_megatec form(nullptr, ups_);
    form.show();
    form.resize(701, 503);
    QApplication::processEvents();
    form.close();
  }
  Tform_megatec form(nullptr, ups_);
  EXPECT_EQ(form.size(), QSize(701, 503));
  form.close();
  PositionFileName = saved_position_file;
}

TEST_F(MegatecWindow, RegistryOpensItsWindow) {
  devkit::ForgetFamily("engineering");
  devkit::RegisterFamily("engineering", &engineering_ui::RegisterEngineering);
  const devkit::WindowOpener* opener = nullptr;
  for (const devkit::WindowEntry& entry : devkit::WindowOpeners())
    if (entry.family == "engineering" && entry.instrument_type == device_MEGATEC::kMegatecType) opener = &entry.open;
  ASSERT_NE(opener, nullptr);
  std::unique_ptr<rs_device> made(CreateDevice(device_MEGATEC::kMegatecType));
  EXPECT_NE(dynamic_cast<device_MEGATEC*>(made.get()), nullptr);
  devkit::ForgetFamily("engineering");
}

}  // namespace
