/*
 * Checks that LogOperator formats its arguments as printf does and appends each message as a dated
 * line to the file named by the global OperatorLogFileName.
 */
#include "services/operator_log.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "foundation/program_globals.h"
#include "platform/codepage.h"
#include "support/data_folder.h"
#include "support/temp_dir.h"

namespace {

TEST(OperatorLog, AppendsDatedLinesInCp1251) {
  testsupport::TempDir dir;
  testsupport::ScopedDataFolder folders;
  OperatorLogFileName = dir.File("operator.log");
  LogOperator("Изменение связей объекта: %s", "Дом 1");
  LogOperator("%d", 42);
  const std::string bytes = testsupport::ReadFileBytes(OperatorLogFileName);
  // The folder does not exist, so this line cannot be written; the call only has to return.
  OperatorLogFileName = dir.File("missing/operator.log");
  LogOperator("lost without a report");

  const std::string text = cp::Cp1251ToUtf8(bytes);
  const std::regex line(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d  Изменение связей объекта: Дом 1\r\n)"
                        R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d  42\r\n)");
  // regex_match needs the whole text to fit, so an extra line would fail too.
  EXPECT_TRUE(std::regex_match(text, line)) << text;
  EXPECT_NE(bytes.find(cp::Utf8ToCp1251("Изменение")), std::string::npos);
}

}  // namespace
