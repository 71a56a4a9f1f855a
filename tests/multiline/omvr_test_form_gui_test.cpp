// The ОМВР window on a simulated unit over a pseudo-terminal, opened by the
// line search: the poll's state groups, the ringing level, the ringing
// parameters read and written through the unit's byte channel with its
// late echo checked, a wrong echo, a RAM read, the debug panel's menu item
// and a screenshot.

#include "multiline/ui/omvr_test_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <mutex>

#include "../lines/block_window_fixture.h"
#include "devkit/ui/family_kit.h"
#include "multiline/ui/register_multiline.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

constexpr uint8_t kOmvrAddress = 9;

class OmvrWindow : public blocktest::BlockWindow {
 protected:
  void SetUp() override {
    // Three attempts an exchange: a loaded machine may lose an answer.
    TestOpros = 3;
    devkit::RegisterFamily("multiline", &multiline::RegisterMultiline);
    unit = std::make_shared<sim::OmvrUnit>();
    Place(kOmvrAddress, 9, sim::OmvrBlock(kOmvrAddress, unit));
  }
  void TearDown() override {
    devkit::ForgetFamily("multiline");
    BlockWindow::TearDown();
  }
  template <typename F>
  void WithUnit(F f) {
    std::lock_guard<std::mutex> lock(block->mutex);
    f(*unit);
  }
  static void Tick(TOMVRTestForm& form) {
    form.core().frame().set_spacing(0);
    form.TimerTimer();
  }
  std::shared_ptr<sim::OmvrUnit> unit;
};

bool OmvrRed(const QLabel* label) { return label->property("red").toBool(); }

TEST_F(OmvrWindow, PollsTheUnitAndKeepsItsRingingParameters) {
  testsupport::ScriptedDialogs dialogs;
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TOMVRTestForm&>(dialog);
    EXPECT_EQ(OMVRTestForm, &form);
    EXPECT_TRUE(form.windowTitle().startsWith(QString::fromUtf8("ОМВР (МЗР ID=9 VER=260 [")))
        << form.windowTitle().toStdString();
    EXPECT_EQ(form.Timer->interval(), 300);
    EXPECT_EQ(form.EditRamAdr->text().toStdString(), "96");

    // Status 0x80 | COMP | LINE; device state 9 with "Подключен к линии";
    // line byte "Занято" with the timeout error.
    WithUnit([](sim::OmvrUnit& u) {
      u.status = 0x91;
      u.state = 0x29;
      u.line = 0x81;
    });
    Tick(form);
    EXPECT_TRUE(OmvrRed(form.LineLabel[0]));   // COMP set
    EXPECT_TRUE(OmvrRed(form.LineLabel[1]));   // 60 V clear
    EXPECT_TRUE(OmvrRed(form.LineLabel[4]));   // LINE set
    EXPECT_FALSE(OmvrRed(form.LineLabel[6]));  // COMP 1 clear
    EXPECT_EQ(form.StateText->text().toStdString(), "Блок данных передается...");
    EXPECT_TRUE(OmvrRed(form.StateLabel[2]));
    EXPECT_FALSE(OmvrRed(form.StateLabel[0]));
    EXPECT_EQ(form.SignalText->text().toStdString(), "обнаружено \"Занято\"");
    EXPECT_TRUE(OmvrRed(form.ErrorLabel[2]));
    EXPECT_EQ(form.StatusBar->toolTip().toStdString(), "ОК.");
    EXPECT_TRUE(blocktest::StatusMatches(form.StatusBar, "^Обменов: 1, Ошибок: 0, Время опроса: \\d+ мс$"));
    // Bit 7 clear: the line labels keep their colours.
    WithUnit([](sim::OmvrUnit& u) { u.status = 0x06; });
    Tick(form);
    EXPECT_TRUE(OmvrRed(form.LineLabel[0]));
    EXPECT_TRUE(OmvrRed(form.LineLabel[1]));

    // The ringing level, after two answers with the error flag.
    form.CheckBoxAuto->setChecked(true);
    Tick(form);
    EXPECT_EQ(form.LabelBell->text().toStdString(), "55");
    EXPECT_EQ(form.ProgressBar1->value(), 55);

    // "Извлечь": N = 63869 -> 25.0 Hz, level 40.
    form.ButtonGetBellPar->click();
    EXPECT_EQ(form.EditFr->text().toStdString(), "25.0");
    EXPECT_EQ(form.EditDel->text().toStdString(), "63869");
    EXPECT_EQ(form.EditBellLevel->text().toStdString(), "40");

    // "Зап L" / "Зап H" from 30 Hz: x = 1388.88..., N = 64147 (0xFA93).
    form.EditFr->setText("30");
    form.ButtonWL->click();
    EXPECT_EQ(form.EditDel->text().toStdString(), "1388 (64147)");
    form.ButtonWH->click();
    WithUnit([](sim::OmvrUnit& u) {
      EXPECT_EQ(u.memory[0x1FED], 0x93);
      EXPECT_EQ(u.memory[0x1FEE], 0xFA);
    });
    EXPECT_TRUE(form.Timer->isActive());
    // A level its byte cannot hold is refused (300 once went out as 44).
    dialogs.Expect("Значение «300» не принято: введите число от 0 до 255", IDOK);
    form.EditBellLevel->setText("300");
    form.ButtonSaveBel->click();
    WithUnit([](sim::OmvrUnit& u) { EXPECT_EQ(u.memory[0x1FEF], 40); });
    form.EditBellLevel->setText("44");
    form.ButtonSaveBel->click();
    WithUnit([](sim::OmvrUnit& u) { EXPECT_EQ(u.memory[0x1FEF], 44); });
    form.ButtonGetBellPar->click();
    EXPECT_EQ(form.EditFr->text().toStdString(), "30.0");
    // The frequency as shown, or with a comma: its decimals count (30,5 was
    // once written as 30); a slip is refused.
    form.EditFr->setText("30,5");
    form.ButtonWL->click();
    EXPECT_EQ(form.EditDel->text().toStdString(), "1366 (64169)");
    dialogs.Expect("Значение «30,5x» не принято: введите число от 1 до 41666", IDOK);
    form.EditFr->setText("30,5x");
    form.ButtonWH->click();
    EXPECT_EQ(form.EditDel->text().toStdString(), "1366 (64169)");

    // A unit echoing 0x34 for 0x35, then one whose every reply is flagged.
    WithUnit([](sim::OmvrUnit& u) { u.wrong_echo[0x35] = 0x34; });
    dialogs.Expect("Ошибка в обмене с ОМВР...", IDOK);
    form.ButtonGetBellPar->click();
    EXPECT_EQ(form.EditBellLevel->text().toStdString(), "");
    WithUnit([](sim::OmvrUnit& u) {
      u.wrong_echo.clear();
      u.mode = sim::OmvrUnit::Mode::kIdle;
      u.error_flag = true;
    });
    dialogs.Expect("Не удалось выполнить обмен с ОМВР...", IDOK);
    form.ButtonWL->click();
    EXPECT_TRUE(form.Timer->isActive());
    WithUnit([](sim::OmvrUnit& u) {
      u.error_flag = false;
      u.mode = sim::OmvrUnit::Mode::kIdle;
      u.ram[44] = 0x5A;
    });

    // RAM address 300 is refused (it was once read as 44).
    dialogs.Expect("Значение «300» не принято: введите число от 0 до 255", IDOK);
    form.EditRamAdr->setText("300");
    form.ButtonReadRam->click();
    EXPECT_EQ(form.EditRamAdr->text().toStdString(), "300");
    form.EditRamAdr->setText("44");
    form.ButtonReadRam->click();
    EXPECT_EQ(form.EditRamAdr->text().toStdString(), "44");
    EXPECT_EQ(form.EditRamVal->text().toStdString(), "90");

    // A silent unit fails the tick with the first step's text.
    block->SetFault(sim::BlockState::Fault::kSilent);
    Tick(form);
    EXPECT_EQ(form.StatusBar->toolTip().toStdString(), "Ошибка чтения состояние линии (ком.25h)");
    block->SetFault(sim::BlockState::Fault::kNone);

    // Hiding the debug panel unticks the automatic level.
    form.mPanel2->trigger();
    EXPECT_TRUE(form.PanelDebug->isHidden());
    EXPECT_FALSE(form.CheckBoxAuto->isChecked());
    form.mPanel2->trigger();
    EXPECT_FALSE(form.PanelDebug->isHidden());

    form.resize(860, 560);
    form.show();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(form, "multiline_omvr_test_form").empty());
    return static_cast<int>(QDialog::Rejected);
  });
  EXPECT_EQ(OMVRTestForm, nullptr);
  EXPECT_EQ(dialogs.Shown().size(), 5u);  // two exchange failures, three refused values
  EXPECT_EQ(AskOnRetryExhausted, 1);
}

TEST(OmvrValues, FrequencyTexts) {
  EXPECT_EQ(multiline::OmvrTest::FrequencyText(63869), "25.0");
  EXPECT_EQ(multiline::OmvrTest::FrequencyText(65535), "-");
  EXPECT_EQ(multiline::OmvrTest::FrequencyText(0), ".6");  // 0.64 Hz without its leading zero
  EXPECT_EQ(multiline::OmvrTest::SignalText(0x40), std::string("обнаружен длинный гудок"));
  EXPECT_EQ(multiline::OmvrTest::StateText(0x0F), std::string("Зарезервировано"));
}

}  // namespace
