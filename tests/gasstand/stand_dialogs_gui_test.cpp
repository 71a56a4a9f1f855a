// The stand's small dialogs and frames: the password that closes by itself
// once it matches and Enter that cancels, the serial arrows, the operator
// choice, the unsaved-results answers, a press on a valve frame's name in
// its parent's coordinates, and the edges of a control's rectangle.

#include "gasstand/ui/stand_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include "support/qt_app.h"
#include "support/window_test.h"

namespace {

using namespace gasstand_ui;

// These tests build each small dialog or frame on its own, without the stand window, and drive it
// by setting texts, clicking buttons or sending Qt events. What is checked is the outcome a caller
// would see: the dialog's result code, whether it is still visible, the text left in an edit, or
// the coordinates passed to a handler. The dialogs are opened with show and not run modally, so
// the test keeps control between steps.
class StandDialogs : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::EnsureApp(); }
};

// sendEvent delivers the press before it returns, so an event on the stack is enough and the
// effect can be checked on the next line.
void Key(QWidget* target, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
}

TEST_F(StandDialogs, PasswordClosesItselfOnceTheTextMatches) {
  TFormPass dialog(nullptr);
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Введите пароль");
  EXPECT_EQ(dialog.Edit1->echoMode(), QLineEdit::Password);
  // Every typed character shows as "*".
  EXPECT_EQ(dialog.Edit1->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, dialog.Edit1), '*');
  dialog.Password = "Kap7";
  dialog.show();
  testsupport::Screenshot(dialog, "gasstand_form_pass");
  dialog.Edit1->setText("kap7");  // letter case counts
  EXPECT_TRUE(dialog.isVisible());
  // A text that merely begins with the password must not close the dialog; the whole text is
  // compared.
  dialog.Edit1->setText("Kap7x");
  EXPECT_TRUE(dialog.isVisible());
  // setText leaves the cursor at the end, so this removes the "x". The text becomes "Kap7" and the
  // dialog closes with no button pressed.
  dialog.Edit1->backspace();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), kModalOk);
}

TEST_F(StandDialogs, EnterAndEscapeCancelThePassword) {
  for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    TFormPass dialog(nullptr);
    dialog.Password = "1";
    dialog.show();
    // A text that does not match, so the dialog is still open when the key arrives.
    dialog.Edit1->setText("2");
    Key(dialog.Edit1, key);
    EXPECT_FALSE(dialog.isVisible()) << key;
    EXPECT_EQ(dialog.result(), kModalCancel) << key;
  }
}

TEST_F(StandDialogs, SerialArrows) {
  struct Case {
    const char* before;
    bool up;
    const char* after;
  };
  // Down leaves 0 and negative numbers alone, while up adds one to any of them. Text that is no
  // number counts as 0, so "x" goes up to "1". The step from 65535 to 65536 shows that the arrows
  // do not stop at 16 bits.
  const Case cases[] = {{"0", false, "0"}, {"-5", false, "-5"}, {"-5", true, "-4"}, {"7", false, "6"},
                        {"7", true, "8"},  {"x", true, "1"},    {"65535", true, "65536"}};
  TFormBlockId dialog(nullptr);
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Ввод серийного номера");
  EXPECT_EQ(dialog.EditYear->text().toStdString(), "10");
  EXPECT_EQ(dialog.EditNum->text().toStdString(), "0");
  for (const Case& c : cases) {
    dialog.EditNum->setText(QString::fromUtf8(c.before));
    (c.up ? dialog.UpNum : dialog.DownNum)->click();
    EXPECT_EQ(dialog.EditNum->text().toStdString(), c.after) << c.before << (c.up ? " up" : " down");
  }
}

TEST_F(StandDialogs, OperatorChoice) {
  TSelOperator dialog(nullptr);
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Выбор оператора");
  dialog.ListBox1->addItems({"Иванов", "Петров"});
  dialog.show();
  EXPECT_FALSE(dialog.ButtonOK->isEnabled());
  // The row's rectangle is in the viewport's coordinates, which is why both mouse events go to the
  // viewport and not to the list. The dialog was shown first so that the list is laid out.
  const QRect rect = dialog.ListBox1->visualItemRect(dialog.ListBox1->item(1));
  QMouseEvent press(QEvent::MouseButtonPress, rect.center(), dialog.ListBox1->viewport()->mapToGlobal(rect.center()),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, rect.center(),
                      dialog.ListBox1->viewport()->mapToGlobal(rect.center()), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(dialog.ListBox1->viewport(), &press);
  QApplication::sendEvent(dialog.ListBox1->viewport(), &release);
  EXPECT_TRUE(dialog.ButtonOK->isEnabled());
  EXPECT_EQ(dialog.ListBox1->currentRow(), 1);
  // Cancel holds even with an operator chosen and OK enabled.
  dialog.Button2->click();
  EXPECT_EQ(dialog.result(), kModalCancel);
}

TEST_F(StandDialogs, UnsavedResultsAnswers) {
  // Three different answers, so the caller can tell closing without saving from staying. Each
  // needs a new dialog, as a click ends it.
  const std::pair<int, int> answers[] = {{0, kModalOk}, {1, kModalNoSave}, {2, kModalCancel}};
  for (const auto& [button, result] : answers) {
    TFormKalibSave dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Подтверждение");
    EXPECT_EQ(dialog.Label1->text().toStdString(), "Результаты не были сохранены в файл...");
    dialog.show();
    (button == 0 ? dialog.BitBtnSave : button == 1 ? dialog.BitBtn1 : dialog.BitBtn2)->click();
    EXPECT_EQ(dialog.result(), result);
  }
}

TEST_F(StandDialogs, ValveFramePressInItsParentsCoordinates) {
  QWidget parent;
  parent.resize(300, 200);
  TFrameKlapan frame(&parent, "EV9");
  frame.move(100, 50);
  EXPECT_EQ(frame.Label1->pos(), QPoint(5, 10));
  QPoint seen;
  Qt::MouseButton seen_button = Qt::NoButton;
  // Called straight on the frame before SetMouseDown, to show that a press with no handler set is
  // harmless.
  frame.Label1MouseDown(Qt::LeftButton, 3, 4);  // no handler yet: nothing
  frame.SetMouseDown([&](TFrameKlapan&, Qt::MouseButton b, int x, int y) {
    seen = QPoint(x, y);
    seen_button = b;
  });
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 4), frame.Label1->mapToGlobal(QPointF(3, 4)),
                    Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(frame.Label1, &press);
  // The press at (3, 4) in the label, plus the label's place (5, 10) in the frame, plus the
  // frame's place (100, 50) in the parent, gives (108, 64).
  EXPECT_EQ(seen, QPoint(108, 64));
  EXPECT_EQ(seen_button, Qt::RightButton);
  frame.Image1MouseDown(Qt::LeftButton, 3, 4);
  // For the picture only the frame's place is added: (3 + 100, 4 + 50) is (103, 54).
  EXPECT_EQ(seen, QPoint(103, 54));
}

TEST_F(StandDialogs, PointInControlIncludesBothEdges) {
  QWidget control;
  control.setGeometry(10, 20, 30, 40);
  EXPECT_TRUE(PointInControl(control, 10, 20));
  // The far edges count as inside: 10 + 30 is 40 and 20 + 40 is 60. QRect::contains would refuse
  // this point, as its last column is 39 and its last row 59.
  EXPECT_TRUE(PointInControl(control, 40, 60));
  EXPECT_FALSE(PointInControl(control, 9, 20));
  EXPECT_FALSE(PointInControl(control, 41, 60));
  EXPECT_FALSE(PointInControl(control, 20, 61));
}

}  // namespace
