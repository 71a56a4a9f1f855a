/*
 * Answers start-up questions from one stored parameter list and two environment variables.
 * SetCommandLineParams replaces the whole list, and the queries scan it afresh on each call, so
 * one made before it is set finds no parameter. Prefix matching ignores letter case, and the first
 * match in list order decides.
 */
#include "shell/shell_helpers.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {
std::vector<std::string> g_params;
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
    // The first match ends the search even without a number: "-adrx" before "-adr17" gives 0 for
    // "-adr".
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
      // The whole parameter must equal the mode, so "dr1" does not suppress the splash.
      if (text.compare(QLatin1String(mode), Qt::CaseInsensitive) == 0) return false;
    }
  }
  return true;
}

bool shell::QuitAfterStartWanted() {
  const char* quit = std::getenv("ORMIX_QUIT_AFTER_START");
  return quit != nullptr && *quit != '\0';
}
