/*
 * Formats printf-style messages and sends them either to a modal box or to the program log. Both
 * routes share one formatting step, so the length limit holds for both, and the log's time prefix
 * is added after the cut and does not count towards it. Log lines are then converted to the file's
 * code page and appended under a lock. The log file name is looked up for each line, so logging
 * starts as soon as a name is set.
 */
#include "foundation/message_log.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

#include "foundation/dialog_seam.h"
#include "foundation/program_globals.h"
#include "foundation/utf8_chars.h"
#include "platform/codepage.h"
#include "platform/record_file.h"

namespace {

// The formatting limit of boxes and log lines, in characters.
constexpr size_t kMaxFormattedChars = 1024;

// One lock around open-append-close keeps lines of several threads whole.
std::mutex g_log_mutex;

// The first `limit` characters of UTF-8 text; a character is a whole UTF-8
// sequence (or a stray byte), so a Cyrillic letter is never cut in half.
std::string CutToCharacters(std::string text, size_t limit) {
  // pos moves by whole characters, so it always stands on a boundary when the text is cut there.
  size_t pos = 0;
  for (size_t chars = 0; chars < limit && pos < text.size(); ++chars) pos += utf8::CharLength(text, pos);
  text.resize(pos);
  return text;
}

void AppendToProgramLog(const std::string& prefix, const std::string& text) {
  std::string line = cp::Utf8ToCp1251(prefix + text);
  line += "\r\n";
  // The text is converted before the lock is taken, so other threads wait only for the name lookup
  // and the append.
  std::lock_guard<std::mutex> lock(g_log_mutex);
  const std::string file_name = ProgramLogFileName;
  if (file_name.empty()) return;
  [[maybe_unused]] const bool written = sys::AppendToLog(file_name, line);
}

// Declared separately because GCC does not accept the format attribute at this place on a function
// definition.
void WriteLogLineV(const char* format, bool time_prefix, va_list args) ORMIX_PRINTF_FORMAT(1, 0);
void WriteLogLineV(const char* format, bool time_prefix, va_list args) {
  const std::string text = foundation::FormatLimitedTextV(format, args);
  AppendToProgramLog(time_prefix ? foundation::LogTimePrefix() : std::string(), text);
}

}  // namespace

std::string foundation::FormatLimitedTextV(const char* format, va_list args) {
  if (format == nullptr) return std::string();
  va_list probe;
  // A va_list can be walked only once: the measuring pass uses the copy and leaves args for the
  // real one.
  va_copy(probe, args);
  const int needed = std::vsnprintf(nullptr, 0, format, probe);
  va_end(probe);
  // A negative result means that formatting failed; it gives an empty text, just as an empty
  // result does.
  if (needed <= 0) return std::string();
  // One byte more for the terminating zero, which the returned string leaves out: "abc" needs 3
  // and gets 4.
  std::vector<char> buffer(static_cast<size_t>(needed) + 1);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  return CutToCharacters(std::string(buffer.data(), static_cast<size_t>(needed)), kMaxFormattedChars);
}

std::string foundation::LogTimePrefix() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's own structure, so threads logging at once do not share a
  // result.
  localtime_r(&now, &local);
  char text[64];
  // The Russian short date and long time: 10.12.2026 12:03:29
  std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S  ", &local);
  return text;
}

void ShowErrorMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = foundation::FormatLimitedTextV(format, args);
  va_end(args);
  foundation::MessageBoxText(text, MB_ICONERROR);
}

void ShowInfoMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = foundation::FormatLimitedTextV(format, args);
  va_end(args);
  foundation::MessageBoxText(text, MB_OK);
}

bool AskYesNo(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = foundation::FormatLimitedTextV(format, args);
  va_end(args);
  // Any answer other than Yes counts as No.
  return foundation::MessageBoxText(text, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void WriteLogLine(const char* format, int time_prefix, ...) {
  va_list args;
  va_start(args, time_prefix);
  WriteLogLineV(format, time_prefix != 0, args);
  va_end(args);
}

void WriteLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLogLineV(format, true, args);
  va_end(args);
}
