// The ТУО-Р window on a simulated relay unit over a pseudo-terminal,
// opened by the line search: identity and serial number, a tick's inputs,
// lid, temperature and voltage, relays switched by their buttons (a failed
// switch puts the button back), the quality per exchange, faults and a
// screenshot.

#include "multiline/ui/tuor_test_form.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "../lines/block_window_fixture.h"
#include "devkit/ui/family_kit.h"
#include "lines/ui/line_block_form.h"
#include "multiline/ui/register_multiline.h"
#include "support/window_test.h"

namespace {

constexpr uint8_t kTuorAddress = 44;

class TuorWindow : public blocktest::BlockWindow {
 protected:
  void SetUp() override {
    // Three attempts an exchange: a loaded machine may lose an answer.
    TestOpros = 3;
    devkit::RegisterFamily("multiline", &multiline::RegisterMultiline);
    Place(kTuorAddress, 39, sim::TuorBlock(kTuorAddress));
  }
  void TearDown() override {
    devkit::ForgetFamily("multiline");
    BlockWindow::TearDown();
  }
};

std::string TuorText(const QWidget* w) {
  if (auto* label = qobject_cast<const QLabel*>(w)) return label->text().toStdString();
  return qobject_cast<const QPushButton*>(w)->text().toStdString();
}

TEST_F(TuorWindow, RelaysInputsAndQuality) {
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TTestTuor&>(dialog);
    EXPECT_EQ(TestTuor, &form);
    EXPECT_EQ(form.windowTitle().toStdString(), "Тест ТУО-Р  ID=49  ver=259");
    EXPECT_EQ(form.SN->text().toStdString(), "28-41-00-00-0A-1B-2C-3D");
    EXPECT_EQ(lines::PaintedColour(form.SN), lines::Colour::kLime);
    EXPECT_EQ(form.Timer1->interval(), 1050);

    form.Timer1Timer();
    EXPECT_EQ(TuorText(form.IN[0]), "разомкнут");
    EXPECT_EQ(lines::PaintedColour(form.IN[0]), lines::Colour::kRed);
    EXPECT_EQ(TuorText(form.IN[1]), "замкнут");
    EXPECT_EQ(lines::PaintedColour(form.IN[1]), lines::Colour::kLime);
    EXPECT_EQ(TuorText(form.TAMP), "Закрыта");
    EXPECT_EQ(TuorText(form.TEMPER), "23 °C");
    EXPECT_EQ(TuorText(form.Uipl), "24.1 В");
    EXPECT_EQ(TuorText(form.Rele_But[0]), "Выключить");
    EXPECT_TRUE(form.Rele_But[0]->isChecked());
    EXPECT_EQ(lines::PictureName(form.Image_Rele[0]), "Rele_On_Image");
    EXPECT_EQ(TuorText(form.Rele_But[1]), "Включить");
    EXPECT_FALSE(form.Rele_But[1]->isChecked());
    EXPECT_EQ(lines::PictureName(form.Image_Rele[1]), "Rele_Off_Image");
    EXPECT_EQ(form.PanelText(0), "Обменов: 13   Ошибок: 0");  // 2 + 8 at opening, 3 a tick
    EXPECT_EQ(form.CGauge1->value(), 100);

    // Relay 2 pressed: command 2, then command 3 with bit 1 cleared.
    block->ClearTaken();
    form.Rele_But[1]->click();
    const auto taken = block->Taken();
    EXPECT_EQ(taken, (std::vector<std::pair<uint8_t, uint8_t>>{{2, 0}, {3, 0x0C}}));
    EXPECT_EQ(TuorText(form.Rele_But[1]), "Выключить");
    EXPECT_EQ(lines::PictureName(form.Image_Rele[1]), "Rele_On_Image");

    // A switch whose command 3 is not answered puts the button back.
    block->unanswered.insert(3);
    form.Rele_But[2]->click();
    EXPECT_FALSE(form.Rele_But[2]->isChecked());
    EXPECT_EQ(form.PanelText(1), "Не было ответа на команду 3!");
    EXPECT_EQ(lines::PaintedColour(form.StatusBar), lines::Colour::kYellow);
    EXPECT_EQ(block->Memory(200), 0x0C);
    block->unanswered.clear();

    // The unit switches relay 4 on by itself; lid open; sensor faulty.
    block->SetMemory(200, 0x04);
    block->SetMemory(201, 0x15);
    block->Set(1, 0, 0xC8);
    form.Timer1Timer();
    EXPECT_EQ(form.PanelText(1), "");
    EXPECT_EQ(lines::PaintedColour(form.StatusBar), lines::Colour::kButtonFace);
    EXPECT_TRUE(form.Rele_But[3]->isChecked());
    EXPECT_EQ(TuorText(form.TAMP), "Открыта");
    EXPECT_EQ(TuorText(form.TEMPER), "Датчик неисправен");
    EXPECT_EQ(lines::PaintedColour(form.TEMPER), lines::Colour::kYellow);

    // A silent unit: empty yellow fields, then the relays redrawn.
    block->SetFault(sim::BlockState::Fault::kSilent);
    form.Timer1Timer();
    EXPECT_EQ(TuorText(form.Rele_But[0]), "");
    EXPECT_EQ(lines::PictureName(form.Image_Rele[0]), "");
    EXPECT_EQ(TuorText(form.IN[0]), "");
    EXPECT_EQ(lines::PaintedColour(form.IN[0]), lines::Colour::kYellow);
    EXPECT_EQ(TuorText(form.Uipl), "  ");
    EXPECT_EQ(form.PanelText(1), "Не было ответа на команду 10!");
    block->SetFault(sim::BlockState::Fault::kNone);
    form.Timer1Timer();
    EXPECT_EQ(TuorText(form.Rele_But[0]), "Выключить");
    // 13 + 2 + 1 (the failed switch's 2 good, 1 lost) + 3 + 3 lost + 3.
    EXPECT_EQ(form.PanelText(0), "Обменов: 26   Ошибок: 4");
    EXPECT_EQ(form.CGauge1->value(), 84);

    form.resize(620, 420);
    form.show();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(form, "multiline_tuor_test_form").empty());
    return static_cast<int>(QDialog::Rejected);
  });
  EXPECT_EQ(TestTuor, nullptr);
  EXPECT_EQ(AskOnRetryExhausted, 1);
  // The equipment-table editor's ТУО-Р and ОМВР rows have their windows.
  for (uint8_t type : {9, 32})
    EXPECT_NE(devkit::FindTableRowWindow(type, devkit::TableRowAction::kTest), nullptr) << int(type);
}

TEST(TuorValues, TemperatureVoltageAndQuality) {
  lines::Colour colour = lines::Colour::kBlack;
  EXPECT_EQ(multiline::TuorTest::TemperatureText(0xC9, &colour), "-55 °C");
  EXPECT_EQ(colour, lines::Colour::kLime);
  EXPECT_EQ(multiline::TuorTest::TemperatureText(0xC8, &colour), "Датчик неисправен");
  EXPECT_EQ(colour, lines::Colour::kYellow);
  EXPECT_EQ(multiline::TuorTest::VoltageText(200), "24.1 В");
  EXPECT_EQ(multiline::TuorTest::Quality(3, 1), 75);
  EXPECT_EQ(multiline::TuorTest::Quality(99, 1), 100);
  EXPECT_EQ(multiline::TuorTest::Quality(0, 0), 0);
}

}  // namespace
