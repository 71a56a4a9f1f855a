// The voice gateway's setup window against the gateway simulator on a
// loopback TCP port: opening with the version and settings, the state poll,
// slider moves, the manual direction with Space and a gateway that is not
// there or too old.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>

#include <memory>
#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "intercom/ui/setup_ruf47gw_form.h"
#include "sim/gateway_sim.h"
#include "support/data_folder.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace setup_ruf47gw_form_gui_test {

// Runs the setup window against a simulated gateway and judges it from both ends: by the texts and
// slider values it shows, and by the command lines the simulator has logged. The window connects
// and reads its first values while it is being built, so version, replies and greeting are set on
// the simulator beforehand. Each test runs with the global ParamsIni pointing at an ini file in a
// temporary folder, and TearDown puts the old pointer back before ini_ is destroyed.
class GatewayWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    saved_ini_ = ParamsIni;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ParamsIni = ini_.get();
  }
  void TearDown() override { ParamsIni = saved_ini_; }

  testsupport::ScopedDataFolder saved_folders_;
  testsupport::TempDir dir_;
  TFastIniFile* saved_ini_ = nullptr;
  std::unique_ptr<TFastIniFile> ini_;
};

TEST_F(GatewayWindowTest, OpensPollsTunesAndSwitchesByHand) {
  sim::GatewaySim gateway;
  gateway.SetFault(sim::GatewaySim::Fault::kThreeSegments);
  gateway.SetVersion("1.3.2");
  gateway.SetGetAd(0, 32767);
  TSetupRuf47GwForm form(nullptr, 2, "127.0.0.1", gateway.Port());
  form.show();
  EXPECT_EQ(form.windowTitle().toStdString(), "Настройка голосового шлюза 127.0.0.1:4000 луч 2");
  EXPECT_EQ(form.VersionLabel->text().toStdString(), "Версия шлюза: 1.3.2");
  EXPECT_EQ(form.InfoLabel->text().toStdString(), "Включен автоматический режим управления направлением разговора.");
  EXPECT_EQ(form.ThresholdTB->value(), 50);
  EXPECT_EQ(form.SilenceDeadbandLabel->text().toStdString(), "500");
  EXPECT_EQ(form.StateLabel->text().toStdString(), "ожидание вызова");
  // The reading 32767 comes out as 127, which is 32767 / 256 with the fraction dropped.
  EXPECT_EQ(form.LevelGauge->value(), 127);
  // Opening sent no settings.
  for (const std::string& c : gateway.Commands()) EXPECT_NE(c.rfind("SETSDP", 0), 0u) << c;
  form.ThresholdTB->setValue(120);
  // Moving one slider sends all three settings: the first goes from 50 to 120, while 100 and 500
  // go out again unchanged.
  EXPECT_EQ(gateway.Commands().back(), "SETSDP 120 100 500");
  form.DefaultButtonClick();
  EXPECT_EQ(gateway.Commands().back(), "SETSDP 100 20 300");
  form.activateWindow();
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
  // The filter is called directly, so the result does not depend on keyboard focus. The 2 in
  // SETATX and SETARX is the line number given to the constructor.
  form.eventFilter(&form, &down);
  EXPECT_EQ(gateway.Commands().back(), "SETATX 2");
  EXPECT_EQ(form.InfoLabel->text().toStdString(), "Говорите...");
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
  form.eventFilter(&form, &up);
  EXPECT_EQ(gateway.Commands().back(), "SETARX 2");
  EXPECT_EQ(form.InfoLabel->text().toStdString(), "Слушайте...");
  // The poll is run by hand instead of waiting for the timer. The release of Space left the line
  // receiving, and the state text has to follow.
  form.TimerTimer();
  EXPECT_EQ(form.StateLabel->text().toStdString(), "прием звука");
  EXPECT_FALSE(testsupport::Screenshot(form, "intercom_voice_gateway_window").empty());
  form.close();
}

TEST_F(GatewayWindowTest, AnOldGatewayAndAMissingOne) {
  sim::GatewaySim old_gateway;
  old_gateway.SetVersion("too few", 502);
  old_gateway.SetGetAd(501, 0);
  {
    TSetupRuf47GwForm form(nullptr, 1, "127.0.0.1", old_gateway.Port());
    EXPECT_EQ(form.VersionLabel->text().toStdString(), "Версия шлюза: <?>");
    EXPECT_EQ(form.StateLabel->text().toStdString(), "Команда GETAD не поддерживается! Ваше ПО шлюза устарело.");
    // A second poll meets the same refusal and must leave the message in place.
    form.TimerTimer();
    EXPECT_EQ(form.StateLabel->text().toStdString(), "Команда GETAD не поддерживается! Ваше ПО шлюза устарело.");
  }
  sim::GatewaySim stranger;
  stranger.SetGreeting("500 who are you");
  testsupport::ScriptedDialogs boxes;
  // The box has to be scripted before the window exists, because the failed connection is reported
  // from the constructor.
  boxes.Expect("Не могу подключиться к шлюзу IP телефонии: TCP: ", IDOK);
  TSetupRuf47GwForm form(nullptr, 3, "127.0.0.1", stranger.Port());
  EXPECT_EQ(form.windowTitle().toStdString(), "Шлюз ruf05gateway по адресу 127.0.0.1:4000 луч 3 не найден !");
  EXPECT_EQ(form.InfoLabel->text().toStdString(), "Управление разговором недоступно");
  // Without a gateway the sliders only change their labels.
  const size_t sent = stranger.Commands().size();
  form.SilenceDeadbandTB->setValue(700);
  EXPECT_EQ(form.SilenceDeadbandLabel->text().toStdString(), "700");
  // Counts are compared because connecting may already have logged something.
  EXPECT_EQ(stranger.Commands().size(), sent);
}

}  // namespace setup_ruf47gw_form_gui_test
