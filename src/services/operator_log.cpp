#include "services/operator_log.h"

#include <cstdarg>
#include <mutex>
#include <string>

#include "foundation/file_handle.h"
#include "foundation/program_globals.h"
#include "platform/codepage.h"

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
  if (file_name.empty()) return;
  TFile file(file_name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  if (!file.IsOpen()) return;
  if (!file.Seek(0, FILE_END)) return;
  file.Write(line.data(), static_cast<uint32_t>(line.size()));
  file.Close();
}
