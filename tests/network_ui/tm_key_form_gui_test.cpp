// The touch-memory key dialog: its texts, the lamp and the OK button that
// follow every change of the code, the key record that takes every change
// of either edit, the opener's key shown from the start, and the buttons
// either side of the window's centre.

#include "network/ui/tm_key_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "support/qt_app.h"
#include "support/window_test.h"

namespace {

QColor Lamp(const TTmKeyForm& form) { return form.ShapeOK->palette().color(QPalette::Window); }

std::string Hex(const uint8_t code[8]) { return Ds1990CodeToHex(code); }

TEST(TmKeyForm, TextsOfTheDialog) {
  testsupport::EnsureApp();
  TTmKeyForm form(nullptr);
  EXPECT_EQ(form.windowTitle().toStdString(), "Ключ TOUCH MEMORY");
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(form.BitBtnOK->text().toStdString(), "       OK");
  EXPECT_EQ(form.BitBtnCancel->text().toStdString(), "   Отмена");
  EXPECT_TRUE(form.BitBtnOK->isDefault());
  std::vector<std::string> labels;
  for (const QLabel* label : form.findChildren<QLabel*>()) labels.push_back(label->text().toStdString());
  for (const char* text : {"Ключ:", "Пример:", "66000000FBC52B01", "Владелец:"})
    EXPECT_NE(std::find(labels.begin(), labels.end(), text), labels.end()) << text;
  // Created cleared: no code, a red lamp and no OK.
  for (uint8_t b : form.Key().code) EXPECT_EQ(b, 0);
  EXPECT_EQ(form.Key().name[0], 0);
  EXPECT_EQ(Lamp(form), QColor(255, 0, 0));
  EXPECT_FALSE(form.BitBtnOK->isEnabled());
}

TEST(TmKeyForm, TheLampAndOkFollowEveryChangeOfTheCode) {
  testsupport::EnsureApp();
  TTmKeyForm form(nullptr);
  struct Case {
    const char* typed;
    bool valid;
    uint8_t byte0, byte7;
  };
  const Case cases[] = {
      {"66000000FBC52B01", true, 0x01, 0x66},   // the example: family 01, CRC 66
      {"66000000fbc52b01", true, 0x01, 0x66},   // small letters alike
      {"0000000000000000", false, 0x00, 0x00},  // CRC right, but all zero
      {"67000000FBC52B01", false, 0x01, 0x67},  // CRC wrong; the bytes are kept
      {"66000000FBC52B0", false, 0x00, 0x66},   // one digit short: the missing one is 0
  };
  for (const Case& c : cases) {
    form.EditKey->setText(QString::fromLatin1(c.typed));
    EXPECT_EQ(form.CodeValid(), c.valid) << c.typed;
    EXPECT_EQ(form.BitBtnOK->isEnabled(), c.valid) << c.typed;
    EXPECT_EQ(Lamp(form), c.valid ? QColor(0, 255, 0) : QColor(255, 0, 0)) << c.typed;
    EXPECT_EQ(form.Key().code[0], c.byte0) << c.typed;
    EXPECT_EQ(form.Key().code[7], c.byte7) << c.typed;
  }
  // OK with an invalid code does nothing (and shows nothing).
  form.BitBtnOKClick();
  EXPECT_EQ(form.result(), QDialog::Rejected);
  form.EditKey->setText("66000000FBC52B01");
  form.BitBtnOK->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(Hex(form.Key().code), "66000000FBC52B01");
}

TEST(TmKeyForm, TheNameGoesIntoTheRecordCutTo63Characters) {
  testsupport::EnsureApp();
  TTmKeyForm form(nullptr);
  form.EditName->setText(QString::fromUtf8("Иванов И.И."));
  EXPECT_EQ(cp::Cp1251ToUtf8(form.Key().name), "Иванов И.И.");
  const std::string seventy(70, 'x');
  form.EditName->setText(QString::fromStdString(seventy));
  EXPECT_EQ(std::string(form.Key().name), std::string(63, 'x'));
  EXPECT_EQ(form.Key().name[63], 0);
  form.EditName->setText(QString());
  EXPECT_EQ(form.Key().name[0], 0);
}

TEST(TmKeyForm, TheOpenersKeyIsShownWithItsStateFromTheStart) {
  testsupport::EnsureApp();
  SDs1990Key key{};
  ASSERT_TRUE(ParseDs1990Code(key.code, "66000000FBC52B01"));
  key.SetName("Петров");
  {
    TTmKeyForm form(nullptr);
    form.SetKey(key);
    EXPECT_EQ(form.EditKey->text().toStdString(), "66000000FBC52B01");
    EXPECT_EQ(form.EditName->text().toStdString(), "Петров");
    EXPECT_TRUE(form.BitBtnOK->isEnabled());
    EXPECT_EQ(Lamp(form), QColor(0, 255, 0));
    // Cancel: the opener reads nothing; its own record is unchanged.
    form.EditKey->setText("67000000FBC52B01");
    form.BitBtnCancel->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(Hex(key.code), "66000000FBC52B01");
  }
  // A key with an empty code: red from the start.
  TTmKeyForm form(nullptr);
  form.SetKey(SDs1990Key{});
  EXPECT_FALSE(form.BitBtnOK->isEnabled());
  EXPECT_EQ(Lamp(form), QColor(255, 0, 0));
}

TEST(TmKeyForm, ButtonsSitEitherSideOfTheCentre) {
  testsupport::EnsureApp();
  TTmKeyForm form(nullptr);
  for (int width : {420, 700}) {
    form.resize(width, form.height());
    form.show();
    QApplication::processEvents();
    const QWidget* panel = form.ButtonPanel;
    const int centre = panel->width() / 2;
    EXPECT_EQ(form.BitBtnOK->geometry().right() + 1, centre - 4) << width;
    EXPECT_EQ(form.BitBtnCancel->x(), centre + 4) << width;
    EXPECT_EQ(panel->mapTo(&form, QPoint(centre, 0)).x(), form.width() / 2) << width;
  }
  form.EditKey->setText("66000000FBC52B01");
  form.EditName->setText(QString::fromUtf8("Иванов И.И."));
  form.resize(420, form.height());
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(form, "network_tm_key_form").empty());
}

}  // namespace
