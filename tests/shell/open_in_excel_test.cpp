/*
 * Checks how a workbook is handed to an external opener program, with shell scripts standing in
 * for it through ORMIX_OPENER. The fixture points ProgramFolder at a temporary folder holding
 * report.xlsx, so a bare file name has a known full path. One test reads back the recorded
 * arguments; the other walks through failures and their message boxes.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/program_globals.h"
#include "shell/shell_helpers.h"
#include "support/data_folder.h"
#include "support/scripted_dialogs.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TempDir;

class OpenFileInExcelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ProgramFolder = dir_.path();
    // The stub scripts do not parse the workbook, so two bytes are enough.
    testsupport::WriteFileBytes(dir_.File("report.xlsx"), "PK");
  }
  testsupport::ScopedDataFolder folders_;
  TempDir dir_;
};

TEST_F(OpenFileInExcelTest, StartsTheOpenerWithTheFullPath) {
  const std::string opener = dir_.File("opener.sh");
  testsupport::WriteShellScript(opener, testsupport::RecordArgumentsScript(dir_.File("args.txt")));
  testsupport::ScopedEnv env("ORMIX_OPENER", opener);
  ASSERT_TRUE(OpenFileInExcel("report.xlsx"));
  const auto args = testsupport::ReadRecordedArguments(dir_.File("args.txt"));
  ASSERT_TRUE(args.has_value());
  ASSERT_EQ(args->size(), 1u);
  EXPECT_EQ((*args)[0], dir_.File("report.xlsx"));
}

TEST_F(OpenFileInExcelTest, FailuresShowTheirBoxes) {
  struct Case {
    const char* file;
    const char* opener_body;  // null: no opener program at all
    const char* box_part;
  } cases[] = {
      {"missing.xlsx", "exit 0", "Ошибка ! (У Вас не установлен Excel или отсутствует файл \"missing.xlsx\")"},
      {"report.xlsx", "exit 3", "Ошибка ! (У Вас не установлен Excel или отсутствует файл \"report.xlsx\")"},
      {"report.xlsx", "exit 4", "Ошибка запуска Excel !\n"},
      {"report.xlsx", nullptr, "Ошибка запуска Excel !\n"},
  };
  for (const Case& c : cases) {
    const std::string opener = dir_.File("opener_fail.sh");
    if (c.opener_body) testsupport::WriteShellScript(opener, c.opener_body);
    // The null case needs a different name because opener_fail.sh still exists from the previous
    // rounds.
    testsupport::ScopedEnv env("ORMIX_OPENER", c.opener_body ? opener : dir_.File("no-such-opener"));
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect(c.box_part, IDOK);
    EXPECT_FALSE(OpenFileInExcel(c.file)) << c.box_part;
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    // The table cannot hold the temporary folder's path, so launch-failure boxes are checked for
    // it here.
    if (std::string(c.box_part).find("запуска") != std::string::npos)
      EXPECT_NE(dialogs.Shown()[0].text.find(dir_.File("report.xlsx")), std::string::npos);
  }
}

}  // namespace
