#pragma once
// Points the program log (ProgramLogFileName) at "ormix.log" in a fresh
// temporary folder for the length of a scope, and reads it back.

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace testsupport {

class ScopedProgramLog {
 public:
  ScopedProgramLog();
  ~ScopedProgramLog();
  ScopedProgramLog(const ScopedProgramLog&) = delete;
  ScopedProgramLog& operator=(const ScopedProgramLog&) = delete;

  // The log file's full name.
  const std::string& FileName() const { return file_name_; }
  const TempDir& Dir() const { return dir_; }
  // The file's bytes as written (code page 1251, CR LF); "" when missing.
  std::string Bytes() const;
  // The lines converted to UTF-8, without their CR LF; a last line without
  // CR LF is returned as it is.
  std::vector<std::string> Lines() const;

 private:
  TempDir dir_;
  std::string file_name_;
  std::string previous_;
};

}  // namespace testsupport
