// The talk unit's production test window on a simulated unit over a
// pseudo-terminal: opened by the line search for its kind, the stored data
// shown, a poll tick's lamps and measurements, a threshold chosen and sent
// by the next tick, the acoustic test, the new serial number format and the
// serial number written (and refused by a silent unit), and screenshots.

#include "lines/ui/lzi_test_form.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "block_window_fixture.h"
#include "foundation/ui/modal_runner.h"
#include "lines/ui/line_block_form.h"
#include "sim/talk_unit_sim.h"
#include "support/key_chord.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"
#include "ui_lzi_test_form.h"

namespace {

constexpr uint8_t kLziFormUnit = 21;

class LziWindow : public blocktest::BlockWindow {
 protected:
  void SetUp() override {
    model_ = std::make_shared<sim::TalkUnitModel>();
    auto state = sim::TalkUnitBlock(kLziFormUnit, model_);
    state->memory[9] = 2;
    state->memory[16] = 4;
    state->memory[17] = 60;
    const uint8_t stored[8] = {0x19, 0xD2, 0x04, 0x11, 0x5E, 0xDB, 0x62, 0x25};
    std::copy(stored, stored + 8, state->memory.begin() + 32);
    Place(kLziFormUnit, 44, state);
    site.line.SetDevice(0, sim::BlockDevice(sim::TalkLineController(std::make_shared<sim::TalkLineModel>())));
  }
  std::shared_ptr<sim::TalkUnitModel> model_;
};

TEST_F(LziWindow, ManualPageShowsPollsAndWritesTheUnit) {
  testsupport::ScriptedDialogs dialogs;
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TLziTestForm&>(dialog);
    EXPECT_EQ(LziTestForm, &form);
    EXPECT_EQ(form.windowTitle().toStdString().rfind("ИАЗ-ДН (ЛЗИ) ADR=21 ID=119 VER=258 [", 0), 0u)
        << form.windowTitle().toStdString();
    EXPECT_EQ(form.ui->PageControl1->currentWidget(), form.ui->TabManual);
    EXPECT_TRUE(form.ui->RadioGroupPorog->isEnabled());
    EXPECT_TRUE(form.Porog[3]->isChecked());
    EXPECT_TRUE(form.Volume[2]->isChecked());
    EXPECT_EQ(form.Volume[2]->text().toStdString(), "Высокая");
    EXPECT_EQ(form.ui->LabelAdr->text().toStdString(), "7");
    EXPECT_EQ(form.ui->EditYear->text().toStdString(), "25");
    EXPECT_EQ(form.ui->EditNumber->text().toStdString(), "1234");
    EXPECT_EQ(lines::PaintedColour(form.ui->EditYear), lines::Colour::kLightGreen);
    EXPECT_EQ(form.ui->LabelDate->text().toStdString(), "13:45:30  17/05/2024");
    EXPECT_EQ(form.ui->EditPhrase->text().toStdString(), "4");
    EXPECT_FALSE(form.ui->BtnWriteDate->isVisibleTo(&form));

    model_->state = 0x41;
    form.Porog[10]->click();
    form.TimerTimer();
    EXPECT_EQ(model_->threshold_code, 80);
    EXPECT_TRUE(form.Porog[10]->isChecked());
    EXPECT_EQ(form.ui->LabelU->text().toStdString(), "U= 23.5 В");
    EXPECT_EQ(lines::PaintedColour(form.ui->LampWait), lines::Colour::kRed);
    EXPECT_EQ(lines::PaintedColour(form.ui->LampSpeak), lines::Colour::kYellow);
    EXPECT_EQ(lines::PaintedColour(form.ui->LampListen), lines::Colour::kSilver);
    EXPECT_EQ(form.ui->LabelLineU->text().toStdString(), "24.1 В");
    EXPECT_EQ(form.ui->LabelLineI->text().toStdString(), "40 mA");
    EXPECT_EQ(form.ui->BarQuality->value(), 100);

    form.ui->BtnAcoustic->click();
    EXPECT_EQ(form.ui->EditSignal->text().toStdString(), "60");
    EXPECT_EQ(form.ui->BarSignal->value(), 60);
    EXPECT_EQ(form.ui->EditNoise->text().toStdString(), "3");
    testsupport::Screenshot(form, "lzi_test_form");

    // The new format: month 5, number 7 into the number edit.
    const ModalRunner previous = foundation::SetModalRunner([](QDialog& d) {
      auto& serial = dynamic_cast<TFormVtiSerNum&>(d);
      EXPECT_EQ(serial.EditMonth->text().toStdString(), "0");
      EXPECT_EQ(serial.EditNumber->text().toStdString(), "1234");
      serial.EditYear->setText("26");
      serial.EditMonth->setText("5");
      serial.EditNumber->setText("7");
      return static_cast<int>(QDialog::Accepted);
    });
    form.ui->BtnNewFormat->click();
    foundation::SetModalRunner(previous);
    EXPECT_EQ(form.ui->EditYear->text().toStdString(), "26");
    EXPECT_EQ(form.ui->EditNumber->text().toStdString(), "20487");
    form.ui->BtnWriteSerial->click();
    EXPECT_EQ(block->memory[32], 26);
    EXPECT_EQ(block->memory[33], 0x07);
    EXPECT_EQ(block->memory[34], 0x50);

    testsupport::PressKeys(form, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(form.ui->BtnWriteDate->isVisibleTo(&form));

    // A message length out of range is refused with a box, nothing is
    // written and the edit shows the unit's value again.
    const uint8_t length_before = block->memory[17];
    form.ui->EditMsgLen->setText("150");
    dialogs.Expect("Общая длительность сообщений при вызове: Значение «150» не принято: введите число от 10 до 100",
                   IDOK);
    emit form.ui->EditMsgLen->editingFinished();
    EXPECT_EQ(block->memory[17], length_before);
    EXPECT_EQ(form.ui->EditMsgLen->text().toStdString(), std::to_string(length_before));
    form.ui->EditPhrase->setText("7");
    emit form.ui->EditPhrase->editingFinished();
    EXPECT_EQ(block->memory[16], 7);
    EXPECT_EQ(dialogs.Shown().size(), 1u);

    // A unit that takes no memory write: the failure is reported.
    {
      std::lock_guard<std::mutex> lock(block->mutex);
      block->unanswered.insert(101);
    }
    form.ui->EditYear->setText("27");
    dialogs.Expect("Не удалось записать серийный номер...", IDOK);
    form.ui->BtnWriteSerial->click();
    EXPECT_EQ(dialogs.Shown().size(), 2u);
    return QDialog::Accepted;
  });
  EXPECT_EQ(LziTestForm, nullptr);
}

}  // namespace
