// main() of every test program: any message box that a test did not
// prepare an answer for fails that test.

#include <gtest/gtest.h>

#include <clocale>

#include "support/scripted_dialogs.h"

namespace {

class DialogGuard : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { testsupport::InstallFailingDialogHandler(); }
};

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new DialogGuard);
  return RUN_ALL_TESTS();
}
