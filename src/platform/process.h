#pragma once
// Starting other programs. A program is always started from an argument
// vector (posix_spawn), never through a shell, so a file name with blanks or
// shell characters reaches the program as one argument and cannot change
// what is run. Errors are errno values; callers map them into the Win32
// numbering (platform/win_errors.h).

#include <sys/types.h>

#include <string>
#include <vector>

namespace sys {

// Starts argv[0] (looked up through PATH when it holds no '/') with the
// arguments argv[1..]. The child gets the caller's environment, no open
// descriptors besides standard input, output and error, default signal
// handling and an empty signal mask. `folder` (when not empty) becomes its
// current folder. Returns 0 and the process id, or the errno value of the
// failure (ENOENT for a missing program).
int SpawnProcess(const std::vector<std::string>& argv, const std::string& folder, pid_t* pid);

// Waits for the end of a started process without a time limit and returns
// its exit code; a process ended by a signal gives 128 + the signal number;
// -1 when the process cannot be waited for.
int WaitProcess(pid_t pid);

// Waits at most timeout_ms for the end of the process. True and the exit
// code (as WaitProcess) when it ended in time; false when it still runs.
bool WaitProcessFor(pid_t pid, int timeout_ms, int* exit_code);

// Hands a process that nobody waits for to a background reaper, so that it
// leaves no zombie behind when it ends.
void ReapInBackground(pid_t pid);

// Runs a program to its end with standard input from /dev/null and captures
// its standard output (at most max_output bytes are kept; standard error is
// dropped). A program still running after timeout_ms is killed. Returns 0 and
// the exit code, or the errno value of a start failure (ETIMEDOUT when it was
// killed).
int RunAndCapture(const std::vector<std::string>& argv, int timeout_ms, std::string* output,
                  int* exit_code, size_t max_output = 64 * 1024);

// The program that opens a document with the desktop's program for its type:
// $ORMIX_OPENER when set, otherwise "xdg-open".
std::string DocumentOpenerProgram();

// The terminal emulator that runs console programs such as telnet:
// $ORMIX_TERMINAL when set, otherwise "x-terminal-emulator" (Debian's
// alternative; every one of them accepts "-e program arguments...").
std::string TerminalProgram();

// Result of handing a document to the opener.
struct OpenResult {
  bool accepted = false;  // the opener took the request
  int start_error = 0;    // errno when the opener could not be started
  int exit_code = 0;      // the opener's exit code when it ended with an error
};

// Opens the document (a file path or a URL) with the desktop's program. The
// opener gets the path as one argument; a relative path beginning with '-'
// is passed as "./-..." so it cannot be read as an option. The opener
// usually ends at once after handing the document on; an exit code 0 within
// wait_ms, or an opener still running after wait_ms (it then goes on in the
// background), counts as accepted.
OpenResult OpenDocument(const std::string& path, int wait_ms = 3000);

}  // namespace sys
