// main() of every test program: any message box that a test did not
// prepare an answer for fails that test.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "support/scripted_dialogs.h"

namespace {

class DialogGuard : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { testsupport::InstallFailingDialogHandler(); }
};

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  // Tests find their fixtures and built programs through these.
  ::setenv("ORMIX_SOURCE_DIR", ORMIX_SOURCE_DIR, 0);
  ::setenv("ORMIX_BINARY_DIR", ORMIX_BINARY_DIR, 0);
  ::setenv("ORMIX_NOSPLASH", "1", 0);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new DialogGuard);
  return RUN_ALL_TESTS();
}
