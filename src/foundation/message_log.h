#pragma once
// The operator's three boxes and the two writers of the program log.
//
// Formats follow the printf rules the whole program keeps for boxes and logs:
// the result is cut after its first 1024 characters (a UTF-8 sequence is
// never split). Callers keep to integer and text conversions.
//
// Boxes go through the dialog seam (foundation/dialog_seam.h) with the
// application title as caption; main thread only.
//
// The program log is the file named by ProgramLogFileName ("ormix.log" in the
// data folder): plain text in code page 1251 with CR LF line ends, appended
// one line per call and created when missing; past its bound
// (sys::kLogFileLimit) it turns over to "ormix.log.1" (platform/record_file.h). Texts begin by convention with
// "INFO\t", "WARNING\t" or "ERROR\t". A line that cannot be written (missing
// folder, read-only file, name not set yet) is lost without a report. The
// writers may be called from any thread; lines written at the same moment
// stay whole, one after the other.

#include <cstdarg>
#include <string>

#define ORMIX_PRINTF_FORMAT(fmt, first) __attribute__((format(printf, fmt, first)))

// Modal box with the error icon (MB_ICONERROR).
void ShowErrorMessage(const char* format, ...) ORMIX_PRINTF_FORMAT(1, 2);
// Modal box with an OK button and no icon.
void ShowInfoMessage(const char* format, ...) ORMIX_PRINTF_FORMAT(1, 2);
// Yes/No question (MB_YESNO | MB_ICONQUESTION); true exactly when the answer
// is Yes.
bool AskYesNo(const char* format, ...) ORMIX_PRINTF_FORMAT(1, 2);

// Appends one line to the program log: with `time_prefix` nonzero the line
// starts with the current date and time "dd.mm.yyyy hh:mm:ss" and two
// blanks. (The flag is an int because it is the last named argument before
// the variable ones.)
void WriteLogLine(const char* format, int time_prefix, ...) ORMIX_PRINTF_FORMAT(1, 3);
// WriteLogLine with the time prefix.
void WriteLog(const char* format, ...) ORMIX_PRINTF_FORMAT(1, 2);

namespace foundation {

// The formatting step of the functions above: at most 1024 characters.
std::string FormatLimitedTextV(const char* format, va_list args) ORMIX_PRINTF_FORMAT(1, 0);
// The time prefix: "dd.mm.yyyy hh:mm:ss" of the local time and two blanks.
std::string LogTimePrefix();

}  // namespace foundation
