/*
 * Asks systemd for the state of a service by running systemctl and maps its words to the Windows
 * service states. A service name is first turned into a unit name through a table shared by the
 * process and guarded by a mutex, then checked before it goes on the command line. OpenService
 * takes one snapshot: the state it stores does not follow later changes until it is called again.
 */
#include "foundation/service_query.h"

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/folders.h"
#include "platform/process.h"

namespace {

std::mutex g_units_mutex;
std::map<std::string, std::string> g_units;

constexpr int kQueryTimeoutMs = 10000;

// systemd's unit-name characters; the name never starts with '-', so
// systemctl cannot take it for an option.
bool IsValidUnitName(const std::string& name) {
  if (name.empty() || name.size() > 255 || name[0] == '-' || name[0] == '.') return false;
  for (unsigned char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
              c == '_' || c == '.' || c == '@' || c == '-' || c == '\\';
    if (!ok) return false;
  }
  return true;
}

bool ProgramExists(const std::string& program) {
  // A name with a slash is taken as a path and not searched for in PATH.
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    // Empty entries of PATH are skipped, so the current folder is not searched on their account.
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

uint32_t StateOf(const std::string& word) {
  if (word == "active" || word == "reloading" || word == "refreshing") return SERVICE_RUNNING;
  if (word == "activating") return SERVICE_START_PENDING;
  if (word == "deactivating") return SERVICE_STOP_PENDING;
  if (word == "inactive" || word == "failed" || word == "maintenance") return SERVICE_STOPPED;
  // A word not listed gives 0, which makes OpenService fail instead of reporting a guessed state.
  return 0;
}

}  // namespace

void foundation::SetServiceUnitName(const std::string& service_name, const std::string& unit_name) {
  std::lock_guard<std::mutex> lock(g_units_mutex);
  // An empty unit name removes the entry, after which ServiceUnitName gives back the service name
  // itself.
  if (unit_name.empty()) g_units.erase(service_name);
  else g_units[service_name] = unit_name;
}

std::string foundation::ServiceUnitName(const std::string& service_name) {
  std::lock_guard<std::mutex> lock(g_units_mutex);
  auto it = g_units.find(service_name);
  return it == g_units.end() ? service_name : it->second;
}

TSCM::TSCM() : TSCM(ServiceManagerPaths{}) {}

TSCM::TSCM(ServiceManagerPaths paths) : paths_(std::move(paths)) {
  // Checked once for the life of the object; without both the folder and the program each
  // OpenService answers false.
  manager_open_ = sys::FolderExists(paths_.runtime_marker) && ProgramExists(paths_.systemctl);
}

TSCM::~TSCM() { CloseService(); }

bool TSCM::OpenService(const std::string& service_name) {
  // Done first, so that a failed opening does not leave the service opened before it counted as
  // open.
  CloseService();
  if (!manager_open_) return false;
  const std::string unit = foundation::ServiceUnitName(service_name);
  if (!IsValidUnitName(unit)) return false;
  // The unit's load state tells whether systemd knows it at all (its
  // configuration was read); its active state is the service's state.
  std::string output;
  int code = -1;
  // An exit code of 0 is not enough, since systemctl also shows properties for a unit it does not
  // know; LoadState settles that below.
  if (sys::RunAndCapture({paths_.systemctl, "show", "--property=LoadState", "--property=ActiveState", "--", unit},
                         kQueryTimeoutMs, &output, &code) != 0 ||
      code != 0)
    return false;
  std::string load_state, word;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find_first_of("\r\n", start);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    // The two properties may come in either order. "ActiveState=active" loses its 12 leading
    // characters, and "active" becomes SERVICE_RUNNING.
    if (line.rfind("LoadState=", 0) == 0) load_state = line.substr(10);
    if (line.rfind("ActiveState=", 0) == 0) word = line.substr(12);
    start = end + 1;
  }
  // "not-found": no such unit; "bad-setting", "error", "masked": a unit
  // whose configuration cannot be used.
  if (load_state != "loaded") return false;
  uint32_t state = StateOf(word);
  if (state == 0) return false;
  active_state_ = word;
  current_state_ = state;
  service_open_ = true;
  return true;
}

bool TSCM::CloseService() {
  service_open_ = false;
  return true;
}

bool IsServiceRunning(const std::string& service_name) {
  return IsServiceRunning(service_name, ServiceManagerPaths{});
}

bool IsServiceRunning(const std::string& service_name, const ServiceManagerPaths& paths) {
  TSCM scm(paths);
  // False covers a stopped service, one still starting, and a query that failed.
  return scm.OpenService(service_name) && scm.CurrentState() == SERVICE_RUNNING;
}
