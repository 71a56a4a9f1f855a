/*
 * Turns connection settings into a saved PuTTY session and starts PuTTY on it. The start functions
 * refuse texts with control characters, build a list of keys and values, let WriteSession merge it
 * into the session file and then call StartPutty. Only the session name goes on the command line,
 * so the file has to be written before the program starts. Folder and file names are worked out
 * anew on each call from the environment and the folders that exist, and must follow the same
 * rules as PuTTY's own.
 */
#include "foundation/terminal_launcher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <utility>
#include <vector>

#include "foundation/process_functions.h"
#include "foundation/program_globals.h"
#include "foundation/text_hex.h"
#include "platform/folders.h"
#include "platform/safe_file.h"
#include "platform/serial_device.h"

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

// The bytes are compared as unsigned: as signed values, the UTF-8 bytes of Russian letters would
// be negative and count as control characters.
bool TerminalHasControlCharacter(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// An empty HOME counts as unset, and the user database is asked next. The result is empty when
// neither knows a folder.
std::string TerminalHomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return std::string();
}

// PuTTY's own folder, as PuTTY itself finds it.
std::string PuttyFolder() {
  // The first match wins: PUTTYDIR without a check that it exists, then an existing ~/.putty, then
  // an existing folder under the XDG configuration path.
  if (const char* dir = std::getenv("PUTTYDIR"); dir && *dir) return dir;
  const std::string home = TerminalHomeFolder();
  const std::string old_style = home + "/.putty";
  if (sys::FolderExists(old_style)) return old_style;
  std::string xdg;
  if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && *c) xdg = std::string(c) + "/putty";
  else if (!home.empty()) xdg = home + "/.config/putty";
  if (!xdg.empty() && sys::FolderExists(xdg)) return xdg;
  // Neither folder exists, so the old-style path is returned for WriteSession to create.
  return old_style;
}

// EEXIST is also reported when a plain file has that name, so FolderExists decides. Only one level
// is made and the parent must exist; mode 0700 keeps the folder private to the user.
bool MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return sys::FolderExists(path);
  return false;
}

// Merges the values into the session file: a key present is replaced in
// place, a new one appended, every other line kept. False when the folder or
// file cannot be made or written.
bool WriteSession(const std::string& session_name, const Values& values, bool* folder_made) {
  const std::string folder = foundation::PuttySessionsFolder();
  // "/home/op/.putty/sessions/" first loses its final slash and is then cut at the last one left,
  // giving "/home/op/.putty". Both levels are needed because MakeFolder makes one at a time.
  std::string base = folder.substr(0, folder.size() - 1);
  base = base.substr(0, base.rfind('/'));
  *folder_made = MakeFolder(base) && MakeFolder(folder.substr(0, folder.size() - 1));
  if (!*folder_made) return false;
  const std::string path = foundation::PuttySessionFileName(session_name);

  // The other lines of a session file are kept: one that is there but
  // cannot be read is not written over.
  std::string old_text;
  int code = 0;
  // ENOENT means a new session, which starts from an empty text.
  if (!sys::ReadWholeFile(path, sys::kSettingsFileLimit, old_text, &code) && code != ENOENT) return false;
  std::vector<std::string> lines;
  size_t start = 0;
  // A last line without a line feed is still taken, and a final line feed adds no empty line:
  // "a=1\nb=2" gives two lines with or without one at the end.
  while (start < old_text.size()) {
    size_t end = old_text.find('\n', start);
    if (end == std::string::npos) end = old_text.size();
    lines.push_back(old_text.substr(start, end - start));
    start = end + 1;
  }
  std::vector<bool> written(values.size(), false);
  for (auto& line : lines) {
    // The split is at the first '=', so a value may contain more of them. Lines without '=' stay
    // as they are, and a key that occurs twice is replaced in both places.
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    for (size_t i = 0; i < values.size(); ++i) {
      if (values[i].first == key) {
        line = key + "=" + values[i].second;
        written[i] = true;
      }
    }
  }
  for (size_t i = 0; i < values.size(); ++i)
    if (!written[i]) lines.push_back(values[i].first + "=" + values[i].second);
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return sys::WriteFileAtomically(path, text);
}

bool StartPutty(const std::string& session_name) {
  // The name is appended directly, so ProgramFolder has to end with a slash. An empty
  // ProgramFolder is ruled out below, as the check would then look in the current directory.
  std::string program = ProgramFolder + "putty";
  if (ProgramFolder.empty() || ::access(program.c_str(), X_OK) != 0) program = "putty";
  return RunProcess({program, "-load", session_name}, SW_SHOWNORMAL, false, nullptr, nullptr, nullptr);
}

// The protocol is not checked because both callers pass a literal. Unlike the serial start, this
// one gives up when the folder cannot be made, since PuTTY would have no saved host to connect to.
bool StartNetworkSession(const std::string& protocol, const std::string& session_name, const std::string& host,
                         int port) {
  if (TerminalHasControlCharacter(session_name) || TerminalHasControlCharacter(host)) return false;
  const Values values = {{"Protocol", protocol},
                         {"HostName", host},
                         {"PortNumber", std::to_string(port)},
                         {"TermWidth", "100"},
                         {"TermHeight", "40"}};
  bool folder_made = false;
  if (!WriteSession(session_name, values, &folder_made)) return false;
  return StartPutty(session_name);
}

}  // namespace

// The same number is saved as SerialFlowControl, so the window title and the setting have to
// change together.
std::string foundation::PuttyFlowControlName(int flow_control) {
  switch (flow_control) {
    case 0: return "Нет";
    case 1: return "Xon/Xoff";
    case 2: return "RTS/CTS";
    case 3: return "DSR/DTR";
    default: return "unknown flow control !";
  }
}

std::string foundation::PuttySessionsFolder() { return PuttyFolder() + "/sessions/"; }

// Works on bytes, so each byte of a Russian letter gets its own %XX. An empty name stands for
// PuTTY's default session, saved as "Default%20Settings". A '/' is coded too, which keeps the name
// a single path component.
std::string foundation::PuttySessionFileName(const std::string& session_name) {
  const std::string name = session_name.empty() ? "Default Settings" : session_name;
  std::string file;
  for (unsigned char c : name) {
    bool safe = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '+' ||
                c == '-' || c == '.' || c == '@' || c == '_';
    if (safe) {
      file += static_cast<char>(c);
    } else {
      file += '%';
      file += NibbleToHexChar(c >> 4);
      file += NibbleToHexChar(c);
    }
  }
  return foundation::PuttySessionsFolder() + file;
}

bool StartPuttySerialSession(const std::string& port_name, int speed, int flow_control, int data_bits,
                             int parity, int stop_half_bits) {
  if (TerminalHasControlCharacter(port_name)) return false;
  // PuTTY opens the device itself: a COM name becomes its device path.
  std::string line = port_name;
  std::string device;
  // A name that does not resolve is saved as it was given.
  if (sys::ResolveSerialDeviceName(port_name, &device) == 0 && !device.empty()) line = device;
  // The resolved path is a different text from the port name checked above, so it needs its own
  // check before it goes into the file.
  if (TerminalHasControlCharacter(line)) return false;
  const Values values = {
      // Without the protocol PuTTY would open the saved session with its
      // default protocol (SSH) instead of the serial line.
      {"Protocol", "serial"},
      {"SerialLine", line},
      {"SerialSpeed", std::to_string(speed)},
      {"SerialFlowControl", std::to_string(flow_control)},
      {"SerialDataBits", std::to_string(data_bits)},
      {"SerialParity", std::to_string(parity)},
      {"SerialStopHalfbits", std::to_string(stop_half_bits)},
      {"WinTitle", port_name + " скорость " + std::to_string(speed) + " управление " +
                       foundation::PuttyFlowControlName(flow_control)},
  };
  bool folder_made = false;
  // A session folder that cannot be made leaves the session as PuTTY has it;
  // a session file that cannot be written is an error.
  if (!WriteSession(kPuttySerialSession, values, &folder_made) && folder_made) return false;
  return StartPutty(kPuttySerialSession);
}

bool StartPuttyTelnetSession(const std::string& session_name, const std::string& host, int port) {
  return StartNetworkSession("telnet", session_name, host, port);
}

bool StartPuttyRawSession(const std::string& session_name, const std::string& host, int port) {
  return StartNetworkSession("raw", session_name, host, port);
}
