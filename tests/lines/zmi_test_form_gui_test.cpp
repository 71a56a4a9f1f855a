// The ЗМИ panel block's window on a simulated line over a pseudo-terminal:
// opened by the line search's test action, caption, button marks,
// temperature, lamp clicks written at the next poll and shown blinking by
// the display timer, the buzzer button, and a screenshot.

#include "lines/ui/zmi_test_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include "block_window_fixture.h"
#include "support/artifact_png.h"
#include "support/window_test.h"

namespace {

// Drives the panel window through its own widgets while a simulated block at address 62 answers.
// Mouse presses and buzzer clicks change the wanted modes, TimerTimer carries them to the block in
// one poll, and DisplayTimerTimer then repaints the lamps. The test calls both handlers itself, so
// it need not wait for the 500 ms and 50 ms timers.
constexpr uint8_t kZmi = 62;

class ZmiWindow : public blocktest::BlockWindow {
 protected:
  void SetUp() override { Place(kZmi, 11, sim::ZmiBlock(kZmi)); }
};

// sendEvent delivers synchronously and does not take ownership, so the event can live on the
// stack. No release follows: the lamp has to react to the press alone.
void Press(QLabel* lamp) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), lamp->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(lamp, &press);
}

TEST_F(ZmiWindow, ShowsThePanelAndStepsALamp) {
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TZMITestForm&>(dialog);
    EXPECT_EQ(ZMITestForm, &form);
    EXPECT_TRUE(form.windowTitle().startsWith(QString::fromUtf8("ЗМИ ID=60 VER=258 [")));
    EXPECT_EQ(form.Timer->interval(), 500);
    EXPECT_EQ(form.DisplayTimer->interval(), 50);
    EXPECT_TRUE(form.DisplayTimer->isActive());
    EXPECT_EQ(form.Lamp[2]->toolTip().toStdString(), "Лампочка №3");
    // The tag is the lamp's bit, not its number: index 2 gives 1 << 2 = 4.
    EXPECT_EQ(form.Lamp[2]->property("Tag").toInt(), 4);
    form.TimerTimer();
    EXPECT_EQ(form.LabelTemperature->text().toStdString(), "T= -10 °C");
    EXPECT_TRUE(lines::PaintedColour(form.Button[0]) == lines::Colour::kLime);
    EXPECT_TRUE(lines::PaintedColour(form.Button[1]) == lines::Colour::kScrollBar);
    EXPECT_TRUE(lines::PaintedColour(form.Button[6]) == lines::Colour::kLime);

    Press(form.Lamp[2]);
    // From off, one press gives blinking and the second steady light, so the poll must leave 4 in
    // cell 201 and 0 in cell 202.
    Press(form.Lamp[2]);  // lamp 3 on only
    form.TimerTimer();
    EXPECT_EQ(block->Memory(201), 4);
    EXPECT_EQ(block->Memory(202), 0);
    // A steady lamp is red at every display step, so one step is enough to check its colour.
    form.DisplayTimerTimer();
    EXPECT_TRUE(lines::PaintedColour(form.Lamp[2]) == lines::Colour::kRed);
    EXPECT_TRUE(lines::PaintedColour(form.Lamp[1]) == lines::Colour::kScrollBar);

    form.BtnBuzzer->click();
    // Two clicks pass over the rare beep and stop at the continuous sound.
    form.BtnBuzzer->click();
    form.TimerTimer();
    EXPECT_EQ(form.LabelBuzzer->text().toStdString(), "Включен");
    EXPECT_TRUE(blocktest::StatusMatches(form.StatusBar, "^Обменов: \\d+, Ошибок: 0, Время опроса: \\d+ мс$"));
    form.show();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(form, "lines_zmi_test_form").empty());
    return static_cast<int>(QDialog::Rejected);
  });
  EXPECT_EQ(ZMITestForm, nullptr);
}

}  // namespace
