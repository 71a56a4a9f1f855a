// The ЛБН window of the blocks of the thirties on a simulated block over a
// pseudo-terminal, opened by the search: identity, inputs, masks stepped
// by clicks and written with the echo checked, channels in ohms, the DXX
// calculation and write, type change, faults, and a screenshot.

#include "lines/ui/lbn_test_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>

#include "block_window_fixture.h"
#include "support/window_test.h"

namespace {

constexpr uint8_t kLbnAddress = 17;
constexpr uint8_t kLbnKind = 3;

class LbnWindow : public blocktest::BlockWindow {
 protected:
  void SetUp() override {
    // Three attempts an exchange: a loaded machine may lose an answer.
    TestOpros = 3;
    Place(kLbnAddress, kLbnKind, sim::LbnBlock(kLbnAddress));
  }
  // The window's ticks, each with its spacing from the one before undone.
  static void Tick(TLbnTestForm& form) {
    form.core().frame().set_spacing(0);
    form.TimerTimer();
  }
  size_t CountTaken(uint8_t command, uint8_t data) {
    const auto taken = block->Taken();
    return static_cast<size_t>(std::count(taken.begin(), taken.end(), std::make_pair(command, data)));
  }
};

std::string LbnText(const QLabel* label) { return label->text().toStdString(); }

TEST_F(LbnWindow, PollsMasksChannelsAndDxx) {
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TLbnTestForm&>(dialog);
    EXPECT_EQ(LbnTestForm, &form);
    EXPECT_TRUE(form.windowTitle().startsWith(QString::fromUtf8("ЛБН ADR=17 ID=3.3 VER=200 [")))
        << form.windowTitle().toStdString();
    EXPECT_EQ(form.Ed_DXX->text().toStdString(), "200");  // 55 is the complement of 200
    EXPECT_FALSE(form.DxxGroup->isHidden());
    EXPECT_FALSE(form.TypeGroup->isHidden());
    EXPECT_TRUE(form.ID_36->isChecked());
    EXPECT_TRUE(form.K[7]->isHidden());  // "K6" and "KONT" only for sub-variant 10
    EXPECT_EQ(form.Timer->interval(), 100);
    EXPECT_EQ(form.windowFlags() & Qt::WindowType_Mask, Qt::Window) << "a taskbar button of its own";

    form.UnitRadio[lines::LbnTest::kOhms]->setChecked(true);
    Tick(form);
    EXPECT_TRUE(blocktest::StatusMatches(form.StatusBar, "^Обменов: 1, Ошибок: 0, Время опроса: \\d+ мс$"));
    // Raw byte 2 0xE4: contacts 1..4 in states 0, 1, 2, 3; smoke bits clear.
    for (int n = 0; n < 4; ++n) EXPECT_EQ(lines::PictureName(form.K[n]), "Image" + std::to_string(n)) << n;
    EXPECT_EQ(lines::PictureName(form.K[4]), "Image1");
    EXPECT_EQ(lines::PictureName(form.K[5]), "Image3");
    EXPECT_EQ(lines::PaintedColour(form.LP), lines::Colour::kRed);  // 0xE4 & 0x30
    EXPECT_EQ(lines::PaintedColour(form.LL), lines::Colour::kRed);  // 0xE4 >= 0x40
    EXPECT_EQ(lines::PaintedColour(form.BUZZ), lines::Colour::kActiveBorder);
    EXPECT_EQ(LbnText(form.Channel[0]), "2.8 кОм");
    EXPECT_EQ(LbnText(form.ULabel), "Напряжение в РУФ-47 = 24.7 В");
    EXPECT_EQ(LbnText(form.ADC_DXX), "175--175--175");
    EXPECT_EQ(LbnText(form.TempLabel), "Температура = 21 °C");
    EXPECT_EQ(lines::PaintedColour(form.L[0]), lines::Colour::kRed);
    EXPECT_EQ(lines::PaintedColour(form.L[1]), lines::Colour::kButtonFace);
    EXPECT_EQ(form.SmokeGroup->title().toStdString(), "ПОЖАР");
    EXPECT_EQ(LbnText(form.TamperLabel), "КРЫШКА ЗАКРЫТА !");

    // Mask image 1 four times: bits 0-1 of mask A go 1, 2, 3, 0, each
    // write confirmed by the echo of command 3 before command 4 follows.
    for (int step = 1; step <= 4; ++step) {
      form.M[0]->click();
      EXPECT_EQ(form.StatusBar->currentMessage().toStdString(), "Начинаем изменение масок ЛБН...");
      Tick(form);
      const uint8_t expected = static_cast<uint8_t>(step & 3);
      EXPECT_EQ(block->Memory(250), expected) << step;
      EXPECT_EQ(form.core().mask_a(), expected);
      EXPECT_EQ(form.M[0]->property("picture").toString().toStdString(), "Image" + std::to_string(step & 3));
      EXPECT_EQ(form.StatusBar->toolTip().toStdString(), "Маски ЛБН устпешно записаны.");
    }
    EXPECT_EQ(CountTaken(3, 1) + CountTaken(3, 2) + CountTaken(3, 3) + CountTaken(3, 0), 4u);
    EXPECT_EQ(CountTaken(4, 0), 4u);
    // Mask 6 (a one-bit field) toggles bit 2 of mask B.
    form.M[5]->click();
    Tick(form);
    EXPECT_EQ(block->Memory(251), 0x04);

    // A wrong echo keeps the write pending and sends no command 4.
    block->SetFault(sim::BlockState::Fault::kWrongEcho);
    form.M[1]->click();
    block->ClearTaken();
    Tick(form);
    EXPECT_EQ(form.StatusBar->toolTip().toStdString(), "Ошибка записи маски (ком.3)");
    EXPECT_TRUE(form.core().mask_write_pending());
    EXPECT_EQ(CountTaken(4, 0x04), 0u);
    block->SetFault(sim::BlockState::Fault::kNone);
    Tick(form);
    EXPECT_FALSE(form.core().mask_write_pending());
    EXPECT_EQ(block->Memory(250), 0x04);  // the operator's change survived the failed write

    // DXX from DIM 175 and its write with the complement.
    form.Calc_DXX->click();
    EXPECT_EQ(form.Ed_DXX->text().toStdString(), "185");
    form.KEY_SET_DXX->click();
    Tick(form);
    EXPECT_EQ(block->Memory(32), 185);
    EXPECT_EQ(block->Memory(33), static_cast<uint8_t>(~185));

    // Type 37: the block's ID changes, the identity is read again, and
    // contacts 3 and 4 read "---".
    form.ID_37->click();
    Tick(form);
    Tick(form);
    EXPECT_EQ(block->id, 37);
    EXPECT_TRUE(form.windowTitle().startsWith(QString::fromUtf8("ЛБН ADR=17 ID=3.3 VER=200")));
    EXPECT_TRUE(form.ID_37->isChecked());
    EXPECT_EQ(LbnText(form.Channel[2]), "---");
    EXPECT_EQ(LbnText(form.Channel[3]), "---");

    // Temperature faults and a silent block.
    block->Set(1, 0x81, 0x80);
    Tick(form);
    EXPECT_EQ(LbnText(form.TempLabel), "Закоротка температурного датчика");
    EXPECT_EQ(form.TempLabel->toolTip().toStdString(), "Закоротка температурного датчика");
    EXPECT_EQ(lines::PaintedColour(form.TempLabel), lines::Colour::kRed);
    EXPECT_EQ(LbnText(form.TamperLabel), "КРЫШКА ОТКРЫТА !");
    block->SetFault(sim::BlockState::Fault::kSilent);
    Tick(form);
    EXPECT_EQ(form.StatusBar->toolTip().toStdString(), "Ошибка чтения показания датчиков без маски (ком.2)");
    block->SetFault(sim::BlockState::Fault::kNone);
    block->Set(1, 21, 0x41);
    Tick(form);

    form.TrackBar->setValue(500);
    EXPECT_EQ(form.Timer->interval(), 500);
    EXPECT_EQ(form.TrackBar->toolTip().toStdString(), "Частота опроса ЛБН: 500 мсек.");
    form.resize(900, 560);
    form.show();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(form, "lines_lbn_test_form").empty());
    return static_cast<int>(QDialog::Rejected);
  });
  EXPECT_EQ(LbnTestForm, nullptr);
  EXPECT_EQ(AskOnRetryExhausted, 1);
}

TEST_F(LbnWindow, DxxWithoutItsComplementAndOtherFamilies) {
  block->SetMemory(33, 54);
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TLbnTestForm&>(dialog);
    EXPECT_EQ(form.Ed_DXX->text().toStdString(), "-230-");
    EXPECT_EQ(form.core().current_code(), 230);
    return static_cast<int>(QDialog::Rejected);
  });
  // ID 45 (tens digit 4): the design caption stays and nothing extended is read.
  block->id = 45;
  block->ClearTaken();
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TLbnTestForm&>(dialog);
    EXPECT_EQ(form.windowTitle().toStdString(), "ЛБН без ID");
    EXPECT_TRUE(form.ChannelGroup->isHidden());
    Tick(form);
    EXPECT_EQ(CountTaken(89, 0), 0u);
    EXPECT_EQ(CountTaken(240, 0), 0u);
    return static_cast<int>(QDialog::Rejected);
  });
}

}  // namespace
