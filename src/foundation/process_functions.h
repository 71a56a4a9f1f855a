#pragma once
// Thin, stateless wrappers through which the windows reach the system:
// process start, the telnet client, desktop shortcuts, folder trees, the
// data folders, the program's file name, system error texts and the clock.
// The helpers that need widgets (document viewer, clipboard, owner window)
// are in foundation/ui/shell_functions.h.
//
// Linux forms:
//  - a process is started from an argument vector, never through a shell;
//  - telnet runs in the desktop's terminal emulator (sys::TerminalProgram);
//  - a shortcut is a ".desktop" file;
//  - folder texts end with '/', not '\'.

#include <cstdint>
#include <string>
#include <vector>

// Show modes of a started program's window. Linux programs place their
// windows themselves, so the mode is accepted and not used.
inline constexpr uint16_t SW_HIDE = 0;
inline constexpr uint16_t SW_SHOWNORMAL = 1;
inline constexpr uint16_t SW_SHOWMAXIMIZED = 3;

// The exit code of a process that has not been waited for.
inline constexpr uint32_t STILL_ACTIVE = 259;

// COM-style results of CreateShellLink.
inline constexpr int32_t S_OK_ = 0;
inline constexpr int32_t E_INVALIDARG_ = static_cast<int32_t>(0x80070057u);
namespace foundation {

// HRESULT_FROM_WIN32: a Win32 error code as a (negative) result code.
int32_t HresultFromWin32(uint32_t code);

}  // namespace foundation

// Starts command[0] (searched on PATH when it holds no '/') with the
// arguments command[1..]. With `wait` it returns after the process ended and
// stores its exit code; without it the exit code is STILL_ACTIVE. When the
// program cannot be started the Win32 error (2 for a missing program) goes
// into the exit code. `current_folder` (null: the caller's) becomes the
// process's current folder. True when the process was started.
bool RunProcess(const std::vector<std::string>& command, uint16_t show_mode, bool wait, uint32_t* exit_code,
                const char* current_folder, uint32_t* process_id);

// Starts telnet in a terminal window: "host" or "host port". A host or port
// that telnet could read as an option, or that holds blanks or control
// characters, is refused. On failure the error box "Ошибка запуска
// программы: %s [%lu]" shows the command line and the Win32 error code.
bool StartTelnet(const std::string& host);

// Writes a desktop shortcut: a ".desktop" file (a link name ending in ".lnk"
// gets ".desktop" in its place) that starts the target with the arguments
// (split at blanks; double quotes group) in the working folder (the
// target's folder when empty), the description as its comment. Texts with
// control characters are refused with E_INVALIDARG_. 0 on success, a
// negative result code otherwise.
int32_t CreateShellLink(const std::string& target, const std::string& working_folder,
                        const std::string& link_file, const std::string& description,
                        const std::string& arguments);

// Appends the folder separator '/' to a non-empty path that does not end
// with one.
void AddTrailingBackslash(std::string& path);

// True for an absolute path (beginning with '/').
bool IsFullPath(const std::string& path);

// The program's executable path.
std::string GetExeFileName();

// The shared data folder (common: $XDG_DATA_HOME, default ~/.local/share)
// or the account's own settings folder ($XDG_CONFIG_HOME, default
// ~/.config), created when missing, with a trailing '/'; with a sub-folder
// name that folder appended with a trailing '/' and created (one level) when
// missing. The default unchanged when the folder cannot be named or made.
std::string GetAppDataFolder(bool common, const std::string& sub_folder, const std::string& default_folder);

// Linux executables carry no version resource: the parts are set to 0 and
// the result is 0.
int GetFileVersionParts(const std::string& file_name, uint16_t* major, uint16_t* minor, uint16_t* release,
                        uint16_t* build);

// The system text of a Win32 or Winsock error code with the system's
// trailing CR LF; empty when there is none.
std::string SystemErrorText(uint32_t code);

// Date-time values: days since 1899-12-30, the fraction the time of day.
double UtcNow();
// A file time (100-ns ticks since 1601-01-01) as a date-time value.
double FileTimeToDateTime(uint64_t file_time);
// Minutes to add to local time to get UTC (-180 three hours east of UTC);
// daylight saving included when in force.
int32_t GetTimeZoneBias();
