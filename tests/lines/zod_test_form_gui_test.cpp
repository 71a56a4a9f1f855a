// The emergency-call block windows on a simulated line over a
// pseudo-terminal: the ЗОД window opened by the line search for its kind,
// its picks sent at the next poll, the door-control mode, the microphone
// test and the controller's current; the ЗОД-В window opened by the line
// search for the ФНВ-М kind with version 6 and by the instrument registry
// at line address 1, with its lamps, uptime, volume and status panels; a
// screenshot of each.

#include "lines/ui/zod_test_form.h"
#include "lines/ui/zodv_setup_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include <memory>

#include "block_window_fixture.h"
#include "instruments/device_factory.h"
#include "instruments/device_windows.h"
#include "lines/device_zodv.h"
#include "lines/ui/register_line_blocks.h"
#include "sim/zod_blocks_sim.h"
#include "support/artifact_png.h"
#include "support/window_test.h"
#include "support/scripted_dialogs.h"

namespace {

// Opens both emergency-call windows as a user would and works their buttons, sliders and poll
// handlers against simulated blocks. The checks compare what the widgets show with what reached
// the block's memory, the model or the line transcript. The ЗОД-В checks common to the search and
// the registry are shared in one function, and the last test covers a connection that fails before
// a window can open. Modal windows are handled by callbacks that return Rejected, so nothing waits
// for a person.
constexpr uint8_t kZod = 41;
constexpr uint8_t kZodv = 37;

class ZodWindow : public blocktest::BlockWindow {
 protected:
  void SetUp() override {
    model = std::make_shared<sim::ZodModel>();
    Place(kZod, 38, sim::ZodBlock(kZod, model));
    // 0xFFF0 is 16 counts below full range: 16 * 5000 / 65536 is 1.2, shown as "1 mA" in yellow.
    site.line.SetDevice(0, sim::BlockDevice(sim::ControllerPower(200, 0xFFF0)));
  }
  std::shared_ptr<sim::ZodModel> model;
};

TEST_F(ZodWindow, OpensFromTheSearchAndSendsPicksAtThePoll) {
  {
    std::lock_guard<std::mutex> lock(block->mutex);
    // This is bit 4, while the core's test uses bit 6 (0x40); either one turns the call lamp red.
    model->state = 0x10;  // the call button
  }
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TZodTestForm&>(dialog);
    EXPECT_EQ(ZodTestForm, &form);
    EXPECT_TRUE(form.windowTitle().startsWith(QString::fromUtf8("ЗОД ADR=41 ID=118 VER=259 [")));
    EXPECT_EQ(form.Timer->interval(), 600);
    EXPECT_TRUE(form.GroupBoxExtra->isVisibleTo(&form));
    EXPECT_TRUE(form.RadioGroupSensitivity->isEnabled());
    EXPECT_TRUE(form.Sensitivity->button(1)->isChecked());
    EXPECT_TRUE(form.Video->button(2)->isChecked());
    EXPECT_EQ(form.LabelU->toolTip().toStdString(), "Напряжение в линии РУФ-47");

    form.Mode->button(2)->click();  // "Управление дверью"
    // The click alone must not reach the block; the cell changes at the poll below.
    EXPECT_EQ(block->Memory(16), 0xFF);
    form.TimerTimer();
    EXPECT_EQ(block->Memory(16), 1);
    EXPECT_EQ(form.LabelU->text().toStdString(), "U= 16.4 В");
    EXPECT_EQ(form.LabelFnvI->text().toStdString(), "1 mA");
    EXPECT_TRUE(lines::PaintedColour(form.LabelFnvI) == lines::Colour::kYellow);
    EXPECT_TRUE(lines::PaintedColour(form.Lamp[lines::ZodTest::kCall]) == lines::Colour::kRed);
    EXPECT_EQ(form.ProgressBarQuality->value(), 100);
    // The pattern is anchored at both ends and leaves just the duration open. One exchange after
    // one TimerTimer call shows that opening is not counted.
    EXPECT_TRUE(blocktest::StatusMatches(form.StatusBar,
                                         "^Обменов: 1, Ошибок: 0, Время опроса: \\d+ мс Качество=100$"));

    form.Volume->button(3)->click();
    form.TimerTimer();
    EXPECT_EQ(block->Memory(9), 3);
    // The button is checked again after the poll because the read-back could have moved the
    // selection.
    EXPECT_TRUE(form.Volume->button(3)->isChecked());

    // Removes the microphone test's pauses, which would otherwise hold up the click handler.
    form.core().wait = [](int) {};
    form.BtnTest->click();
    EXPECT_EQ(form.LabelSignal->text().toStdString(), "60");
    EXPECT_EQ(form.ProgressBarNoise->value(), 20);
    form.show();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(form, "lines_zod_test_form").empty());
    return static_cast<int>(QDialog::Rejected);
  });
  // The global pointer must be cleared once the window is gone, or later code could use a dead
  // form.
  EXPECT_EQ(ZodTestForm, nullptr);
}

class ZodvWindow : public blocktest::BlockWindow {
 protected:
  void SetUp() override {
    model = std::make_shared<sim::ZodvModel>();
    Place(kZodv, 33, sim::ZodvBlock(kZodv, model));
    // The same block also answers at address 1, so both ways of opening the window reach one
    // shared model.
    site.line.SetDevice(1, sim::BlockDevice(block));
  }
  // Leaves the volume at 63, which the search test relies on afterwards.
  static void Check(TZodvSetupForm& form, const char* artifact) {
    EXPECT_EQ(form.windowTitle().toStdString(), "ЗОД-В ID=7 VER=6.1");
    EXPECT_EQ(form.Timer->interval(), 350);
    EXPECT_EQ(form.EditVolume->value(), 32);
    EXPECT_EQ(form.TrackBarVolume->value(), 32);
    // The percentage is of 63, the top of the scale, with the fraction dropped: 32 * 100 / 63 =
    // 50.8 shows as 50.
    EXPECT_EQ(form.LabelPercent->text().toStdString(), "50 %");
    form.core().spacing_ms = 0;
    form.TimerTimer();
    EXPECT_EQ(form.LabelUptime->text().toStdString(), "258д 3ч 45м 6c");
    EXPECT_EQ(form.LabelTemperature->text().toStdString(), "+23");
    EXPECT_EQ(form.PanelText(0).rfind("Обменов: 1, Ошибок: 0, Время опроса: ", 0), 0u) << form.PanelText(0);
    form.EditVolume->setValue(63);
    // The label and the slider follow the number field directly, with no TimerTimer call in
    // between.
    EXPECT_EQ(form.LabelPercent->text().toStdString(), "100 %");
    EXPECT_EQ(form.TrackBarVolume->value(), 63);
    form.show();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(form, artifact).empty());
  }
  std::shared_ptr<sim::ZodvModel> model;
};

TEST_F(ZodvWindow, OpensFromTheSearchForTheVideoBlock) {
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TZodvSetupForm&>(dialog);
    EXPECT_EQ(ZodvSetupForm, &form);
    Check(form, "lines_zodv_setup_form");
    EXPECT_EQ(model->volume, 63);
    // Clears the exchanges made by opening and polling, so the transcript holds those of the two
    // clicks below and nothing else.
    site.line.ClearTranscript();
    form.BtnPowerOn->click();
    EXPECT_EQ(model->outputs, 0x01);
    form.BtnPhrase->click();
    // The output byte is read just before its write.
    const auto transcript = site.line.Transcript();
    EXPECT_EQ(transcript.size(), 3u);
    // EXPECT_EQ does not stop the test, so this guard keeps the indexing in range. ASSERT_EQ
    // cannot be used here because it returns void from a callback that returns int.
    if (transcript.size() == 3) {
      EXPECT_EQ(transcript[0].address, kZodv);
      EXPECT_EQ(transcript[0].command, 2);
      EXPECT_EQ(transcript[1].address, kZodv);
      EXPECT_EQ(transcript[1].command, 7);
      // The phrase goes to address 1 although this window was opened for the block at 37; the
      // output commands go to 37.
      EXPECT_EQ(transcript[2].address, 1);
      EXPECT_EQ(transcript[2].command, 57);
    }
    return static_cast<int>(QDialog::Rejected);
  });
  EXPECT_EQ(ZodvSetupForm, nullptr);
}

TEST_F(ZodvWindow, RegisteredInstrumentOpensAtLineAddressOne) {
  // With address 37 gone, the window can work only through address 1; the transcript check at the
  // end confirms that nothing else was addressed.
  site.line.RemoveDevice(kZodv);
  int shown = 0;
  const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
    ++shown;
    Check(dynamic_cast<TZodvSetupForm&>(dialog), "lines_zodv_setup_form_instrument");
    return static_cast<int>(QDialog::Rejected);
  });
  lines::ShowZodvInstrumentWindow(nullptr);
  // The callback captures locals of this test by reference, so it must not stay installed after
  // they are gone.
  foundation::SetModalRunner(previous);
  // Without this count the test would pass even if no window opened and Check did not run.
  EXPECT_EQ(shown, 1);
  for (const auto& r : site.line.Transcript()) EXPECT_EQ(r.address, 1);
}

TEST(ZodvInstrumentWindow, AConnectionThatCannotBeMadeShowsItsErrorAndNoWindow) {
  // This test has no window fixture, so it must make sure itself that a Qt application exists
  // before a dialog appears.
  testsupport::EnsureApp();
  lines::RegisterZodvDeviceClass();
  int opened = 0;
  instruments::SetDeviceWindowOpener(lines::kZodvInstrumentType, [&](rs_device&, int32_t) { ++opened; });
  std::unique_ptr<rs_device> d(CreateDevice(lines::kZodvInstrumentType));
  d->set_conn("none");
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("", IDOK);
  d->configure();
  EXPECT_EQ(opened, 0);
  // An assertion that stops the test is needed here, because the next line reads the first
  // element.
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_FALSE(dialogs.Shown()[0].text.empty());
  // The opener holds a reference to the local counter, so it is removed before the counter goes
  // out of scope.
  instruments::SetDeviceWindowOpener(lines::kZodvInstrumentType, nullptr);
}

}  // namespace
