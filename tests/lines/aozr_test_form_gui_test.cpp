// The АОЗ-Р window on a simulated unit over a pseudo-terminal, opened by
// the search: the state from opening, the outputs from the boxes, the
// noise detector, the microphone test, gain, receive threshold, faults and
// a screenshot. The window's waits are recorded instead of held.

#include "lines/ui/aozr_test_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <vector>

#include "block_window_fixture.h"
#include "foundation/dialog_seam.h"
#include "support/window_test.h"

namespace {

constexpr uint8_t kAozrAddress = 23;
constexpr uint8_t kAozrKind = 29;

class AozrWindow : public blocktest::BlockWindow {
 protected:
  void SetUp() override {
    // Three attempts an exchange: a loaded machine may lose an answer.
    TestOpros = 3;
    Place(kAozrAddress, kAozrKind, sim::AozrBlock(kAozrAddress));
  }
};

std::string AozrText(const QLabel* label) { return label->text().toStdString(); }

TEST_F(AozrWindow, StateOutputsAndMicrophone) {
  block->SetMemory(201, 0x02);  // the left LED is on before the window opens
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TAozrTestForm&>(dialog);
    EXPECT_EQ(AozrTestForm, &form);
    std::vector<int> waits;
    form.core().wait = [&](int ms) { waits.push_back(ms); };
    EXPECT_TRUE(form.windowTitle().startsWith(QString::fromUtf8("АОЗ-Р ID=113 VER=258 [")))
        << form.windowTitle().toStdString();
    EXPECT_EQ(form.Timer->interval(), 1500);
    EXPECT_TRUE(form.CheckBox5->isChecked());
    EXPECT_FALSE(form.CheckBox3->isChecked());
    EXPECT_EQ(lines::PaintedColour(form.Shape4), lines::Colour::kLime);
    EXPECT_EQ(lines::PaintedColour(form.Shape2), lines::Colour::kGrey);
    EXPECT_TRUE(form.PorogItem[1]->isChecked());
    const auto opened = block->Taken();
    EXPECT_NE(std::find(opened.begin(), opened.end(), std::make_pair(uint8_t{4}, uint8_t{0})), opened.end());
    EXPECT_EQ(AozrText(form.ULabel), "?");

    // The call LED box: switched when clicked, over the status read just
    // before; the next tick shows it.
    form.CheckBox3->click();
    EXPECT_EQ(block->Memory(200) & 0x04, 0x04);
    form.TimerTimer();
    EXPECT_EQ(lines::PaintedColour(form.Shape5), lines::Colour::kRed);
    EXPECT_EQ(AozrText(form.ULabel), "U= 24.7 В");
    EXPECT_EQ(waits, (std::vector<int>{100, 100}));
    EXPECT_TRUE(blocktest::StatusMatches(form.StatusBar, "^Обменов: 1, Ошибок: 0, Время опроса: \\d+ мс$"));

    // The sounder: the switch holds 3 s, and the alarm icon shows.
    waits.clear();
    form.CheckBox4->click();
    EXPECT_EQ(waits, (std::vector<int>{3000}));
    EXPECT_EQ(block->Memory(200) & 0x02, 0x02);
    EXPECT_EQ(block->Memory(201) & 0x02, 0x02) << "the left LED as the unit holds it";
    form.TimerTimer();
    EXPECT_FALSE(form.Image->isHidden());

    // The left LED switched off on the unit behind the window's back: the
    // poll leaves it off, whatever the box shows.
    block->SetMemory(201, 0x00);
    block->ClearTaken();
    form.TimerTimer();
    EXPECT_EQ(block->Memory(201), 0x00);
    EXPECT_EQ(lines::PaintedColour(form.Shape4), lines::Colour::kGrey);
    for (const auto& [command, data] : block->Taken()) EXPECT_TRUE(command != 1 && command != 3) << int(command);

    // A box clicked while the unit does not answer: refused with a box,
    // nothing written, the box back as it was.
    {
      std::vector<std::string> boxes;
      const DialogHandler previous = foundation::SetDialogHandler([&](const DialogRequest& r) {
        boxes.push_back(r.text);
        return DialogAnswer{};
      });
      {
        std::lock_guard<std::mutex> lock(block->mutex);
        block->unanswered.insert(2);
      }
      block->ClearTaken();
      form.CheckBox6->click();
      EXPECT_FALSE(form.CheckBox6->isChecked());
      EXPECT_EQ(boxes.size(), 1u);
      for (const auto& [command, data] : block->Taken()) EXPECT_EQ(command, 2) << int(data);
      EXPECT_EQ(block->Memory(201), 0x00);
      std::lock_guard<std::mutex> lock(block->mutex);
      block->unanswered.clear();
      foundation::SetDialogHandler(previous);
    }

    // The noise detector triggered: its measurement shows on its bar.
    block->SetMemory(200, static_cast<uint8_t>(block->Memory(200) | 0x30));
    block->SetMemory(201, static_cast<uint8_t>(block->Memory(201) | 0x10));
    form.TimerTimer();
    EXPECT_EQ(form.BarNoise->value(), 3);
    EXPECT_EQ(AozrText(form.LNoise), "3");
    EXPECT_TRUE(form.NOISE->autoFillBackground());
    EXPECT_EQ(lines::PaintedColour(form.Shape3), lines::Colour::kYellow);
    EXPECT_EQ(lines::PaintedColour(form.Shape6), lines::Colour::kRed);

    // Microphone test: signal 15 is normal, 14 weak; noise 6 is high.
    form.RunTestControlButton->click();
    EXPECT_EQ(AozrText(form.LsigT), "15 - Норма");
    EXPECT_EQ(lines::PaintedColour(form.LsigT), lines::Colour::kButtonFace);
    EXPECT_EQ(form.SignalPG->value(), 15);
    EXPECT_EQ(AozrText(form.LnoiseT), "3 - Норма");
    block->SetMemory(204, 14);
    block->SetMemory(205, 6);
    form.RunTestControlButton->click();
    EXPECT_EQ(AozrText(form.LsigT), "14 - Слабый синал");
    EXPECT_EQ(lines::PaintedColour(form.LsigT), lines::Colour::kYellow);
    EXPECT_EQ(AozrText(form.LnoiseT), "6 - Повышенный шум");
    EXPECT_EQ(lines::PaintedColour(form.LnoiseT), lines::Colour::kYellow);
    // "No result" (255) changes neither bar nor text.
    {
      std::lock_guard<std::mutex> lock(block->mutex);
      block->handlers[11] = [](sim::BlockState&, uint8_t) { return std::pair<uint8_t, uint8_t>{255, 40}; };
    }
    form.RunTestControlButton->click();
    EXPECT_EQ(form.SignalPG->value(), 14);
    EXPECT_EQ(AozrText(form.LsigT), "14 - Слабый синал");
    // A unit that does not take command 8 ends the test with the hint.
    block->unanswered.insert(8);
    form.RunTestControlButton->click();
    EXPECT_EQ(form.StatusBar->toolTip().toStdString(), "Ошибка выполнения команды 8");
    block->unanswered.clear();

    form.MBoost->click();
    EXPECT_EQ(block->Memory(202), 1);
    form.PorogItem[2]->click();
    EXPECT_EQ(block->Memory(206), 2);
    EXPECT_TRUE(form.PorogItem[2]->isChecked());

    block->SetFault(sim::BlockState::Fault::kSilent);
    form.TimerTimer();
    EXPECT_EQ(form.StatusBar->toolTip().toStdString(), "Ошибка выполнения команды 2");
    block->SetFault(sim::BlockState::Fault::kNone);
    form.TimerTimer();
    EXPECT_TRUE(blocktest::StatusMatches(form.StatusBar, "^Обменов: 6, Ошибок: 1, Время опроса: \\d+ мс$"));

    form.resize(760, 420);
    form.show();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(form, "lines_aozr_test_form").empty());
    return static_cast<int>(QDialog::Rejected);
  });
  EXPECT_EQ(AozrTestForm, nullptr);
  EXPECT_EQ(AskOnRetryExhausted, 1);
}

TEST(AozrTexts, SignalAndNoiseBounds) {
  lines::Colour colour = lines::Colour::kBlack;
  EXPECT_EQ(lines::AozrTest::NoiseText(5, &colour), "5 - Норма");
  EXPECT_EQ(colour, lines::Colour::kButtonFace);
  EXPECT_EQ(lines::AozrTest::NoiseText(6, &colour), "6 - Повышенный шум");
  EXPECT_EQ(colour, lines::Colour::kYellow);
  EXPECT_EQ(lines::AozrTest::SignalText(15, &colour), "15 - Норма");
  EXPECT_EQ(lines::AozrTest::SignalText(0, &colour), "0 - Слабый синал");
  EXPECT_EQ(colour, lines::Colour::kYellow);
}

}  // namespace
