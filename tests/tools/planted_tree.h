#pragma once
// A source tree planted in a temporary folder, and one run of a build check
// (a script of tools/) over it: what the checks' tests share.

#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/source_files.h"
#include "support/temp_dir.h"

namespace plantedtree {

// A file's path below the folder, and its text.
using Files = std::map<std::string, std::string>;

struct CheckResult {
  bool passed;
  std::string output;  // what the check printed
};

// Writes each file below `dir`, making the folders on its path.
inline void WriteTree(const testsupport::TempDir& dir, const Files& files) {
  for (const auto& [path, text] : files) {
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
      ::mkdir(dir.File(path.substr(0, slash)).c_str(), 0755);
    testsupport::WriteFileBytes(dir.File(path), text);
  }
}

// Runs tools/<tool> with the arguments.
inline CheckResult RunTool(const std::string& tool, const std::vector<std::string>& args) {
  testsupport::TempDir out;
  const std::string log = out.File("check.log");
  std::vector<std::string> argv = {testsupport::SourceFile("tools/" + tool)};
  argv.insert(argv.end(), args.begin(), args.end());
  const bool passed = testsupport::RunProgram(argv, log);
  return {passed, testsupport::ReadFileBytes(log)};
}

// Plants the files in a new folder and runs tools/<tool> over its src/ with
// its allow.txt as the allow list, then the extra arguments.
inline CheckResult CheckWithAllowList(const std::string& tool, const Files& files,
                                      const std::vector<std::string>& extra = {}) {
  testsupport::TempDir dir;
  WriteTree(dir, files);
  std::vector<std::string> args = {"--src", dir.File("src"), "--allow", dir.File("allow.txt")};
  args.insert(args.end(), extra.begin(), extra.end());
  return RunTool(tool, args);
}

// Runs tools/<tool> over the project's own src/ with its allow list
// tools/<allow>.
inline CheckResult CheckProjectTree(const std::string& tool, const std::string& allow) {
  return RunTool(tool, {"--src", testsupport::SourceFile("src"), "--allow", testsupport::SourceFile("tools/" + allow)});
}

}  // namespace plantedtree
