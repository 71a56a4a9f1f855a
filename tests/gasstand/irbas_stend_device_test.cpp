// The calibration stand window against the simulated KAPRIUM controller on
// a pseudo-terminal: the link text in the third status panel and the two
// indicators, a silent controller's text, the output word the window sets,
// and the stand's START and STOP keys running the ramp's start and stop.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>

#include <functional>
#include <memory>

#include "foundation/fast_ini_file.h"
#include "foundation/list_text.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "gasstand/kaprium_frames.h"
#include "gasstand/ui/irbas_stend.h"
#include "sim/kaprium_stand_sim.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "support/event_pump.h"

namespace {

constexpr int kWindowStandCom = 148;

class StandWindowOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    ASSERT_TRUE(pty_.ok());
    pty_.MapAsCom(kWindowStandCom);
    pty_.StartResponder([this](const std::vector<uint8_t>& chunk) { return stand_.Take(chunk); });
    saved_ini_ = ParamsIni;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ini_->WriteInteger("IrbasStend", "ComPort", kWindowStandCom);
    ini_->WriteInteger("IrbasStend", "EnableKapriumButtons", 1);
    ini_->WriteInteger("IrbasStend", "ClearComensationOnStart", 0);
    // Both ramp thermometers: code 1000 is 0 °C, code 3000 is 100 °C.
    for (const char* section : {"Temp1Data", "Temp2Data"}) {
      ini_->WriteInteger(section, "Adc0", 1000);
      ini_->WriteString(section, "Val0", "0");
      ini_->WriteInteger(section, "Adc1", 3000);
      ini_->WriteString(section, "Val1", "100");
    }
    ParamsIni = ini_.get();
    ShiftState = 0;
    window_ = std::make_unique<gasstand_ui::TIrbasStend>(nullptr);
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    window_->show();
  }
  void TearDown() override {
    window_.reset();
    pty_.StopPeer();
    ParamsIni = saved_ini_;
  }
  std::string LinkPanel() const { return window_->StatusPanels[2]->text().toStdString(); }

  testsupport::PtyPair pty_;
  sim::KapriumStand stand_;
  testsupport::TempDir dir_;
  std::unique_ptr<TFastIniFile> ini_;
  TFastIniFile* saved_ini_ = nullptr;
  std::unique_ptr<gasstand_ui::TIrbasStend> window_;
};

TEST_F(StandWindowOnPty, LinkTextAndIndicators) {
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return LinkPanel() == gasstand::LinkStateText(gasstand::kLinkOk); })) << LinkPanel();
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return window_->ShapeKaprium->styleSheet().contains("lime"); }));
  EXPECT_TRUE(window_->ShapeCom->styleSheet().contains("lime"));
  EXPECT_EQ(window_->ShapeKaprium->toolTip().toStdString(), "KAPRIUM подключен...");
  EXPECT_EQ(window_->ShapeCom->toolTip().toStdString(), "COM открыт...");
  // The rest word, both ramps stopped, is what the controller hears.
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] {
    const std::vector<uint16_t> words = stand_.WordsHeard();
    return !words.empty() && words.back() == 5184;
  }));
  testsupport::Screenshot(*window_, "gasstand_irbas_stend_linked");
  stand_.SetFault(sim::KapriumStand::Fault::kSilent);
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return LinkPanel() == gasstand::LinkStateText(gasstand::kLinkNoAnswer); })) << LinkPanel();
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return window_->ShapeKaprium->styleSheet().contains("red"); }));
  EXPECT_EQ(window_->ShapeKaprium->toolTip().toStdString(), "KAPRIUM недоступен...");
}

TEST_F(StandWindowOnPty, RampTemperaturesShowTheirRangeAndTheLink) {
  // 20 °C on ramp 1 is in range (black), 0 °C on ramp 2 is not (red).
  stand_.SetCodes(1400, 1000, 0);
  const std::string twenty = FormatFloat1(20.0f) + " °C";
  const std::string zero = FormatFloat1(0.0f) + " °C";
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] {
    return window_->LabelTemp1->text().toStdString() == twenty && window_->LabelTemp2->text().toStdString() == zero;
  })) << window_->LabelTemp1->text().toStdString() << " / " << window_->LabelTemp2->text().toStdString();
  EXPECT_TRUE(window_->LabelTemp1->styleSheet().contains("#000000")) << window_->LabelTemp1->styleSheet().toStdString();
  EXPECT_TRUE(window_->LabelTemp2->styleSheet().contains("#ff0000")) << window_->LabelTemp2->styleSheet().toStdString();
  // 26 °C is out of range as well.
  stand_.SetCodes(1520, 1400, 0);
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return window_->LabelTemp1->styleSheet().contains("#ff0000"); }));
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return window_->LabelTemp2->styleSheet().contains("#000000"); }));
  // Without the controller both labels are yellow at 20 °C.
  stand_.SetFault(sim::KapriumStand::Fault::kSilent);
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] {
    return window_->LabelTemp2->styleSheet().contains("#ffff00") && window_->LabelTemp2->text().toStdString() == twenty;
  })) << window_->LabelTemp2->text().toStdString();
  EXPECT_TRUE(window_->LabelTemp1->styleSheet().contains("#ffff00"));
}

TEST_F(StandWindowOnPty, StandKeysStartAndStopTheRamp) {
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return LinkPanel() == gasstand::LinkStateText(gasstand::kLinkOk); }));
  // STOP while nothing runs only shows the key, for a few sequence ticks.
  stand_.HoldButtons(gasstand::kButtonStop, 300);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window_->StatusPanels[1]->text().toStdString() == "Кнопка СТОП"; }));
  EXPECT_EQ(window_->Run().state, 0);
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return window_->StatusPanels[1]->text().isEmpty(); }));
  // START2 with place 1 of ramp 2 empty starts nothing but shows the key.
  stand_.HoldButtons(gasstand::kButtonStart2, 600);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window_->StatusPanels[1]->text().toStdString() == "Кнопка СТАРТ2"; }));
  EXPECT_EQ(window_->Run().state, 0);
  ASSERT_TRUE(window_->Places().AssignPlace(1, 0x0A0005, 0));
  stand_.HoldButtons(gasstand::kButtonStart1, 600);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window_->Run().state != 0; }));  // the sequence runs on at once
  EXPECT_TRUE(window_->Run().ramp1);
  EXPECT_EQ(window_->Places().Run(0).Serial, 0x0A0005u);
  window_->Link().SetOutputWord(0x1391);
  stand_.HoldButtons(gasstand::kButtonStop, 600);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window_->Run().state == 0; }));
  EXPECT_EQ(window_->Link().OutputWord(), 5184);
  EXPECT_TRUE(window_->ButtonStartRampa1->isEnabled());
}

}  // namespace
