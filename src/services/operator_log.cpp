/*
 * Formats an event, stamps it with the time, converts it from UTF-8 to code page 1251 and appends
 * it under a mutex, so lines logged from several threads do not mix.
 */
#include "services/operator_log.h"

#include <cstdarg>
#include <mutex>
#include <string>

#include "foundation/program_globals.h"
#include "platform/codepage.h"
#include "platform/record_file.h"

namespace {
std::mutex g_operator_log_mutex;
}  // namespace

void LogOperator(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = foundation::FormatLimitedTextV(format, args);
  va_end(args);
  std::string line = cp::Utf8ToCp1251(foundation::LogTimePrefix() + text);
  line += "\r\n";
  std::lock_guard<std::mutex> lock(g_operator_log_mutex);
  const std::string file_name = OperatorLogFileName;
  // Without a file name the event is dropped.
  if (file_name.empty()) return;
  // A line that cannot be written is lost, as in the program log.
  [[maybe_unused]] const bool written = sys::AppendToLog(file_name, line);
}
