// The ТУО actuator block's window on a simulated line over a
// pseudo-terminal: opened by the line search's test action for both kinds
// of the block, the caption, relay buttons and accounting data, a poll
// cycle's texts, "Реле 3", Shift+Ctrl+S and the two writes, and a
// screenshot.

#include "lines/ui/tuo_test_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <string>

#include "block_window_fixture.h"
#include "devkit/eser_num.h"
#include "lines/ui/frame_tuo_input.h"
#include "support/artifact_png.h"
#include "support/window_test.h"
#include "support/key_chord.h"
#include "support/scripted_dialogs.h"
#include "support/event_pump.h"

namespace {

constexpr uint8_t kTuo = 23;

std::string TuoLabelText(const QLabel* label) { return label->text().toStdString(); }

class TuoWindow : public blocktest::BlockWindow, public ::testing::WithParamInterface<uint8_t> {
 protected:
  void SetUp() override {
    auto tuo = sim::TuoBlock(kTuo);
    for (int i = 32; i < 36; ++i) tuo->memory[i] = 0xFF;  // no serial number yet
    Place(kTuo, GetParam(), tuo);
  }
};

TEST_P(TuoWindow, ShowsTheBlockSwitchesRelaysAndWritesNumbers) {
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TTuoTestForm&>(dialog);
    EXPECT_EQ(TuoTestForm, &form);
    EXPECT_TRUE(form.windowTitle().startsWith(QString::fromUtf8("ТУО ID=46 VER=112 [")));
    EXPECT_EQ(form.Timer->interval(), 500);
    EXPECT_EQ(TuoLabelText(form.LSerNum), "Не задан");
    EXPECT_EQ(TuoLabelText(form.LabelESerNum), " C8-1E140A0E037D-35");
    EXPECT_EQ(form.Relay[0]->property("Tag").toInt(), 1);  // relay byte 0xFE: relay 1 on
    EXPECT_EQ(form.Relay[1]->property("Tag").toInt(), 0);
    EXPECT_EQ(form.Relay[2]->text().toStdString(), "Реле 3");
    EXPECT_FALSE(form.SpeedButtonWrSn->isVisibleTo(&form));
    EXPECT_FALSE(form.SpeedButtonESerNum->isVisibleTo(&form));
    EXPECT_EQ(form.FrameTuoInput[0]->LabelValue->toolTip().toStdString(), "Длительность нуля фазного сигнала");

    // The kind's cycles are 100 ms apart for all its windows: the first
    // tick may come too soon after the previous window's last cycle.
    QElapsedTimer waited;
    waited.start();
    const uint32_t exchanges = form.core().exchanges();
    while (form.core().exchanges() == exchanges && waited.elapsed() < testsupport::kHungTestMs) form.TimerTimer();
    EXPECT_EQ(TuoLabelText(form.L_UL), "ULINE= 25 В");
    EXPECT_EQ(TuoLabelText(form.L_UI), "Uсети= 220 В");
    EXPECT_EQ(TuoLabelText(form.FrameTuoInput[0]->LabelU), "0.16 B");
    EXPECT_EQ(lines::PictureName(form.FrameTuoInput[0]->Image), "Img_LED_on");
    EXPECT_EQ(lines::PictureName(form.FrameTuoInput[1]->Image), "Img_LED_off");
    EXPECT_FALSE(form.GroupBoxTemperature->isVisibleTo(&form));
    EXPECT_EQ(form.CGauge1->value(), 100);
    EXPECT_TRUE(blocktest::StatusMatches(form.StatusBar, "^Обменов: \\d+, Ошибок: 0, Время опроса: \\d+ мс$"));

    block->ClearTaken();
    form.Relay[2]->click();
    // The relays read just before the mask goes out.
    EXPECT_EQ(block->Taken(), (std::vector<std::pair<uint8_t, uint8_t>>{{2, 0}, {3, 0xFA}}));
    EXPECT_EQ(form.Relay[2]->property("Tag").toInt(), 1);

    testsupport::PressKeys(form, Qt::Key_S, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_TRUE(form.SpeedButtonWrSn->isVisibleTo(&form));
    EXPECT_TRUE(form.SpeedButtonESerNum->isVisibleTo(&form));
    {
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("Введите номер", IDOK, "00-0000");
      dialogs.Expect("Ошибка в серийном номере...", IDOK);
      form.SpeedButtonWrSn->click();
      dialogs.Expect("Введите номер", IDOK, "09-0016");
      form.SpeedButtonWrSn->click();
    }
    EXPECT_EQ(TuoLabelText(form.LSerNum), "09-0016");
    EXPECT_EQ(block->Memory(35), 231);
    form.SpeedButtonESerNum->click();
    uint8_t eser[8];
    for (int i = 0; i < 8; ++i) eser[i] = block->Memory(static_cast<uint8_t>(24 + i));
    EXPECT_TRUE(IsValidESerNum(eser));
    EXPECT_EQ(TuoLabelText(form.LabelESerNum), " " + devkit::ESerNumHexText(eser, true));

    form.resize(760, 480);
    form.show();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(form, "lines_tuo_test_form").empty());
    return static_cast<int>(QDialog::Rejected);
  });
  EXPECT_EQ(TuoTestForm, nullptr);
}

// ТУО and ТУО-Н open the same window.
INSTANTIATE_TEST_SUITE_P(Kinds, TuoWindow, ::testing::Values(uint8_t{4}, uint8_t{5}));

}  // namespace
