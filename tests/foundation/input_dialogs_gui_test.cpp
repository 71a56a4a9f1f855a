// The shared small dialogs, shown as real windows by the Qt dialog handler
// and driven the way the operator would.
#include "foundation/input_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <string>

#include "foundation/dialog_seam.h"
#include "foundation/ui/input_forms.h"
#include "foundation/ui/qt_dialogs.h"
#include "support/qt_app.h"
#include "support/qt_dialog_fixture.h"
#include "support/window_test.h"

namespace {

// Sends one key press per character straight to the widget, so the focus does not matter. The
// events carry text and no key code, and sendEvent returns after the widget has handled them.
void TypeKeys(QWidget* target, const QString& keys) {
  for (const QChar c : keys) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &press);
  }
}

// The counterpart for keys without text, such as Escape and Return, which a form recognises by
// their code.
void PressKey(QWidget* target, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
}

using InputDialogsTest = testsupport::QtDialogFixture;
using testsupport::WhenShown;

TEST_F(InputDialogsTest, DigitsOnlyInputTakesASignedDecimalAndDropsLettersAndBlanks) {
  // Registered before the dialog is opened, because the call further down does not return until
  // the dialog closes. The callback therefore has to end by closing the form, or the test would
  // hang.
  WhenShown<TStringInputForm>([](TStringInputForm* form) {
    EXPECT_EQ(StringInputForm, form);
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Уставка"));
    EXPECT_EQ(form->Label->text(), QString::fromUtf8("Значение:"));
    EXPECT_EQ(form->OKButton->text(), QString::fromUtf8("О&К"));
    EXPECT_EQ(form->CancelButton->text(), QString::fromUtf8("Отменить"));
    EXPECT_EQ(form->height(), 160);
    EXPECT_EQ(form->width(), 500);
    EXPECT_EQ(form->Edit->maxLength(), 10);
    form->Edit->clear();
    // The filter judges single characters, not the number as a whole: the letters and the blank
    // are dropped, but a plus at the end is kept, giving "-12,5+".
    TypeKeys(form->Edit, QString::fromUtf8("-1a2 ,5ж+"));
    EXPECT_EQ(form->Edit->text(), "-12,5+");
    testsupport::Screenshot(*form, "string_input_form");
    form->OKButton->click();
  });
  std::string value = "7";
  EXPECT_EQ(InputStringWithPrompt("Уставка", "Значение:", value, 500, 10, true, false), IDOK);
  EXPECT_EQ(value, "-12,5+");
  // The global pointer is set while the form is open and must be null again once the call has
  // returned.
  EXPECT_EQ(StringInputForm, nullptr);
}

TEST_F(InputDialogsTest, CancelledInputStillHandsTheTextBackAndPasswordIsMasked) {
  WhenShown<TStringInputForm>([](TStringInputForm* form) {
    EXPECT_EQ(form->Label->text(), QString());
    EXPECT_EQ(form->width(), 400);
    EXPECT_EQ(form->Edit->echoMode(), QLineEdit::Password);
    // The typed text lands behind the "a" already there, so the initial text is not selected when
    // the form opens.
    TypeKeys(form->Edit, "b c");  // no digits-only filter
    form->CancelButton->click();
  });
  std::string value = "a";
  EXPECT_EQ(InputString("Имя", value, 0, false, true), IDCANCEL);
  // The text is handed back even on cancel, so a caller must go by the returned code and not by
  // whether the value changed.
  EXPECT_EQ(value, "ab c");
}

// A caller that names no maximum length (0) sets no limit: a long name or
// path typed in full comes back in full, not cut at the window's own 25.
TEST_F(InputDialogsTest, NoMaximumLengthTakesALongTextWhole) {
  const QString typed = QString::fromUtf8("Константинопольский Александр Вячеславович");
  // Guards the test itself: the name has 42 characters, and one that fitted into 25 would not show
  // a cut.
  ASSERT_GT(typed.size(), 25);
  WhenShown<TStringInputForm>([&typed](TStringInputForm* form) {
    TypeKeys(form->Edit, typed);
    form->OKButton->click();
  });
  std::string value;
  EXPECT_EQ(InputString("Введите ФИО начальника ПО", value, 0, false, false), IDOK);
  EXPECT_EQ(QString::fromStdString(value), typed);
}

TEST_F(InputDialogsTest, PasswordBoxGivesTheTextOnlyWhenConfirmed) {
  struct Case {
    bool confirm;
    bool result;
    std::string text;
  };
  for (const Case& c : {Case{true, true, "secret"}, Case{false, false, ""}}) {
    WhenShown<TInputPasswordBox>([&c](TInputPasswordBox* box) {
      EXPECT_EQ(box->windowTitle(), QString::fromUtf8("Доступ к изменениям параметров"));
      EXPECT_EQ(box->Label1->text(), QString::fromUtf8("Введите пароль:"));
      EXPECT_EQ(box->ePassword->echoMode(), QLineEdit::Password);
      EXPECT_EQ(box->ePassword->maxLength(), 32);
      EXPECT_EQ(box->bOK->text(), QString::fromUtf8("ОК"));
      EXPECT_EQ(box->bCancel->text(), QString::fromUtf8("Отмена"));
      // Typed in both cases, so the cancelled one shows that neither the typed text nor the old
      // value comes back: the result is emptied. InputString behaves differently and returns the
      // text on cancel.
      box->ePassword->setText("secret");
      if (c.confirm) testsupport::Screenshot(*box, "input_password_box");
      (c.confirm ? box->bOK : box->bCancel)->click();
    });
    std::string text = "old";
    EXPECT_EQ(AskPassword(text), c.result);
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(InputDialogsTest, ShortMessageGrowsTheFontAndLongOneGrowsTheWindow) {
  // This call returns while the window is still open, so the form is examined directly afterwards
  // and no callback is needed.
  ShowMessageWindow("Одна строка", "Сообщение", true, false);
  ASSERT_NE(MessageForm, nullptr);
  TMessageForm* first = MessageForm;
  EXPECT_TRUE(first->CloseButton->isVisible());
  EXPECT_FALSE(first->OkButton->isVisible());
  EXPECT_TRUE(first->Image->isVisible());
  EXPECT_EQ(first->CloseButton->text(), QString::fromUtf8("  Закрыть"));
  EXPECT_EQ(first->Memo->font().pointSize(), 16);
  EXPECT_TRUE(first->Memo->isReadOnly());
  testsupport::Screenshot(*first, "message_form");

  // A second message replaces the first.
  std::string long_text;
  for (int i = 0; i < 60; ++i) long_text += "Строка " + std::to_string(i) + "\n";
  ShowMessageWindow(long_text, "Длинное", false, false);
  ASSERT_NE(MessageForm, nullptr);
  // The first form has been replaced by now, so its pointer is good for comparing and must not be
  // followed.
  EXPECT_NE(MessageForm, first);
  int top_levels = 0;
  // The list includes hidden windows, so a count of one means that the first form was destroyed
  // and not merely hidden.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<TMessageForm*>(w)) ++top_levels;
  EXPECT_EQ(top_levels, 1);
  EXPECT_TRUE(MessageForm->OkButton->isVisible());
  EXPECT_FALSE(MessageForm->CloseButton->isVisible());
  EXPECT_FALSE(MessageForm->Image->isVisible());
  // Sixty lines make the window grow by ten steps of 15 by 20 pixels, from 400 by 180 to 550 by
  // 380.
  EXPECT_EQ(MessageForm->width(), 400 + 10 * 15);
  EXPECT_EQ(MessageForm->height(), 180 + 10 * 20);

  // Esc closes it and clears the pointer.
  PressKey(MessageForm, Qt::Key_Escape);
  // Lets the events queued by the closing run before the pointer is checked.
  QApplication::processEvents();
  EXPECT_EQ(MessageForm, nullptr);
}

TEST_F(InputDialogsTest, FormattedMessageIsModalWithTheApplicationTitle) {
  WhenShown<TMessageForm>([](TMessageForm* form) {
    EXPECT_TRUE(form->isModal());
    EXPECT_EQ(form->Memo->toPlainText(), QString::fromUtf8("Адрес 12 не отвечает"));
    EXPECT_TRUE(form->CloseButton->isVisible());
    // Return closes the form just as Escape does. The window is modal here, so without this key
    // press the call below would not come back.
    PressKey(form, Qt::Key_Return);
  });
  ShowMessageWindowFmt("Адрес %d не %s", 12, "отвечает");
  QApplication::processEvents();
  EXPECT_EQ(MessageForm, nullptr);
}

TEST_F(InputDialogsTest, ChoiceListChoosesAValueOrClosesWhenTheMouseLeaves) {
  WhenShown<Tchoice_form>([](Tchoice_form* form) {
    ASSERT_EQ(form->buttons.size(), 3u);
    EXPECT_EQ(form->buttons[1]->text(), QString::fromUtf8("Среднее"));
    // The current value "Высокое" is the third item, hence index 2. That item has no comma, so its
    // label is its value as well.
    EXPECT_EQ(form->current_index, 2);
    // Each button takes a 48 pixel row: three rows and 12 pixels of margin give 156, and the third
    // button starts at 2 * 48 + 8 = 104.
    EXPECT_EQ(form->height(), 3 * 48 + 12);
    EXPECT_EQ(form->buttons[2]->geometry(), QRect(8, 2 * 48 + 8, form->width() - 16, 42));
    testsupport::Screenshot(*form, "choice_form");
    form->buttons[1]->click();
  });
  EXPECT_EQ(foundation::ChooseValue("Низкое,1|Среднее,2|Высокое", "Высокое", "none"), "2");

  WhenShown<Tchoice_form>([](Tchoice_form* form) {
    EXPECT_EQ(form->current_index, 0);  // no item matches
    // Nothing is clicked here: the form has to notice that the cursor is no longer over it and
    // close by itself, and the call then returns its third argument.
    form->move(form->x() + 5000, form->y() + 5000);  // the cursor is now outside
  });
  EXPECT_EQ(foundation::ChooseValue("Один|Два", "Три", "none"), "none");

  WhenShown<Tchoice_form>([](Tchoice_form* form) { PressKey(form, Qt::Key_Escape); });
  EXPECT_EQ(foundation::ChooseValue("Один", "Один", "none"), "none");
}

TEST_F(InputDialogsTest, ReplaceDialogHandsBackBothEdits) {
  WhenShown<TTextReplaceForm>([](TTextReplaceForm* form) {
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Замена текста"));
    EXPECT_EQ(form->FindEdit->text(), "old");
    form->ReplaceEdit->setText("new");
    testsupport::Screenshot(*form, "text_replace_form");
    form->OKButton->click();
  });
  // Both strings go in as the initial texts and come back with the edited ones when the dialog is
  // confirmed.
  std::string find = "old", replace;
  EXPECT_TRUE(foundation::AskTextReplace(find, replace));
  EXPECT_EQ(find, "old");
  EXPECT_EQ(replace, "new");
  WhenShown<TTextReplaceForm>([](TTextReplaceForm* form) { form->CancelButton->click(); });
  EXPECT_FALSE(foundation::AskTextReplace(find, replace));
}

TEST(ChoicesText, ItemsSplitIntoLabelsAndValues) {
  const auto one = foundation::ParseChoices("Только");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].value, "Только");
  const auto items = foundation::ParseChoices("a,1|b|c,3");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].label, "a");
  EXPECT_EQ(items[0].value, "1");
  EXPECT_EQ(items[1].value, "b");
  // The lookup goes by value and not by label: "3" belongs to the item labelled "c".
  EXPECT_EQ(foundation::CurrentChoiceIndex(items, "3"), 2);
  // An unknown value gives 0, the same as a match on the first item, so the index alone does not
  // tell whether anything matched.
  EXPECT_EQ(foundation::CurrentChoiceIndex(items, "x"), 0);
  // Code 8 is the backspace; if the filter refused it, the operator could not erase a digit. Both
  // the point and the comma pass, while "e" is refused, so exponents cannot be typed.
  for (char32_t key : {U'0', U'9', U'-', U'+', U'.', U',', char32_t{8}}) EXPECT_TRUE(foundation::IsDigitsOnlyKey(key));
  for (char32_t key : {U'a', U' ', U'ж', U'e'}) EXPECT_FALSE(foundation::IsDigitsOnlyKey(key));
}

}  // namespace
