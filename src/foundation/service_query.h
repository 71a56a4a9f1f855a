#pragma once
// Whether a system service runs on this computer.
//
// Windows asks its service control manager; Linux has no such manager of
// its own, so the question goes to systemd: "systemctl show" of the unit's
// load state (a unit systemd does not know, or whose configuration it could
// not load, is not opened) and active state.
// Without systemd (no /run/systemd/system, or no systemctl) no service
// counts as running. A Windows service name can be given a systemd unit
// name with SetServiceUnitName; otherwise the name itself is the unit name.

#include <cstdint>
#include <string>

// Service states in the Windows numbering.
inline constexpr uint32_t SERVICE_STOPPED = 1;
inline constexpr uint32_t SERVICE_START_PENDING = 2;
inline constexpr uint32_t SERVICE_STOP_PENDING = 3;
inline constexpr uint32_t SERVICE_RUNNING = 4;

// Where the systemd query goes; tests point it at their own programs.
struct ServiceManagerPaths {
  std::string systemctl = "systemctl";
  std::string runtime_marker = "/run/systemd/system";  // exists while systemd runs
};

namespace foundation {

// Gives a service name its systemd unit name ("" removes the entry).
void SetServiceUnitName(const std::string& service_name, const std::string& unit_name);
// The unit name of a service name (the name itself when none is set).
std::string ServiceUnitName(const std::string& service_name);

}  // namespace foundation

class TSCM final {
 public:
  // "Opens" the manager: systemd must be running and systemctl present.
  TSCM();
  explicit TSCM(ServiceManagerPaths paths);
  ~TSCM();
  TSCM(const TSCM&) = delete;
  TSCM& operator=(const TSCM&) = delete;

  bool ManagerOpen() const { return manager_open_; }

  // Reads the state of the service's unit. False without the manager, for a
  // name that is no valid unit name, for a unit that systemd does not know
  // or could not load, or when systemctl gives no known state.
  bool OpenService(const std::string& service_name);
  // Forgets the service; always true.
  bool CloseService();

  // The state read by OpenService (0 before).
  uint32_t CurrentState() const { return current_state_; }
  // systemd's own word for it ("active", "inactive", "failed", ...).
  const std::string& ActiveState() const { return active_state_; }

 private:
  ServiceManagerPaths paths_;
  bool manager_open_ = false;
  bool service_open_ = false;
  uint32_t current_state_ = 0;
  std::string active_state_;
};

// True when the service's state is running (4).
bool IsServiceRunning(const std::string& service_name);
bool IsServiceRunning(const std::string& service_name, const ServiceManagerPaths& paths);
