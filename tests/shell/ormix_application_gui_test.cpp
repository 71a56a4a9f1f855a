#include "shell/ui/ormix_application.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <QAbstractButton>
#include <QMessageBox>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "foundation/interface_language.h"

#include "foundation/program_globals.h"
#include "platform/codepage.h"
#include "support/program_log.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"

namespace {

TEST(ExceptionBox, TextsOfStandardAndOtherExceptions) {
  EXPECT_EQ(shell::ExceptionBoxText(std::make_exception_ptr(std::runtime_error("Нет места на диске"))),
            "Нет места на диске");
  EXPECT_EQ(shell::ExceptionBoxText(std::make_exception_ptr(0)), "Произошло неизвестное исключение !");
  EXPECT_EQ(shell::ExceptionBoxText(std::make_exception_ptr(std::string("text"))),
            "Произошло неизвестное исключение !");
  EXPECT_EQ(shell::ExceptionBoxText(nullptr), "Произошло неизвестное исключение !");
}

TEST(ExceptionBox, ShownAndLogged) {
  testsupport::EnsureApp();
  testsupport::ScopedProgramLog log;
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Произошло неизвестное исключение !", IDOK);
  try {
    throw 0;
  } catch (...) {
    shell::ShowCurrentException();
  }
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_NE(dialogs.Shown()[0].flags & MB_ICONERROR, 0u);
  ASSERT_FALSE(log.Lines().empty());
  EXPECT_NE(log.Lines().back().find("ERROR\tПроизошло неизвестное исключение !"), std::string::npos);
}

struct ButtonCase {
  const char* locale;
  const char* yes;
  const char* no;
};

// Runs in a child process: starts the program's application object in the
// case's locale and ends with 0 when a box's Yes and No buttons read as
// expected.
[[noreturn]] void StartAppAndCheckButtons(const ButtonCase& c) {
  ::setenv("LC_ALL", c.locale, 1);
  static int argc = 1;
  static char name[] = "ormix";
  static char* argv[] = {name, nullptr};
  TOrmixApplication app(argc, argv);
  QMessageBox box;
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  const bool russian_ui = !EnglishUi.load();
  const bool ok = box.button(QMessageBox::Yes)->text() == QString::fromUtf8(c.yes) &&
                  box.button(QMessageBox::No)->text() == QString::fromUtf8(c.no) &&
                  russian_ui == (c.locale[0] == 'r');
  ::_exit(ok ? 0 : 1);
}

// The application object loads Qt's own Russian texts when the interface is
// Russian, so the standard buttons of the boxes read "Да" and "Нет"; an
// English interface keeps Qt's English. Each language starts its own
// application object in a child process.
TEST(QtTranslation, StandardButtonsFollowTheInterfaceLanguage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const ButtonCase cases[] = {
      {"ru_RU.UTF-8", "&Да", "&Нет"},
      {"en_US.UTF-8", "&Yes", "&No"},
  };
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EXIT(StartAppAndCheckButtons(c), ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
