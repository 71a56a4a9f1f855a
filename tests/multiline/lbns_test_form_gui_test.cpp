// The ЛБН-С window on a simulated block over a pseudo-terminal: opened by
// the line search for a block of its kind, a tick's texts and lamps, a mode
// label click made while an exchange waits (it runs after it), and a
// screenshot.

#include "multiline/ui/lbns_test_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTimer>

#include <mutex>

#include "../lines/block_window_fixture.h"
#include "devkit/ui/family_kit.h"
#include "multiline/ui/register_multiline.h"
#include "sim/lbns_sim.h"
#include "support/window_test.h"

namespace {

constexpr uint8_t kLbns = 42;

class LbnsWindow : public blocktest::BlockWindow {
 protected:
  void SetUp() override {
    devkit::RegisterFamily("multiline", &multiline::RegisterMultiline);
    sim_ = sim::MakeLbnsBlock(kLbns);
    Place(kLbns, 40, sim_.state);
  }
  void TearDown() override {
    devkit::ForgetFamily("multiline");
    BlockWindow::TearDown();
  }
  sim::LbnsBlock sim_;
};

TEST_F(LbnsWindow, ShowsTheBlockAndTakesModeClicksOneExchangeAtATime) {
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TTestLbns&>(dialog);
    EXPECT_EQ(TestLbns, &form);
    EXPECT_EQ(form.windowTitle().toStdString(), "Тест блока ЛБН-С, Адрес 42");
    EXPECT_EQ(form.PollTimer()->objectName(), "Timer1");
    EXPECT_EQ(form.PollTimer()->interval(), 1000);
    EXPECT_EQ(form.PageControl1->currentIndex(), 1);
    EXPECT_TRUE(form.PanelText(0).rfind("ID=40 [", 0) == 0) << form.PanelText(0);
    form.Timer1Timer();
    EXPECT_EQ(form.ULINE->text().toStdString(), "Напряжение питания U= 23.9 В");
    EXPECT_EQ(form.m[2]->text().toStdString(), "K3 - Пожарный Активный");
    EXPECT_EQ(form.ComboChMode2[2]->currentIndex(), 1);
    EXPECT_EQ(form.PanelText(2), "Качество: 100 %");
    EXPECT_TRUE(form.MODE_TM1->isVisibleTo(&form));

    // A click on loop 4's mode label from inside a waiting exchange (the
    // window's message processing): it runs after that exchange.
    bool clicked = false;
    QTimer::singleShot(0, &form, [&] {
      QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
      QApplication::sendEvent(form.m[3], &press);
      clicked = true;
    });
    form.Timer1Timer();
    EXPECT_TRUE(clicked);
    {
      std::lock_guard<std::mutex> lock(block->mutex);
      EXPECT_EQ(sim_.live->parameter[4], 2);
    }
    form.Timer1Timer();
    EXPECT_EQ(form.m[3]->text().toStdString(), "K4 - Пожарный Пассивный");

    form.resize(760, 620);
    form.show();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(form, "multiline_lbns_adjust").empty());
    form.PageControl1->setCurrentIndex(0);
    form.Timer1Timer();
    EXPECT_EQ(form.LabelChState[0]->text().toStdString(), "X6:UIN1 - Норма");
    EXPECT_FALSE(testsupport::Screenshot(form, "multiline_lbns_overview").empty());
    return static_cast<int>(QDialog::Rejected);
  });
  EXPECT_EQ(TestLbns, nullptr);
}

}  // namespace
