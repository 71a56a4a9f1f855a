// The ОКВ line unit's set-up window on simulated units over a
// pseudo-terminal, opened by the line search for a unit of its kind: the
// thresholds as the unit reads them, a dragged track bar written once on
// the third tick after it stops, the reflection scan of output 2, the
// basic unit without its outputs and graph, the output options, and
// screenshots.

#include "lines/ui/okv_setup_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

#include "block_window_fixture.h"
#include "platform/ticks.h"
#include "support/event_pump.h"
#include "support/window_test.h"

namespace {

constexpr uint8_t kOkv = 44;
constexpr uint8_t kOkvKind = 30;

// Records the text and colour of a label each time it is drawn.
class PaintedTexts : public QObject {
 public:
  explicit PaintedTexts(QLabel* label) : label_(label) { label->installEventFilter(this); }
  ~PaintedTexts() override { label_->removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) seen.emplace_back(label_->text().toStdString(), lines::PaintedColour(label_));
    return false;
  }
  std::vector<std::pair<std::string, lines::Colour>> seen;

 private:
  QLabel* label_;
};

class OkvWindow : public blocktest::BlockWindow {
 protected:
  // One tick that polled: ticks closer than the window's spacing to the
  // last one do nothing, so it is tried until the exchanges count grows.
  static void OkvTick(TOkvSetupForm& form) {
    const uint32_t before = form.core().frame().exchanges();
    const uint64_t deadline = sys::GetTickCount64() + testsupport::kHungTestMs;
    while (form.core().frame().exchanges() == before && sys::GetTickCount64() < deadline) {
      form.TimerTimer();
      if (form.core().frame().exchanges() == before) sys::Sleep(20);
    }
    ASSERT_GT(form.core().frame().exchanges(), before);
  }
  std::vector<std::pair<uint8_t, uint8_t>> TakenOf(uint8_t command) {
    std::vector<std::pair<uint8_t, uint8_t>> out;
    for (const auto& c : block->Taken())
      if (c.first == command) out.push_back(c);
    return out;
  }
};

TEST_F(OkvWindow, Id187ThresholdsTrackBarAndReflectionOfOutput2) {
  Place(kOkv, kOkvKind, sim::OkvBlock(kOkv, 187));
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TOkvSetupForm&>(dialog);
    EXPECT_EQ(OkvSetupForm, &form);
    EXPECT_TRUE(form.windowTitle().startsWith(QString::fromUtf8("ОКВ ID=187 VER=259 ["))) << form.windowTitle().toStdString();
    EXPECT_EQ(form.Val_SOS[0]->text().toStdString(), "3.92 [B] (170)");
    EXPECT_EQ(form.POR_SOS[0]->value(), 50);
    EXPECT_FALSE(form.TERM->isVisibleTo(&form));
    EXPECT_TRUE(form.HiAMP[0]->isVisibleTo(&form));
    EXPECT_TRUE(form.GroupBox1->isVisibleTo(&form));
    EXPECT_TRUE(block->Taken().size() > 0);
    EXPECT_TRUE(TakenOf(3).empty());  // setting from a reading writes nothing

    // Dragged several times: one write, on the third tick after the last move.
    form.POR_SOS[0]->setValue(60);
    form.POR_SOS[0]->setValue(70);
    EXPECT_EQ(form.Val_SOS[0]->text().toStdString(), "5.49 В  (250)");
    OkvTick(form);
    form.POR_SOS[0]->setValue(80);
    OkvTick(form);
    OkvTick(form);
    EXPECT_TRUE(TakenOf(3).empty());
    OkvTick(form);
    const std::vector<std::pair<uint8_t, uint8_t>> write3 = {{3, 80}}, write5 = {{5, 80}};
    EXPECT_EQ(TakenOf(3), write3);
    EXPECT_EQ(TakenOf(5), write5);
    OkvTick(form);
    EXPECT_EQ(TakenOf(3).size(), 1u);
    EXPECT_EQ(form.Val_SOS[0]->text().toStdString(), "6.27 [B] (290)");
    // The status and measurements of a tick.
    EXPECT_EQ(form.AD[0]->text().toStdString(), "12.0 В");
    EXPECT_EQ(form.AD[2]->text().toStdString(), "100 mA");
    EXPECT_EQ(form.AD[4]->text().toStdString(), "224.0 В");
    EXPECT_EQ(form.L220->text().toStdString(), "Питание 220 ВКЛ");
    EXPECT_EQ(form.GroupBox1->title().toStdString(), "Выход №1 (НАШ)");
    EXPECT_EQ(form.LS[4]->text().toStdString(), "Питание выхода №1 включено");

    // The reflection scan of output 2; the state label as it is drawn.
    form.PageControl->setCurrentWidget(form.ReflectionPage);
    form.show();
    QApplication::processEvents();
    PaintedTexts drawn(form.SCAN_PR);
    block->ClearTaken();
    form.Button2->click();
    OkvTick(form);
    const std::vector<std::pair<uint8_t, uint8_t>> start = {{11, 1}};
    EXPECT_EQ(TakenOf(11), start);
    EXPECT_EQ(form.SCAN_PR->text().toStdString(), "Идет сканирование линии №2");
    drawn.seen.clear();
    OkvTick(form);
    // Before the 128 reads the label says so in yellow, drawn at once.
    EXPECT_FALSE(drawn.seen.empty());
    if (!drawn.seen.empty()) {
      EXPECT_EQ(drawn.seen.front().first, "Получаем массив сканирования");
      EXPECT_EQ(drawn.seen.front().second, lines::Colour::kYellow);
    }
    const auto reads = TakenOf(12);
    EXPECT_EQ(reads.size(), 128u);
    for (size_t i = 0; i < reads.size(); ++i) EXPECT_EQ(reads[i].second, 2 * i) << i;
    EXPECT_EQ(form.core().samples[5], 5 + 40);
    EXPECT_EQ(form.SCAN_PR->text().toStdString(), "Результат сканирования линии №2");
    form.PaintBox1MouseMove(101, 2);
    EXPECT_EQ(form.Ldist->text().toStdString(), "996 [м]");
    EXPECT_EQ(form.Ly->text().toStdString(), "20.00 [В]");
    form.resize(760, 620);
    form.show();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(form, "lines_okv_reflection").empty());
    form.PageControl->setCurrentWidget(form.MainPage);
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(form, "lines_okv_main").empty());
    return static_cast<int>(QDialog::Rejected);
  });
  EXPECT_EQ(OkvSetupForm, nullptr);
}

// Exact halves are shown rounded away from zero, as the program's other
// numbers are: a current of 2.5 mA (-2.5 mA) as 3 mA (-3 mA), the distance
// of x = 193, 1912.5 m, as 1913 m, the time of x = 385, 38.25 us, as 38.3.
TEST_F(OkvWindow, ExactHalvesRoundAwayFromZero) {
  auto okv = sim::OkvBlock(kOkv, 187);
  okv->answers_by_data[{10, 2}] = {0x20, 0x80};  // 32800: +32 steps of 0.078125 mA
  okv->answers_by_data[{10, 3}] = {0xE0, 0x7F};  // 32736: -32 steps
  Place(kOkv, kOkvKind, okv);
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TOkvSetupForm&>(dialog);
    OkvTick(form);
    OkvTick(form);
    EXPECT_EQ(form.AD[2]->text().toStdString(), "3 mA");
    EXPECT_EQ(form.AD[3]->text().toStdString(), "-3 mA");
    form.PaintBox1MouseMove(193, 2);
    EXPECT_EQ(form.Ldist->text().toStdString(), "1913 [м]");
    form.PaintBox1MouseMove(385, 2);
    EXPECT_EQ(form.Lx->text().toStdString(), "38.3 [мкc]");
    EXPECT_EQ(form.Ldist->text().toStdString(), "3825 [м]");
    return static_cast<int>(QDialog::Rejected);
  });
}

TEST_F(OkvWindow, Id188OptionsAndAFailedStatus) {
  Place(kOkv, kOkvKind, sim::OkvBlock(kOkv, 188));
  block->SetMemory(203, 0x04);  // terminators off
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TOkvSetupForm&>(dialog);
    EXPECT_TRUE(form.TERM->isVisibleTo(&form));
    EXPECT_FALSE(form.TERM->isChecked());
    EXPECT_EQ(form.Val_SOS[1]->text().toStdString(), "5.88 [B] (270)");
    form.HiAMP[1]->click();
    EXPECT_EQ(block->Memory(203), 0x06);
    EXPECT_TRUE(form.HiAMP[1]->isChecked());
    EXPECT_EQ(lines::PaintedColour(form.HiAMP[1]), lines::Colour::kRed);
    // A unit that stops answering: the lamp red, the status leaves POWER1 off.
    block->SetFault(sim::BlockState::Fault::kSilent);
    OkvTick(form);
    EXPECT_EQ(lines::PaintedColour(form.Pilot), lines::Colour::kRed);
    EXPECT_EQ(form.Pilot->toolTip().toStdString(), "Нет связи с ОКВ по РУФ47");
    EXPECT_FALSE(form.POWER[0]->isEnabled());
    EXPECT_EQ(form.AD[0]->text().toStdString(), "XX");
    return static_cast<int>(QDialog::Rejected);
  });
}

TEST_F(OkvWindow, Id150HidesTheOutputsAndTheGraph) {
  Place(kOkv, kOkvKind, sim::OkvBlock(kOkv, 150));
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TOkvSetupForm&>(dialog);
    EXPECT_FALSE(form.GroupBox1->isVisibleTo(&form));
    EXPECT_FALSE(form.GroupBox2->isVisibleTo(&form));
    EXPECT_EQ(form.PageControl->indexOf(form.ReflectionPage), -1);
    EXPECT_TRUE(TakenOf(7).empty());
    OkvTick(form);
    EXPECT_FALSE(form.AD[4]->isVisibleTo(&form));
    EXPECT_FALSE(form.S[5]->isVisibleTo(&form));
    EXPECT_TRUE(form.S[1]->isVisibleTo(&form));
    return static_cast<int>(QDialog::Rejected);
  });
}

}  // namespace
