/*
 * Keeps one process-wide pointer to the installed services and substitutes a default object when
 * it is null, so callers of MainWindow() need no null test.
 */
#include "services/main_window_services.h"

#include "foundation/serial_port.h"

namespace {

// The function-local static is set up on first use, so the pointer is valid even if another file's
// static initialiser installs services.
services::MainWindowServices*& Installed() {
  static services::MainWindowServices* installed = nullptr;
  return installed;
}

}  // namespace

bool services::MainWindowServices::ListedSites(std::vector<int>&) { return false; }

bool services::MainWindowServices::UsablePorts(TStringList& list) { return GetComPortList(list); }

bool services::MainWindowServices::ShowTextFile(QWidget*, const std::string&, const std::string&) { return false; }

services::MainWindowServices* services::InstallMainWindowServices(MainWindowServices* services) {
  MainWindowServices* previous = Installed();
  Installed() = services;
  return previous;
}

services::MainWindowServices* services::InstalledMainWindowServices() { return Installed(); }

services::MainWindowServices& services::MainWindow() {
  static MainWindowServices defaults;
  return Installed() != nullptr ? *Installed() : defaults;
}

bool services::PostProgramWriteRequest() { return MainWindow().RequestProgramWrite(); }
