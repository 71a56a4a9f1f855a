// The file-writing routines cannot be called with their result thrown
// away: each call below is compiled with the project's own compiler and
// options, once looking at the result (it builds) and once not (it fails,
// naming the routine's line).

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/source_files.h"
#include "support/temp_dir.h"

namespace unused_write_result_test {

// The compiler and the options the project compiles every source with, as
// the build gave them (a '|'-separated list).
std::vector<std::string> CompileCommand() {
  std::vector<std::string> argv{ORMIX_CXX_COMPILER, "-std=c++20", "-fsyntax-only"};
  std::stringstream options(ORMIX_COMPILE_OPTIONS);
  for (std::string option; std::getline(options, option, '|');)
    if (!option.empty()) argv.push_back(option);
  argv.push_back("-I" + testsupport::SourceFile("src"));
  return argv;
}

struct Compiled {
  bool ok;
  std::string output;
};

Compiled Compile(const std::string& source) {
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.File("call.cpp"), source);
  std::vector<std::string> argv = CompileCommand();
  argv.push_back(dir.File("call.cpp"));
  const std::string log = dir.File("compile.log");
  const bool ok = testsupport::RunProgram(argv, log);
  return {ok, testsupport::ReadFileBytes(log)};
}

TEST(UnusedWriteResult, AThrownAwayResultOfAFileWriteFailsTheBuild) {
  struct Case {
    const char* header;
    const char* call;  // an expression statement whose result matters
  };
  const Case cases[] = {
      {"platform/safe_file.h", "sys::WriteFileAtomically(\"f\", \"bytes\")"},
      {"platform/safe_file.h", "sys::ReplaceWithFinishedFile(\"f.tmp\", \"f\")"},
      {"platform/record_file.h", "sys::AppendRecords(\"f\", \"abcd\", 4, 1024)"},
      {"services/file_backup.h", "services::SaveUserFile(\"f\", \"bytes\")"},
      {"services/file_backup.h",
       "services::SaveUserFile(\"f\", [](const std::string&) { return true; })"},
      {"foundation/my_ini_file.h", "TMYIniFile(\"f\", true).UpdateFile()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    const std::string head = std::string("#include \"") + c.header + "\"\n";
    const Compiled looked_at = Compile(head + "bool Save() { return static_cast<bool>(" + c.call + "); }\n");
    EXPECT_TRUE(looked_at.ok) << looked_at.output;
    const Compiled thrown_away = Compile(head + "void Save() {\n  " + c.call + ";\n}\n");
    EXPECT_FALSE(thrown_away.ok);
    EXPECT_NE(thrown_away.output.find("call.cpp:3:"), std::string::npos) << thrown_away.output;
    EXPECT_NE(thrown_away.output.find("nodiscard"), std::string::npos) << thrown_away.output;
  }
}

}  // namespace unused_write_result_test
