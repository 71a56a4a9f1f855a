// The gas-sensing blocks' windows on a simulated line over a
// pseudo-terminal: each opened by the line search's test action for its
// kind (the CO sensor as the controller kind with ID 210), captions,
// indicators, labels, the switches sent, and a screenshot of each.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>

#include <string>
#include <vector>

#include "block_window_fixture.h"
#include "lines/ui/co_test_form.h"
#include "lines/ui/nzt_test_form.h"
#include "lines/ui/rvk_test_form.h"
#include "sim/gas_sensor_sim.h"
#include "support/artifact_png.h"
#include "support/layout_check.h"
#include "support/window_test.h"

namespace {

using lines::Colour;

// Indicators show their state by text colour, so the check reads the label's palette and compares
// it with the screen colour the form would use, without rendering anything.
bool GasTextIs(const QLabel* label, Colour colour) {
  return label->palette().color(QPalette::WindowText) == lines::ScreenColour(colour);
}

// Shows the form and runs the pending events first, so that layout and painting are done before
// the picture is taken. The form stays shown afterwards, which later layout checks rely on.
void GasScreenshot(QDialog& form, const char* name) {
  form.show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(form, name).empty());
}

class NztWindow : public blocktest::BlockWindow {
 protected:
  // The fixture and the simulated block share one model: the test sets readings in it and reads
  // back what the window sent. The member initialiser runs before SetUp, so the model exists when
  // the block is placed.
  void SetUp() override { Place(81, 7, sim::NztBlock(81, model)); }
  std::shared_ptr<sim::NztModel> model = std::make_shared<sim::NztModel>();
};

TEST_F(NztWindow, ShowsIndicatorsAndSendsTheSwitches) {
  model->status = 0x21;
  // The byte is read as signed: 0xF6 is 246, and 246 - 256 = -10, the temperature expected below.
  model->temperature = 0xF6;
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TNztTestForm&>(dialog);
    EXPECT_EQ(NztTestForm, &form);
    EXPECT_TRUE(form.windowTitle().startsWith(QString::fromUtf8("НЗТ1 ID=20 VER=259 [")));
    EXPECT_EQ(form.Timer->interval(), 1000);
    EXPECT_FALSE(form.CheckTest->isChecked());
    EXPECT_TRUE(form.CheckPower->isChecked());
    EXPECT_EQ(form.LabelState->toolTip().toStdString(), "Текущее состояние датчика");
    form.CheckTest->setChecked(true);
    form.CheckPower->setChecked(false);
    // Changing the boxes is followed by a direct call of the timer's handler, so the switches go
    // out without waiting for the 1000 ms interval.
    form.TimerTimer();
    // Test on and power off together give 3, both low bits set; the power box is cleared at this
    // point, not checked.
    EXPECT_EQ(model->control, 3);
    EXPECT_TRUE(GasTextIs(form.Indicator[0], Colour::kRed));
    EXPECT_TRUE(GasTextIs(form.Indicator[1], Colour::kGrey));
    EXPECT_TRUE(GasTextIs(form.Indicator[5], Colour::kGrey));
    EXPECT_EQ(form.LabelTemperature->text().toStdString(), "T= -10 °C");
    EXPECT_EQ(form.LabelState->text().toStdString(), "Нет питания");
    EXPECT_TRUE(blocktest::StatusMatches(form.StatusBar, "^Обменов: 1, Ошибок: 0, Время опроса: \\d+ мс$"));
    GasScreenshot(form, "lines_nzt_test_form");
    // A long session over a slow line: the status line stays whole.
    form.ShowStatus("Обменов: 12345, Ошибок: 12345, Время опроса: 2048 мс");
    const std::vector<std::string> cut = testsupport::TextFaults(&form);
    // Reading front() is harmless when nothing is cut: the message part of a gtest check is
    // evaluated only when the check fails, and then the list has an element.
    EXPECT_TRUE(cut.empty()) << cut.front();
    return static_cast<int>(QDialog::Rejected);
  });
  EXPECT_EQ(NztTestForm, nullptr);
}

class RvkWindow : public blocktest::BlockWindow {
 protected:
  void SetUp() override { Place(82, 19, sim::RvkBlock(82, model)); }
  std::shared_ptr<sim::RvkModel> model = std::make_shared<sim::RvkModel>();
};

TEST_F(RvkWindow, ShowsTheMeasurementsAndSwitchesTheSensor) {
  // Set before the window opens, because the box and the colour of the concentration are checked
  // before the first tick.
  model->on = false;
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TRvkTestForm&>(dialog);
    EXPECT_TRUE(form.windowTitle().startsWith(QString::fromUtf8("РВК ID=24 VER=258 [")));
    EXPECT_FALSE(form.CheckSensorOn->isChecked());  // command 4 answered 0x81
    EXPECT_TRUE(GasTextIs(form.LabelConcentration, Colour::kRed));
    // With no spacing the ticks below can follow each other at once, each making its exchange.
    form.core().frame().set_spacing(0);
    form.CheckSensorOn->setChecked(true);
    // The box only records the wish; the tick carries it to the sensor. Afterwards the box must
    // agree with the model, both when switching on and when switching off.
    form.TimerTimer();
    EXPECT_TRUE(model->on);
    EXPECT_EQ(form.LabelConcentration->text().toStdString(), " %НКПР=12.5");
    EXPECT_EQ(form.LabelChannel[0]->text().toStdString(), "2.50");
    EXPECT_EQ(form.LabelChannel[3]->text().toStdString(), "5.00");
    EXPECT_EQ(form.LabelTemperature->text().toStdString(), "T= -5 °C");
    EXPECT_TRUE(form.CheckSensorOn->isChecked());
    form.CheckSensorOn->setChecked(false);
    form.TimerTimer();
    EXPECT_FALSE(model->on);
    EXPECT_FALSE(form.CheckSensorOn->isChecked());
    GasScreenshot(form, "lines_rvk_test_form");
    // The widest readings the block can send: every caption and value
    // still stands whole.
    model->tenths = -32768;
    // The largest 16-bit code in each of the four channels, to give the longest channel texts.
    model->codes = {65535, 65535, 65535, 65535};
    // As a signed byte 0x80 is -128, the lowest temperature and the longest text for it.
    model->temperature = 0x80;
    form.TimerTimer();
    EXPECT_EQ(form.LabelChannel[1]->text().toStdString(), "32030.8");
    GasScreenshot(form, "lines_rvk_test_form_widest");
    return static_cast<int>(QDialog::Rejected);
  });
  EXPECT_EQ(RvkTestForm, nullptr);
}

class CoWindow : public blocktest::BlockWindow {
 protected:
  // The CO sensor is placed under the controller kind, 35; its ID 210 is what leads the search to
  // this window.
  void SetUp() override { Place(83, 35, sim::CoBlock(83, model)); }
  std::shared_ptr<sim::CoModel> model = std::make_shared<sim::CoModel>();
};

TEST_F(CoWindow, ShowsChannelsLinkAndThreshold) {
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TCoTestForm&>(dialog);
    EXPECT_TRUE(form.windowTitle().startsWith(QString::fromUtf8("DCO id=210 ver=257 [")));
    EXPECT_TRUE(form.windowFlags() & Qt::Window);
    EXPECT_EQ(form.TrackThreshold->value(), 30);
    EXPECT_EQ(form.LabelThreshold->text().toStdString(), "0.59 В  (0)");
    form.TrackThreshold->setValue(60);
    // One slider step is about 0.0196 V, so 30 steps show 0.59 and 60 show 1.18. The number in
    // brackets is 30 below the position here: 0 at 30, 30 at 60.
    EXPECT_EQ(form.LabelThreshold->text().toStdString(), "1.18 В  (30)");
    EXPECT_FALSE(form.BtnSaveEeprom->isEnabled());
    form.core().frame().set_spacing(0);
    {
      // The set is shared with the simulated block, so it is changed under the block's mutex. The
      // inner scope releases the lock before the tick that makes the block answer.
      std::lock_guard<std::mutex> lock(block->mutex);
      // Command 10 with data 4 gets no answer, which leaves just the channel with index 4 without
      // a reading.
      block->unanswered_by_data.insert({10, 4});
    }
    form.TimerTimer();
    // Code 0x400 is 1024 and shows as 5000.0 mV, about 4.88 mV per unit; the tooltip keeps the raw
    // code.
    EXPECT_EQ(form.LabelChannel[0]->text().toStdString(), "5000.0 mV");
    EXPECT_EQ(form.LabelChannel[0]->toolTip().toStdString(), "0x 400 ");
    // A channel without an answer shows XX while the others keep their values, and the status line
    // below still counts no error.
    EXPECT_EQ(form.LabelChannel[4]->text().toStdString(), "XX");
    const Colour lamp = lines::PaintedColour(form.LabelLink);
    // Lime and blue both stand for a working link, so the test accepts either and does not depend
    // on which one this tick paints.
    EXPECT_TRUE(lamp == Colour::kLime || lamp == Colour::kBlue);
    EXPECT_EQ(form.LabelLink->toolTip().toStdString(), "Связь с ФНВ");
    EXPECT_TRUE(blocktest::StatusMatches(form.StatusBar, "^Обменов: 1, Ошибок: 0, Время опроса: \\d+ мс$"));
    GasScreenshot(form, "lines_co_test_form");
    // Now the whole block is silent, not one channel: the lamp must turn red and its tooltip name
    // the lost link.
    block->SetFault(sim::BlockState::Fault::kSilent);
    form.TimerTimer();
    EXPECT_TRUE(lines::PaintedColour(form.LabelLink) == Colour::kRed);
    EXPECT_EQ(form.LabelLink->toolTip().toStdString(), "Нет связи с ФНВ по RS232");
    // Answers are restored before the callback returns, so any exchange made while closing does
    // not wait on a silent block.
    block->SetFault(sim::BlockState::Fault::kNone);
    return static_cast<int>(QDialog::Rejected);
  });
  EXPECT_EQ(CoTestForm, nullptr);
}

}  // namespace
