// The ЛБН8 test window on a simulated block over a pseudo-terminal: opened
// by the search, contacts, lid, Touch Memory and voltage after a tick,
// "Настройки" closing with OK (the ГПН-2 window it asks for is not in this
// version, which a box says), and a screenshot.

#include "lines/ui/lbn8_test_form.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "block_window_fixture.h"
#include "lines/ui/gpn2_test_form.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

constexpr uint8_t kLbn8 = 21;

class Lbn8Window : public blocktest::BlockWindow {
 protected:
  void SetUp() override { Place(kLbn8, 34, sim::Lbn8Block(kLbn8)); }
};

TEST_F(Lbn8Window, ShowsContactsLidTouchMemoryAndVoltage) {
  // "Настройки" closes it and opens the ГПН-2 window on the same address.
  testsupport::ScriptedDialogs dialogs;
  int result = -1;
  std::string second;
  OpenFromSearch([&](QDialog& dialog) {
    if (auto* gpn2 = dynamic_cast<TGpn2Test*>(&dialog)) {
      second = gpn2->windowTitle().toStdString();
      return static_cast<int>(QDialog::Rejected);
    }
    auto& form = dynamic_cast<TLbn8TestForm&>(dialog);
    EXPECT_EQ(Lbn8TestForm, &form);
    EXPECT_TRUE(form.windowTitle().startsWith(QString::fromUtf8("ЛБН8 ID=34 VER=257 [")))
        << form.windowTitle().toStdString();
    EXPECT_EQ(form.Timer->interval(), 1000);
    form.TimerTimer();
    EXPECT_TRUE(blocktest::StatusMatches(form.StatusBar, "^Обменов: 1, Ошибок: 0, Время опроса: \\d+ мс$"));
    for (int n = 0; n < 8; ++n)
      EXPECT_EQ(lines::PictureName(form.K[n]), n == 0 || n == 7 ? "OFFImage" : "ONImage") << n;
    EXPECT_EQ(form.TamperLabel->text().toStdString(), "крышка закрыта");
    EXPECT_EQ(lines::PaintedColour(form.TamperLabel), lines::Colour::kGreen);
    EXPECT_EQ(form.LabelTM->text().toStdString(), "ТМ разомкнут !");
    EXPECT_EQ(lines::PaintedColour(form.LabelTM), lines::Colour::kRed);
    EXPECT_EQ(form.ULabel->text().toStdString(), "Напряжение в РУФ-47 = 24.7 В");
    EXPECT_EQ(form.Button1->text().toStdString(), "Настройки");
    EXPECT_EQ(form.CancelButton->text().toStdString(), "&Закрыть");

    // Lid open, TM closed; then the voltage read fails and keeps its text.
    block->Set(5, 0x00, 0x00);
    block->unanswered.insert(10);
    form.TimerTimer();
    EXPECT_EQ(form.TamperLabel->text().toStdString(), "КРЫШКА ОТКРЫТА !");
    EXPECT_EQ(lines::PaintedColour(form.TamperLabel), lines::Colour::kRed);
    EXPECT_EQ(form.LabelTM->text().toStdString(), "ТМ замкнут");
    EXPECT_EQ(form.ULabel->text().toStdString(), "Напряжение в РУФ-47 = 24.7 В");
    EXPECT_EQ(form.StatusBar->toolTip().toStdString(), "Ошибка чтения напряжение в линии (ком.10)");
    for (int n = 0; n < 8; ++n) EXPECT_EQ(lines::PictureName(form.K[n]), "ONImage");
    // Silent: command 5 names itself, the pictures stay.
    block->SetFault(sim::BlockState::Fault::kSilent);
    form.TimerTimer();
    EXPECT_EQ(form.StatusBar->toolTip().toStdString(), "Ошибка (ком.5)");
    EXPECT_TRUE(blocktest::StatusMatches(form.StatusBar, "^Обменов: 3, Ошибок: 2, Время опроса: \\d+ мс$"));
    block->SetFault(sim::BlockState::Fault::kNone);
    block->unanswered.clear();
    block->Set(5, 0x81, 0x03);
    form.TimerTimer();

    form.resize(640, 220);
    form.show();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(form, "lines_lbn8_test_form").empty());
    form.Button1->click();
    result = form.result();
    return result;
  }, "aTest", 2);
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(second, "ЛБН-8  (v1.1)");
  EXPECT_TRUE(dialogs.Shown().empty());
  EXPECT_EQ(Lbn8TestForm, nullptr);
  EXPECT_EQ(AskOnRetryExhausted, 1);
}

}  // namespace
