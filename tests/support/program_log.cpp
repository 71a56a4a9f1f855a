/*
 * Redirects the global log file name to a file in the object's own folder while it lives, then
 * restores it; each read takes the file afresh.
 */
#include "support/program_log.h"

#include "foundation/program_globals.h"
#include "platform/codepage.h"

namespace testsupport {

ScopedProgramLog::ScopedProgramLog() : file_name_(dir_.File("ormix.log")), previous_(ProgramLogFileName) {
  ProgramLogFileName = file_name_;
}

ScopedProgramLog::~ScopedProgramLog() { ProgramLogFileName = previous_; }

std::string ScopedProgramLog::Bytes() const { return ReadFileBytes(file_name_); }

std::vector<std::string> ScopedProgramLog::Lines() const {
  const std::string text = cp::Cp1251ToUtf8(Bytes());
  std::vector<std::string> lines;
  size_t start = 0;
  // "a\r\nb" gives "a" and "b"; "a\r\n" gives only "a", because start then equals the size.
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace testsupport
