#include "shell/shell_helpers.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

#include "foundation/message_log.h"
#include "foundation/program_globals.h"
#include "foundation/serial_port.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "shell/settings.h"

namespace {
std::vector<std::string> g_params;

// xdg-open's exit codes for "file does not exist" and "no program found".
constexpr int kOpenerFileMissing = 2;
constexpr int kOpenerNoProgram = 3;
}  // namespace

void shell::SetCommandLineParams(std::vector<std::string> params) { g_params = std::move(params); }

const std::vector<std::string>& shell::CommandLineParams() { return g_params; }

bool HasCommandLineParam(const std::string& text) {
  if (text.empty()) return false;
  const QString prefix = QString::fromStdString(text);
  for (const std::string& param : g_params) {
    if (QString::fromStdString(param).startsWith(prefix, Qt::CaseInsensitive)) return true;
  }
  return false;
}

int GetCommandLineParamInt(const std::string& prefix) {
  if (prefix.empty()) return 0;
  const QString wanted = QString::fromStdString(prefix);
  for (const std::string& param : g_params) {
    const QString text = QString::fromStdString(param);
    if (!text.startsWith(wanted, Qt::CaseInsensitive)) continue;
    // The rest as "%d" reads it: blanks, a sign, digits; 0 when none.
    const std::string rest = text.mid(wanted.size()).toStdString();
    int value = 0;
    if (std::sscanf(rest.c_str(), "%d", &value) != 1) value = 0;
    return value;
  }
  return 0;
}

bool shell::SplashWanted() {
  const char* no_splash = std::getenv("ORMIX_NOSPLASH");
  if (no_splash != nullptr && *no_splash != '\0') return false;
  for (const std::string& param : g_params) {
    const QString text = QString::fromStdString(param);
    for (const char* mode : {"dr", "rread", "dcoll"}) {
      if (text.compare(QLatin1String(mode), Qt::CaseInsensitive) == 0) return false;
    }
  }
  return true;
}

bool shell::QuitAfterStartWanted() {
  const char* quit = std::getenv("ORMIX_QUIT_AFTER_START");
  return quit != nullptr && *quit != '\0';
}

bool GetUsablePorts(TStringList& list) {
  TStringList ports;
  if (!GetComPortList(ports)) return false;
  TStringList usable;
  for (const auto& item : ports.Items()) {
    if (!shell::IsIgnoredPort(item.text)) usable.Add(item.text, item.object);
  }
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
  if (result.start_error == 0 &&
      (result.exit_code == kOpenerFileMissing || result.exit_code == kOpenerNoProgram)) {
    ShowErrorMessage("Ошибка ! (У Вас не установлен Excel или отсутствует файл \"%s\")", file_name.c_str());
    return false;
  }
  const std::string command_line = sys::DocumentOpenerProgram() + " \"" + path + "\"";
  ShowErrorMessage("Ошибка запуска Excel !\n%s", command_line.c_str());
  return false;
}
