// The УО block's test window on a simulated line over a pseudo-terminal:
// opened by the line search's test action, its caption, electrodes, link
// lamp, serial-number block and status line after ticks, the double click
// that writes a new serial number, and a screenshot.

#include "lines/ui/uo_test_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>

#include <memory>
#include <string>

#include "block_window_fixture.h"
#include "devkit/eser_num.h"
#include "support/window_test.h"

namespace {

constexpr uint8_t kUo = 12;

std::string UoLabelText(const QLabel* label) { return label->text().toStdString(); }

class UoWindow : public blocktest::BlockWindow {
 protected:
  void SetUp() override {
    // 0x0105 is 261 in decimal, the version the caption must show.
    auto uo = sim::UoBlock(kUo, 0x0105);
    const uint8_t number[8] = {0xC8, 0x1E, 0x14, 0x0A, 0x0E, 0x03, 0x7D, 0x35};
    // The electronic number lies in bytes 24 to 31, the same place the test reads back after the
    // double click.
    for (int i = 0; i < 8; ++i) uo->SetMemory(static_cast<uint8_t>(24 + i), number[i]);
    Place(kUo, 16, uo);
  }
};

TEST_F(UoWindow, OpenedByTheSearchShowsTheBlockAndWritesASerialNumber) {
  OpenFromSearch([&](QDialog& dialog) {
    auto& form = dynamic_cast<TUoTestForm&>(dialog);
    EXPECT_EQ(UoTestForm, &form);
    // A setting shared by the program: it is 0 while this window is open and must be 1 again once
    // it has closed, as the last line checks.
    EXPECT_EQ(AskOnRetryExhausted, 0);
    EXPECT_TRUE(form.windowTitle().startsWith(QString::fromUtf8("УО ADR=12 ID=150 VER=261 [")))
        << form.windowTitle().toStdString();
    EXPECT_TRUE(form.Timer->isActive());
    EXPECT_EQ(form.Timer->interval(), 500);
    // The handler is called directly instead of waiting for the 500 ms timer, so the status line
    // can be held to an exact count of 3.
    for (int i = 0; i < 3; ++i) form.TimerTimer();
    EXPECT_TRUE(QRegularExpression(QString::fromUtf8("^Обменов: 3, Ошибок: 0, Время опроса: \\d+ мс$"))
                    .match(form.StatusBar->currentMessage())
                    .hasMatch())
        << form.StatusBar->currentMessage().toStdString();
    EXPECT_EQ(form.StatusBar->toolTip().toStdString(), "ОК.");
    EXPECT_EQ(UoLabelText(form.LabelDate), "Дата производства контроллера: 10:20:30  14/03/2025");
    EXPECT_EQ(UoLabelText(form.LabelSerNum), "C81E140A0E037D35");
    EXPECT_EQ(lines::PaintedColour(form.e[0]), lines::Colour::kAqua);
    EXPECT_EQ(lines::PaintedColour(form.e[3]), lines::Colour::kActiveBorder);
    EXPECT_EQ(lines::PaintedColour(form.s[3]), lines::Colour::kWhite);
    EXPECT_EQ(lines::PaintedColour(form.u[1]), lines::Colour::kAqua);
    EXPECT_EQ(UoLabelText(form.Tmpr), "Т=21");
    EXPECT_EQ(lines::PaintedColour(form.LinkLamp), lines::Colour::kLime);
    EXPECT_EQ(form.LinkLamp->toolTip().toStdString(), "связи по РУФ-47 в норме");
    EXPECT_EQ(form.u[2]->toolTip().toStdString(),
              "Уровень с гистерезисом срабатывет при затоплении 3-ого электрода отпускается при осушении 2-ого");

    form.resize(520, 420);
    form.show();
    // Lets the shown window handle its pending layout and paint events before the picture is
    // taken.
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(form, "lines_uo_test_form").empty());

    // A double click on the serial label writes a new number.
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The event is delivered at once, and the handler has finished when the call returns, so the
    // block's memory can be read straight away.
    QApplication::sendEvent(form.LabelSerNum, &click);
    uint8_t stored[8];
    for (int i = 0; i < 8; ++i) stored[i] = block->Memory(static_cast<uint8_t>(24 + i));
    EXPECT_TRUE(IsValidESerNum(stored));
    // The label is compared after a further poll, with the bytes read from the block. Here the
    // number is shown without dashes, as in the first check of this label.
    form.TimerTimer();
    EXPECT_EQ(UoLabelText(form.LabelSerNum), devkit::ESerNumHexText(stored, false));

    // Silenced: the hint names the failed command, the lamp turns red/yellow.
    block->SetFault(sim::BlockState::Fault::kSilent);
    // A single unanswered poll is enough to change both the hint and the lamp; the earlier good
    // cycles do not delay it.
    form.TimerTimer();
    EXPECT_EQ(form.StatusBar->toolTip().toStdString(), "Ошибка (ком.2)");
    EXPECT_EQ(form.LinkLamp->toolTip().toStdString(), "Нет связи по РУФ-47");
    // The result handed back to the search that opened the window. The checks below run after the
    // window is gone, when its global pointer must be null.
    return static_cast<int>(QDialog::Rejected);
  });
  EXPECT_EQ(UoTestForm, nullptr);
  EXPECT_EQ(AskOnRetryExhausted, 1);
}

}  // namespace
