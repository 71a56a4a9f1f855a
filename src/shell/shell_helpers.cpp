#include "shell/shell_helpers.h"

#include <QString>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "foundation/message_log.h"
#include "foundation/program_globals.h"
#include "foundation/serial_port.h"
#include "link/progress_seam.h"
#include "link/site_list.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "shell/file_backup.h"
#include "shell/settings.h"

int ConnectedSiteIndex = -1;

namespace {
std::vector<std::string> g_params;

// xdg-open's exit codes for "file does not exist" and "no program found".
constexpr int kOpenerFileMissing = 2;
constexpr int kOpenerNoProgram = 3;
}  // namespace

void ShowProgress(int maximum, const std::string& caption) { progress::ShowProgress(maximum, caption); }

bool SetProgress(int position) { return progress::SetProgress(position); }

void ProcessMessagesThrottled() { progress::ProcessMessagesThrottled(); }

void ShowStatus(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatLimitedTextV(format, args);
  va_end(args);
  progress::ShowStatus(text);
}

void SetCommandLineParams(std::vector<std::string> params) { g_params = std::move(params); }

const std::vector<std::string>& CommandLineParams() { return g_params; }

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

bool SplashWanted() {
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

bool GetUsablePorts(TStringList& list) {
  TStringList ports;
  if (!GetComPortList(ports)) return false;
  TStringList usable;
  for (const auto& item : ports.Items()) {
    if (!IsIgnoredPort(item.text)) usable.Add(item.text, item.object);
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

std::string GetObjectFilePath(int site_index, const std::string& file_name, int level) {
  if (site_index < 0 || site_index >= SiteCount || site_index >= kMaxObjects) return std::string();
  const std::string& folder = SiteRecords[static_cast<size_t>(site_index)].Folder;
  if (file_name.empty()) return folder;
  const std::string current = ResolveFileNameCase(JoinPath(folder, file_name));
  if (level <= 0) return current;
  return ResolveFileNameCase(RollBackCopyPath(current, level));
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
