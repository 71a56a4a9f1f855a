// The panel line test window on an МЗР with the УВЛ panel over a
// pseudo-terminal: opened by the line search's test action, the link test's
// counters, status and bars, the switch to the status lamps and back, and a
// screenshot.

#include "lines/ui/uvl_test_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>

#include "block_window_fixture.h"
#include "support/artifact_png.h"
#include "support/window_test.h"

namespace {

// Runs the panel line test window through one session in the dialog that the line search opens.
// The callback calls the timer's handler directly and reads the labels, bars and lamps after each
// step, while the simulated panel is unplugged and plugged in again. The session goes from the
// link test to the status lamps and back, and the global form pointer must be null once the dialog
// is gone.
constexpr uint8_t kMzr = 83;

class UvlWindow : public blocktest::BlockWindow {
 protected:
  void SetUp() override { Place(kMzr, 6, sim::MzrPanelBlock(kMzr, panel)); }
  std::shared_ptr<sim::UvlLoopPanel> panel = std::make_shared<sim::UvlLoopPanel>();
};

TEST_F(UvlWindow, TestsTheLoopAndShowsThePanelsState) {
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TUvlTestForm&>(dialog);
    EXPECT_EQ(UvlTestForm, &form);
    EXPECT_EQ(form.windowTitle().toStdString(), "Пульт через МЗР, адрес=83");
    EXPECT_TRUE(form.LabelIdentity->text().startsWith(QString::fromUtf8("ID=55 VER=257 [")));
    EXPECT_EQ(form.Timer->interval(), 200);
    EXPECT_TRUE(form.RadioLink->isChecked());
    // Four ticks go once through the test bytes, so the byte sent last is 0x00 and LabelSend shows
    // 0.
    for (int i = 0; i < 4; ++i) form.TimerTimer();
    EXPECT_EQ(form.LabelStatus->text().toStdString(), "Обмен с Пультом УВЛ хороший");
    EXPECT_EQ(form.LabelRequests->text().toStdString(), "4");
    EXPECT_EQ(form.LabelSend->text().toStdString(), "0");
    EXPECT_EQ(form.Bar[3]->value(), 100);
    EXPECT_TRUE(blocktest::StatusMatches(form.StatusBar, "^Обменов: 4, Ошибок: 0, Время опроса: \\d+ мс$"));
    {
      // The block's side uses the same panel object, hence its mutex; the braces release it before
      // the tick that needs an answer.
      std::lock_guard<std::mutex> lock(block->mutex);
      panel->plugged = false;
    }
    form.TimerTimer();
    EXPECT_EQ(form.LabelStatus->text().toStdString(), "МЗР отвечает, а Пульт УВЛ не отвечает !");
    EXPECT_EQ(form.LabelNoAnswers->text().toStdString(), "1");
    // The fifth exchange comes round to the first quality again: 100 less 5 % is 95.
    EXPECT_EQ(form.Bar[0]->value(), 95);
    {
      std::lock_guard<std::mutex> lock(block->mutex);
      panel->plugged = true;
    }
    // The panel is plugged in again by now, as the status request would fail without it.
    form.RadioState->click();
    EXPECT_FALSE(form.RadioLink->isChecked());
    EXPECT_EQ(form.Timer->interval(), 1000);
    form.TimerTimer();
    EXPECT_TRUE(lines::PaintedColour(form.Lamp[0]) == lines::Colour::kRed);
    EXPECT_TRUE(lines::PaintedColour(form.Lamp[1]) == lines::Colour::kGrey);
    form.show();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(form, "lines_uvl_test_form").empty());
    form.RadioLink->click();
    EXPECT_EQ(form.Timer->interval(), 200);
    return static_cast<int>(QDialog::Rejected);
  });
  EXPECT_EQ(UvlTestForm, nullptr);
}

}  // namespace
