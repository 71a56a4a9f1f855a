/*
 * Wraps process start, desktop launchers, data folders and clock values in plain functions.
 * StartTelnet checks its words and passes an argument vector to RunProcess, which reports a failed
 * start as a Win32 code through the exit code. CreateShellLink escapes in two passes, first each
 * argument and then the whole value, before it writes the file and marks it executable.
 * GetAppDataFolder returns the caller's default when no base folder can be had.
 */
#include "foundation/process_functions.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "foundation/message_log.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/safe_file.h"
#include "platform/win_errors.h"

namespace {

bool HasControlCharacter(const std::string& text) {
  // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and count as control
  // characters.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// Serves the error text only; the process gets the vector itself, so quotes inside an argument are
// left unescaped here.
std::string JoinCommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (const auto& a : argv) {
    if (!line.empty()) line += ' ';
    line += a.find(' ') == std::string::npos && !a.empty() ? a : "\"" + a + "\"";
  }
  return line;
}

// A word that telnet takes as a host or port and never as an option.
bool IsTelnetWord(const std::string& word) {
  if (word.empty() || word[0] == '-') return false;
  for (unsigned char c : word)
    if (c <= 0x20 || c == 0x7F) return false;
  return true;
}

// Splits an argument text at blanks; double quotes group blanks into one
// argument and are removed.
std::vector<std::string> SplitArguments(const std::string& text) {
  std::vector<std::string> args;
  std::string current;
  bool quoted = false;
  bool have = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      // A quote alone starts an argument, so a "" b gives three arguments with an empty one in the
      // middle.
      have = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (have) args.push_back(current);
      current.clear();
      have = false;
    } else {
      current += c;
      have = true;
    }
  }
  // The last argument has no blank after it to push it; an unclosed quote simply runs to the end
  // of the text.
  if (have) args.push_back(current);
  return args;
}

// One argument of a desktop entry's Exec key, quoted when it holds a
// reserved character, before the general escaping of string values.
std::string DesktopExecArgument(const std::string& arg) {
  static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string out;
  // An empty argument needs the quotes too, or it would vanish from the Exec line.
  bool quote = arg.empty() || arg.find_first_of(reserved) != std::string::npos;
  for (char c : arg) {
    if (c == '%') {
      // A single percent sign starts a field code in Exec; doubled, it stands for itself.
      out += "%%";
    } else if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
      // DesktopEscape later doubles this backslash: a$b becomes "a\$b" here and "a\\$b" in the
      // file.
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return quote ? "\"" + out + "\"" : out;
}

// The general escaping of a desktop entry's string value.
std::string DesktopEscape(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

// "/usr/bin/app" gives "/usr/bin" and "/app" gives "/"; a bare name gives an empty text, which
// leaves out the Path line.
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  // A relative HOME is passed over in favour of the account database, because the data folders
  // must not depend on the current folder.
  if (home && *home == '/') return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir == '/') return pw->pw_dir;
  return std::string();
}

}  // namespace

int32_t foundation::HresultFromWin32(uint32_t code) {
  // Zero is taken out first, since the formula below would make it the failure 0x80070000. Code 2
  // becomes 0x80070002.
  if (code == 0) return S_OK_;
  return static_cast<int32_t>((code & 0xFFFFu) | 0x80070000u);
}

bool RunProcess(const std::vector<std::string>& command, uint16_t show_mode, bool wait, uint32_t* exit_code,
                const char* current_folder, uint32_t* process_id) {
  (void)show_mode;
  pid_t pid = -1;
  int err = sys::SpawnProcess(command, current_folder ? std::string(current_folder) : std::string(), &pid);
  if (err != 0) {
    if (exit_code) *exit_code = win::ErrnoToWin32(err);
    return false;
  }
  if (process_id) *process_id = static_cast<uint32_t>(pid);
  if (wait) {
    int code = sys::WaitProcess(pid);
    if (exit_code) *exit_code = static_cast<uint32_t>(code);
  } else {
    if (exit_code) *exit_code = STILL_ACTIVE;
    // A child that nobody waits for would remain as a zombie after it ends.
    sys::ReapInBackground(pid);
  }
  return true;
}

bool StartTelnet(const std::string& host) {
  // "host" or "host port": the port follows the first blank.
  std::string text = host;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  // For an empty text the search gives npos, which min turns into 0, so nothing is erased.
  text.erase(0, std::min(text.size(), text.find_first_not_of(' ')));
  std::string name = text;
  std::string port;
  if (size_t blank = text.find(' '); blank != std::string::npos) {
    name = text.substr(0, blank);
    // Trailing blanks are already gone, so a non-blank character surely follows. "host 23 x"
    // yields the port "23 x", which IsTelnetWord then refuses for its blank.
    port = text.substr(text.find_first_not_of(' ', blank));
  }
  std::vector<std::string> argv = {sys::TerminalProgram(), "-e", "telnet", name};
  if (!port.empty()) argv.push_back(port);
  uint32_t code = 0;
  bool valid = IsTelnetWord(name) && (port.empty() || IsTelnetWord(port));
  if (!valid) {
    code = win::ERROR_INVALID_PARAMETER;
  } else if (RunProcess(argv, SW_SHOWNORMAL, false, &code, nullptr, nullptr)) {
    return true;
  }
  ShowErrorMessage("Ошибка запуска программы: %s [%lu]", JoinCommandLine(argv).c_str(),
                   static_cast<unsigned long>(code));
  return false;
}

int32_t CreateShellLink(const std::string& target, const std::string& working_folder,
                        const std::string& link_file, const std::string& description,
                        const std::string& arguments) {
  if (target.empty() || link_file.empty()) return E_INVALIDARG_;
  // A line feed in one of these texts would otherwise begin a new key in the launcher file.
  for (const auto* text : {&target, &working_folder, &link_file, &description, &arguments})
    if (HasControlCharacter(*text)) return E_INVALIDARG_;

  std::string path = link_file;
  const std::string lnk = ".lnk";
  if (path.size() > lnk.size()) {
    std::string tail = path.substr(path.size() - lnk.size());
    for (auto& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // "Ping.LNK" ends up as "Ping.desktop". A link file given as just ".lnk" is not cut, as
    // nothing would remain of the name.
    if (tail == lnk) path.erase(path.size() - lnk.size());
  }
  if (path.size() < 8 || path.compare(path.size() - 8, 8, ".desktop") != 0) path += ".desktop";

  std::string folder = working_folder.empty() ? FolderOf(target) : working_folder;
  std::string exec = DesktopExecArgument(target);
  for (const auto& a : SplitArguments(arguments)) exec += " " + DesktopExecArgument(a);
  std::string name = description;
  if (name.empty()) {
    std::string file = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    // The path surely ends in ".desktop" by now, so cutting 8 characters turns "Ping.desktop" into
    // "Ping".
    name = file.substr(0, file.size() - 8);
  }

  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  text += "Name=" + DesktopEscape(name) + "\n";
  if (!description.empty()) text += "Comment=" + DesktopEscape(description) + "\n";
  text += "Exec=" + DesktopEscape(exec) + "\n";
  if (!folder.empty()) text += "Path=" + DesktopEscape(folder) + "\n";
  text += "Terminal=false\n";

  int err = 0;
  if (!sys::WriteFileAtomically(path, text, &err)) return foundation::HresultFromWin32(win::ErrnoToWin32(err));
  // Desktops start only launchers that are marked executable.
  if (::chmod(path.c_str(), 0755) != 0) return foundation::HresultFromWin32(win::ErrnoToWin32(errno));
  return S_OK_;
}

void AddTrailingBackslash(std::string& path) {
  if (!path.empty() && path.back() != '/') path += '/';
}

bool IsFullPath(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string GetExeFileName() {
  std::error_code ec;
  // The error_code form reports a failed read without throwing; the caller then gets an empty
  // text.
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::string();
  return p.lexically_normal().string();
}

std::string GetAppDataFolder(bool common, const std::string& sub_folder, const std::string& default_folder) {
  const char* variable = common ? "XDG_DATA_HOME" : "XDG_CONFIG_HOME";
  std::string base;
  const char* v = std::getenv(variable);
  // Only an absolute value counts; an unset, empty or relative variable leads to the home folder.
  if (v && *v == '/') {
    base = v;
  } else {
    std::string home = HomeFolder();
    if (home.empty()) return default_folder;
    base = home + (common ? "/.local/share" : "/.config");
  }
  AddTrailingBackslash(base);
  if (!sys::MakeFolders(base)) return default_folder;
  if (sub_folder.empty()) return base;
  std::string folder = base + sub_folder;
  AddTrailingBackslash(folder);
  if (!sys::FolderExists(folder)) ::mkdir(folder.c_str(), 0755);
  return folder;
}

int GetFileVersionParts(const std::string& file_name, uint16_t* major, uint16_t* minor, uint16_t* release,
                        uint16_t* build) {
  (void)file_name;
  for (uint16_t* part : {major, minor, release, build})
    if (part) *part = 0;
  return 0;
}

std::string SystemErrorText(uint32_t code) {
  std::string text = win::SystemMessageText(code);
  if (!text.empty()) text += "\r\n";
  return text;
}

double FileTimeToDateTime(uint64_t file_time) {
  // A day has 864000000000 ticks, and 1601-01-01 lies 109205 days before the zero date. For
  // 1970-01-01 this gives 134774 - 109205 = 25569.
  return static_cast<double>(file_time) / 864000000000.0 - 109205.0;
}

double UtcNow() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  // Seconds from 1601-01-01 to 1970-01-01.
  const uint64_t seconds = static_cast<uint64_t>(ts.tv_sec) + 11644473600ull;
  // One tick is 100 ns, hence 10000000 per second and the nanoseconds divided by 100.
  const uint64_t ticks = seconds * 10000000ull + static_cast<uint64_t>(ts.tv_nsec) / 100u;
  return FileTimeToDateTime(ticks);
}

int32_t GetTimeZoneBias() {
  ::tzset();
  time_t now = ::time(nullptr);
  tm local{};
  if (!::localtime_r(&now, &local)) return 0;
  // tm_gmtoff counts seconds east of UTC, so the sign is turned: 19800 gives -330.
  return static_cast<int32_t>(-local.tm_gmtoff / 60);
}
