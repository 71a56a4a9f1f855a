// The fan window against the simulated fan on a pseudo-terminal: a preset
// sends one byte and sends it again on the fifth tick, the speed from the
// fan's period, stop, the random values, the port and maximum dialogs, and
// the faults that leave the display as it was.

#include "gasverify/ui/fan_drive_form.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "sim/controller_sim.h"
#include "sim/fan_drive_sim.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "support/event_pump.h"

namespace gasverify_ui {
namespace {

// Drives the fan window through its buttons and menu handlers while a simulated fan answers at the
// far end of a pseudo-terminal mapped as this COM port. FanStand joins the settings file, the
// line, the fan and the window, and stops the window's own timer. A test then goes in a fixed
// order: click, wait with WaitFan until the fan has the byte and any expected answer is in the
// port, call TimerTick, and check the display. Without the wait a tick could run before the answer
// has come.
constexpr int kFanCom = 47;

// Waits until the fan has taken `count` control bytes and its answer (when
// one is due) waits in the port.
bool WaitFan(const sim::FanDriveSim& fan, TFPomp& form, size_t count, bool answer) {
  // The count is the total since the fan was created, not the number of new bytes. After the
  // deadline the result is false, so a missing byte fails the test instead of hanging it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kHungTestMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (fan.Controls().size() >= count && (!answer || form.Drive().AnswerWaiting())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Replaces the global ParamsIni for its lifetime and puts the former one back, so two stands may
// overlap only if the later one is destroyed first.
struct FanStand {
  FanStand() {
    testsupport::EnsureApp();
    ini = std::make_unique<TFastIniFile>(dir.File("params.ini"));
    ini->WriteInteger("FPomp", "Com", kFanCom);
    ini->WriteInteger("FPomp", "Qmin", 35);
    saved = ParamsIni;
    // The settings and the port mapping must be in place before the window is built, because it
    // takes its port and the Qmin preset from them.
    ParamsIni = ini.get();
    line.MapAsCom(kFanCom);
    // Whatever Take returns is written back to the window as the fan's answer. The lambda uses the
    // fan member, so the peer has to be stopped before the members are destroyed.
    line.StartResponder([this](const std::vector<uint8_t>& chunk) { return fan.Take(chunk); });
    form = std::make_unique<TFPomp>(nullptr);
    form->Timer()->stop();  // the test gives the ticks
  }
  // The window goes first, while its line and its settings still exist. StopPeer must come before
  // the members are destroyed: fan is declared after line and so dies before it, and a responder
  // still running would call into a dead fan.
  ~FanStand() {
    form->close();
    form.reset();
    line.StopPeer();
    ParamsIni = saved;
  }
  std::string Speed() const { return form->StatusBar1[1]->text().toStdString(); }

  testsupport::TempDir dir;
  std::unique_ptr<TFastIniFile> ini;
  TFastIniFile* saved = nullptr;
  testsupport::PtyPair line;
  sim::FanDriveSim fan;
  std::unique_ptr<TFPomp> form;
};

TEST(FanDriveFormGui, PresetSendsOneByteAndAgainEveryFifthTick) {
  FanStand s;
  ASSERT_TRUE(s.line.ok());
  EXPECT_EQ(s.form->StatusBar1[0]->text().toStdString(), "COM47");
  EXPECT_EQ(s.form->EditQ[0]->value(), 60) << "the default Qmax preset";
  s.form->ButtonStart[2]->click();  // Qmin, set to 35: period 62500
  ASSERT_TRUE(WaitFan(s.fan, *s.form, 1, true));
  EXPECT_EQ(s.fan.Controls(), std::vector<uint8_t>{35});
  EXPECT_TRUE(s.form->Indicator[2]->isVisibleTo(s.form.get()));
  EXPECT_EQ(s.form->StatusBar1[2]->text().toStdString(), "35");
  // This tick reads the answer and also counts as the first of the five. The speed is 62500
  // divided by the period, here 62500 / 62500 = 1.00.
  s.form->TimerTick();
  const std::string sep(1, foundation::SystemDecimalSeparator());
  EXPECT_EQ(s.Speed(), "1" + sep + "00 об/сек");
  EXPECT_EQ(s.form->ProgressBar1->value(), 1);
  for (int i = 0; i < 3; ++i) s.form->TimerTick();
  // Ticks 2 to 4 are done; the pause gives a byte sent too early time to reach the fan, so that
  // the count below would show it.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(s.fan.Controls().size(), 1u) << "nothing before the fifth tick";
  s.form->TimerTick();
  ASSERT_TRUE(WaitFan(s.fan, *s.form, 2, true));
  EXPECT_EQ(s.fan.Controls(), (std::vector<uint8_t>{35, 35}));
  s.form->show();
  testsupport::Screenshot(*s.form, "gasverify_fan_drive");

  s.form->SpeedButtonStop->click();
  ASSERT_TRUE(WaitFan(s.fan, *s.form, 3, true));
  // Stopping is an ordinary control byte with the value 0, and the fan answers it like the others.
  EXPECT_EQ(s.fan.Controls().back(), 0);
  EXPECT_FALSE(s.form->Indicator[2]->isVisibleTo(s.form.get()));
  s.form->TimerTick();
  EXPECT_EQ(s.Speed(), "0 об/сек");
  EXPECT_EQ(s.form->ProgressBar1->value(), 0);
}

TEST(FanDriveFormGui, FaultyAnswersLeaveTheSpeedAsItWas) {
  FanStand s;
  ASSERT_TRUE(s.line.ok());
  s.form->ButtonStart[2]->click();
  ASSERT_TRUE(WaitFan(s.fan, *s.form, 1, true));
  s.form->TimerTick();
  const std::string shown = s.Speed();
  ASSERT_FALSE(shown.empty());
  for (const sim::FanDriveSim::Fault fault :
       {sim::FanDriveSim::Fault::kSilent, sim::FanDriveSim::Fault::kShort, sim::FanDriveSim::Fault::kGarbled}) {
    s.fan.fault = fault;
    // The fan keeps every byte since the start, so each fault waits for one more than it had
    // before.
    const size_t before = s.fan.Controls().size();
    s.form->ButtonStart[0]->click();  // Qmax 60
    // An answer is awaited just for the garbled fault. For the silent and the short one the wait
    // is for the control byte alone, and the pause below lets a short answer arrive before the
    // tick.
    ASSERT_TRUE(WaitFan(s.fan, *s.form, before + 1, fault == sim::FanDriveSim::Fault::kGarbled));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    s.form->TimerTick();
    EXPECT_EQ(s.Speed(), shown) << static_cast<int>(fault);
  }
}

TEST(FanDriveFormGui, AControlTheLineDoesNotTakeIsNotShownAsSent) {
  FanStand s;
  ASSERT_TRUE(s.line.ok());
  s.form->ButtonStart[2]->click();
  ASSERT_TRUE(WaitFan(s.fan, *s.form, 1, true));
  s.form->TimerTick();
  ASSERT_EQ(s.form->StatusBar1[2]->text().toStdString(), "35");
  ASSERT_EQ(s.form->ProgressBar1->value(), 1);
  // The far end of the line goes: every write to the port fails from now on.
  s.line.StopPeer();
  // Putting /dev/null over the master descriptor closes that end of the terminal but keeps the
  // number valid for the line's own cleanup. The peer is stopped first so that it no longer uses
  // the descriptor; FanStand stops it once more at the end, so StopPeer must bear a second call.
  const int nothing = ::open("/dev/null", O_RDWR);
  ASSERT_GE(nothing, 0);
  ASSERT_GE(::dup2(nothing, s.line.MasterFd()), 0);
  ::close(nothing);
  s.form->ButtonStart[0]->click();  // Qmax 60
  EXPECT_EQ(s.form->StatusBar1[2]->text().toStdString(), "") << "60 was never sent";
  EXPECT_EQ(s.form->StatusBar1[0]->text().toStdString(), "COM47 Ошибка");
  EXPECT_EQ(s.form->ProgressBar1->value(), 0);
}

TEST(FanDriveFormGui, RandomValuesPortAndMaximum) {
  // The control is 35 + r % (maximum - 35), so a maximum of 100 gives 35 to 99 and the maximum
  // itself is not reached.
  for (int r = 0; r < 1000; ++r) {
    const uint8_t v = gasverify::RandomFanControl(100, r);
    EXPECT_TRUE(v >= 35 && v <= 99) << r;
  }
  // With a maximum of 35 the span is 0 and a plain remainder would divide by zero, so 35 must come
  // back whatever r is.
  EXPECT_EQ(gasverify::RandomFanControl(35, 12345), 35);
  // 62500 / 625 = 100 turns a second, and 62500 / 3125 = 20 on the bar below.
  EXPECT_EQ(gasverify::FanSpeedText(625), "100" + std::string(1, foundation::SystemDecimalSeparator()) + "00 об/сек");
  EXPECT_EQ(gasverify::FanSpeedBar(3125), 20);
  EXPECT_FALSE(gasverify::FanSpeed(0)) << "a period of 0 tells no speed";

  FanStand s;
  ASSERT_TRUE(s.line.ok());
  // Starting at 64 covers the wrap: the three draws give 35 + 64 = 99, 35 + 0 = 35 and 35 + 1 =
  // 36. Entering the variable mode uses the second draw at once, and the fifth tick uses the
  // third.
  int next = 64;
  s.form->Drive().random = [&next] { return next++; };
  s.form->mRandomClick();
  ASSERT_TRUE(WaitFan(s.fan, *s.form, 1, false));
  EXPECT_EQ(s.fan.Controls().back(), 35 + 64 % 65);
  s.form->mVariableClick();
  ASSERT_TRUE(WaitFan(s.fan, *s.form, 2, false));
  for (int i = 0; i < 5; ++i) s.form->TimerTick();
  ASSERT_TRUE(WaitFan(s.fan, *s.form, 3, false));
  EXPECT_EQ(s.fan.Controls()[2], 35 + 66 % 65) << "variable: a new random value every 2.5 s";
  s.form->ButtonStart[0]->click();
  EXPECT_FALSE(s.form->Drive().variable) << "a preset ends the variable mode";
  // Each send empties the port's queues: the preset byte goes out before the next.
  ASSERT_TRUE(WaitFan(s.fan, *s.form, 4, false));

  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Введите номер порта 1..255", IDOK, "0");
  s.form->mComClick();
  EXPECT_EQ(s.form->Drive().port_number, kFanCom) << "port 0 changes nothing";
  // One value lies above the range and one below it; each needs two dialogs, the entry and the
  // refusal, and leaves the maximum at 100.
  for (const char* typed : {"300", "20"}) {
    dialogs.Expect("Введите максимальное управление 35..255", IDOK, typed);
    dialogs.Expect("35", IDOK);  // the refusal names the range
    s.form->mMaxCtrlClick();
    EXPECT_EQ(s.form->Drive().max_control, 100) << typed;
  }
  dialogs.Expect("Введите максимальное управление 35..255", IDOK, "255");
  s.form->mMaxCtrlClick();
  EXPECT_EQ(s.form->Drive().max_control, 255);
  s.form->mMaxClick();
  ASSERT_TRUE(WaitFan(s.fan, *s.form, 5, false));
  // The maximum button sends the maximum itself, unlike the random values, and 255 is the largest
  // that fits the single control byte.
  EXPECT_EQ(s.fan.Controls().back(), 255);
}

}  // namespace
}  // namespace gasverify_ui
