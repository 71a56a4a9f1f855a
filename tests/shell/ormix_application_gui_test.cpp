#include "shell/ui/ormix_application.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "foundation/program_globals.h"
#include "platform/codepage.h"
#include "support/program_log.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"

namespace {

TEST(ExceptionBox, TextsOfStandardAndOtherExceptions) {
  EXPECT_EQ(ExceptionBoxText(std::make_exception_ptr(std::runtime_error("Нет места на диске"))),
            "Нет места на диске");
  EXPECT_EQ(ExceptionBoxText(std::make_exception_ptr(0)), "Произошло неизвестное исключение !");
  EXPECT_EQ(ExceptionBoxText(std::make_exception_ptr(std::string("text"))), "Произошло неизвестное исключение !");
  EXPECT_EQ(ExceptionBoxText(nullptr), "Произошло неизвестное исключение !");
}

TEST(ExceptionBox, ShownAndLogged) {
  testsupport::EnsureApp();
  testsupport::ScopedProgramLog log;
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Произошло неизвестное исключение !", IDOK);
  try {
    throw 0;
  } catch (...) {
    ShowCurrentException();
  }
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_NE(dialogs.Shown()[0].flags & MB_ICONERROR, 0u);
  ASSERT_FALSE(log.Lines().empty());
  EXPECT_NE(log.Lines().back().find("ERROR\tПроизошло неизвестное исключение !"), std::string::npos);
}

}  // namespace
