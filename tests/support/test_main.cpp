// main() of every test program: any message box that a test did not
// prepare an answer for fails that test, and every test starts with no key
// held.

#include <gtest/gtest.h>

#include <QApplication>

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "support/key_chord.h"
#include "support/scripted_dialogs.h"

namespace {

class DialogGuard : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    testsupport::InstallFailingDialogHandler();
    // A key press an earlier test sent leaves its modifiers as the
    // application's keyboard state; no test may find them held.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) testsupport::LetGoOfKeys();
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The user's locale as the program runs with it (Qt sets it when the
  // application object is made; LANG=ru_RU.UTF-8 on the program's desktops),
  // with UTF-8 characters and the numbers of the C locale.
  if (!std::setlocale(LC_ALL, "")) std::setlocale(LC_ALL, "C.UTF-8");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  std::setlocale(LC_NUMERIC, "C");
  // Tests find their fixtures and built programs through these.
  ::setenv("ORMIX_SOURCE_DIR", ORMIX_SOURCE_DIR, 0);
  ::setenv("ORMIX_BINARY_DIR", ORMIX_BINARY_DIR, 0);
  ::setenv("ORMIX_NOSPLASH", "1", 0);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new DialogGuard);
  return RUN_ALL_TESTS();
}
