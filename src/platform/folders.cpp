/*
 * Builds the program's folder paths from /proc, the environment and the user database, and wraps
 * stat() for the existence checks. The path functions return text ending in '/' and do not look
 * whether the folder is there; creating it is left to MakeFolders.
 */
#include "platform/folders.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace sys {
namespace {

std::string WithSlash(std::string s) {
  if (s.empty() || s.back() != '/') s.push_back('/');
  return s;
}

std::string HomeFolder() {
  // An empty HOME counts as unset; the user database comes next, then the root folder.
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  if (const passwd* pw = getpwuid(getuid())) return pw->pw_dir ? pw->pw_dir : "/";
  return "/";
}

std::string XdgBase(const char* var, const char* fallback) {
  const char* v = std::getenv(var);
  // The XDG rules ignore relative paths in these variables.
  if (v && *v == '/') return WithSlash(v);
  return WithSlash(HomeFolder()) + fallback;
}

}  // namespace

std::string ExecutableFolder() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "./";
  return WithSlash(p.parent_path().string());
}

std::string XdgDataFolder() { return WithSlash(XdgBase("XDG_DATA_HOME", ".local/share/") + "ormix"); }

std::string XdgConfigFolder() { return WithSlash(XdgBase("XDG_CONFIG_HOME", ".config/") + "ormix"); }

bool MakeFolders(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // The result rests on this check and not on `ec`, so a folder that was already there counts as
  // success.
  return FolderExists(path);
}

bool FileExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace sys
