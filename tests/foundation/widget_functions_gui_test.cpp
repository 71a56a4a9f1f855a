/*
 * Checks the helpers that mark a control with invalid input, look for a font family and convert
 * line ends between text boxes and files. The tests need an application object wherever widgets or
 * the font database are used; the family list check and the conversions work on plain values.
 * Results are read back from the widgets' own palette, hint and text.
 */
#include "foundation/ui/widget_functions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextDocument>

#include "foundation/my_ini_file.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"

namespace {

// Has to equal the background that MarkInvalidInput sets, as the palettes are compared with it
// exactly.
const QColor kLightRed(0xFF, 0xCC, 0xCC);

TEST(MarkInvalidInput, EditBoxTurnsLightRedAndBack) {
  testsupport::EnsureApp();
  QLineEdit edit;
  // The normal background depends on the style and the platform, so it is taken from the
  // application palette for this widget and not written as a constant.
  const QColor normal = QApplication::palette(&edit).color(QPalette::Base);
  // With a background that is light red from the start the checks below would prove nothing.
  ASSERT_NE(normal, kLightRed);

  MarkInvalidInput(&edit, std::string("Неверный адрес"));
  EXPECT_EQ(edit.toolTip(), QString::fromUtf8("Неверный адрес"));
  EXPECT_EQ(edit.palette().color(QPalette::Base), kLightRed);

  MarkInvalidInput(&edit, QString("Число вне диапазона"));  // a second mark replaces the hint
  EXPECT_EQ(edit.toolTip(), QString::fromUtf8("Число вне диапазона"));

  // Empty text is the way to unmark: it clears the hint and brings the normal background back
  // together.
  MarkInvalidInput(&edit, std::string());
  EXPECT_TRUE(edit.toolTip().isEmpty());
  EXPECT_EQ(edit.palette().color(QPalette::Base), normal);
}

TEST(MarkInvalidInput, OtherControlsGetOnlyTheHint) {
  testsupport::EnsureApp();
  QLabel label;
  const QPalette before = label.palette();
  MarkInvalidInput(&label, QString("Ошибка"));
  EXPECT_EQ(label.toolTip(), QString::fromUtf8("Ошибка"));
  EXPECT_EQ(label.palette().color(QPalette::Base), before.color(QPalette::Base));
  EXPECT_EQ(label.palette().color(QPalette::Window), before.color(QPalette::Window));
  MarkInvalidInput(&label, QString());
  EXPECT_TRUE(label.toolTip().isEmpty());
  MarkInvalidInput(nullptr, QString("ignored"));  // no control: nothing happens
}

TEST(FontExists, InstalledAndMissingFamilies) {
  testsupport::EnsureApp();
  const QStringList families = QFontDatabase::families();
  // A machine without fonts gives an empty list, on which front() must not be called.
  if (families.isEmpty()) GTEST_SKIP() << "no fonts installed";
  EXPECT_TRUE(FontExists(families.front()));
  // The family is found in another letter case too.
  EXPECT_TRUE(FontExists(families.front().toUpper()));
  EXPECT_FALSE(FontExists("No Such Font Family 7f3a"));
  EXPECT_FALSE(FontExists(QString()));
}

TEST(FontExists, OnlyTheFirst31CharactersCount) {
  const QString long_family = "Very Long Font Family Name For Tests";  // 36 characters
  const QStringList families = {"Arial", long_family};
  EXPECT_TRUE(foundation::FontFamilyListHas(families, "arial"));
  // A shorter name that merely begins a family does not match: names are compared whole once they
  // are cut to 31 characters.
  EXPECT_FALSE(foundation::FontFamilyListHas(families, "Aria"));
  EXPECT_TRUE(foundation::FontFamilyListHas(families, long_family.left(31)));
  EXPECT_TRUE(foundation::FontFamilyListHas(families, long_family.left(31) + "whatever follows"));
  // The 31st character of the long name is the blank after "For". Without it 30 characters are
  // compared with 31, so even a missing blank makes the names differ.
  EXPECT_FALSE(foundation::FontFamilyListHas(families, long_family.left(30)));
  EXPECT_FALSE(foundation::FontFamilyListHas(families, ""));
}

}  // namespace

// A multi-line value typed into a text box goes into the settings with the
// files' CR LF line ends and comes back into the box with the same lines.
TEST(WidgetLineEnds, MultiLineValueRoundTripsBetweenBoxAndFile) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  QPlainTextEdit box;
  box.setPlainText(QString::fromUtf8("Первая строка\n\nтретья \\ строка"));
  const std::string typed = foundation::WidgetTextToCrLf(box.toPlainText());
  EXPECT_EQ(typed, "Первая строка\r\n\r\nтретья \\ строка");
  {
    // The writer goes out of scope before the file is opened again, so the text read back has come
    // through the file.
    TMYIniFile ini(dir.File("keys.prm"));
    ini.WriteMultiLineString("Params", "Note", typed);
  }
  TMYIniFile ini(dir.File("keys.prm"));
  QPlainTextEdit shown;
  shown.setPlainText(foundation::CrLfToWidgetText(ini.ReadMultiLineString("Params", "Note", "")));
  // The empty line comes back holding a blank, as the file format has it.
  EXPECT_EQ(shown.toPlainText(), QString::fromUtf8("Первая строка\n \nтретья \\ строка"));
  EXPECT_EQ(shown.document()->blockCount(), 3);

  EXPECT_EQ(foundation::CrLfToWidgetText("a\r\nb\rc\nd"), QString("a\nb\rc\nd"));  // only pairs are line ends
  EXPECT_EQ(foundation::WidgetTextToCrLf(QString("a\nb\r\nc")), "a\r\nb\r\nc");    // no CR doubled
}
