/*
 * Filters the computer's serial ports by the IgnoredPorts setting and opens documents through the
 * desktop. GetComPortList supplies the raw list, GetUsablePorts drops the ignored devices, and
 * FillPortNames turns the rest into COM names. The setting is parsed again for each device tested,
 * so a change needs no refresh.
 */
#include "services/program_helpers.h"

#include "foundation/message_log.h"
#include "foundation/program_globals.h"
#include "foundation/serial_port.h"
#include "platform/folders.h"
#include "platform/process.h"

std::string IgnoredPorts;

namespace {
// xdg-open's exit codes for "file does not exist" and "no program found".
constexpr int kOpenerFileMissing = 2;
constexpr int kOpenerNoProgram = 3;
}  // namespace

// Runs of separators give no empty entries: "ttyS0, ;ttyS1" yields "ttyS0" and "ttyS1".
std::vector<std::string> services::IgnoredPortNames() {
  std::vector<std::string> names;
  std::string current;
  for (char c : IgnoredPorts) {
    if (c == ',' || c == ';' || c == ' ' || c == '\t') {
      if (!current.empty()) names.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  // The last entry has no separator after it to push it.
  if (!current.empty()) names.push_back(current);
  return names;
}

// Names are compared whole and case-sensitively: the entry "ttyS1" hides "/dev/ttyS1" but not
// "/dev/ttyS10".
bool services::IsIgnoredPort(const std::string& device_path) {
  const std::string short_name =
      device_path.rfind("/dev/", 0) == 0 ? device_path.substr(5) : device_path;
  for (const std::string& name : services::IgnoredPortNames()) {
    if (name == device_path || name == short_name) return true;
  }
  return false;
}

bool GetUsablePorts(TStringList& list) {
  TStringList ports;
  if (!GetComPortList(ports)) return false;
  TStringList usable;
  for (const auto& item : ports.Items()) {
    if (!services::IsIgnoredPort(item.text)) usable.Add(item.text, item.object);
  }
  // The caller's old content is replaced only here, after the port list was read.
  list = std::move(usable);
  return true;
}

bool FillPortNames(TStringList& list) {
  TStringList ports;
  if (!GetUsablePorts(ports)) return false;
  for (const auto& item : ports.Items()) list.Add("COM" + std::to_string(item.object), item.object);
  return true;
}

bool IsServiceCopy() { return sys::FileExists(ProgramFolder + "ormix.iss"); }

bool OpenFileInExcel(const std::string& file_name) {
  const std::string path = (!file_name.empty() && file_name[0] == '/') ? file_name : ProgramFolder + file_name;
  if (file_name.empty() || !sys::FileExists(path)) {
    ShowErrorMessage("Ошибка ! (У Вас не установлен Excel или отсутствует файл \"%s\")", file_name.c_str());
    return false;
  }
  const sys::OpenResult result = sys::OpenDocument(path);
  if (result.accepted) return true;
  // The exit code counts only when the opener itself started; other failures get the box with the
  // command line.
  if (result.start_error == 0 &&
      (result.exit_code == kOpenerFileMissing || result.exit_code == kOpenerNoProgram)) {
    ShowErrorMessage("Ошибка ! (У Вас не установлен Excel или отсутствует файл \"%s\")", file_name.c_str());
    return false;
  }
  const std::string command_line = sys::DocumentOpenerProgram() + " \"" + path + "\"";
  ShowErrorMessage("Ошибка запуска Excel !\n%s", command_line.c_str());
  return false;
}
