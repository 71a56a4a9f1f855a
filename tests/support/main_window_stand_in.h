#pragma once
// Stands in for the main window's services (services/main_window_services.h)
// while it lives: a request the test gives an answer for gets it, the others
// keep their defaults; requests of the table description are counted.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "services/main_window_services.h"

namespace testsupport {

struct MainWindowStandIn : services::MainWindowServices {
  MainWindowStandIn() { previous = services::InstallMainWindowServices(this); }
  ~MainWindowStandIn() override { services::InstallMainWindowServices(previous); }
  MainWindowStandIn(const MainWindowStandIn&) = delete;
  MainWindowStandIn& operator=(const MainWindowStandIn&) = delete;

  std::string StatusText() override { return status_text; }
  bool ListedSites(std::vector<int>& sites) override {
    if (!listed_sites) return MainWindowServices::ListedSites(sites);
    sites = *listed_sites;
    return true;
  }
  bool UsablePorts(TStringList& list) override {
    return usable_ports ? usable_ports(list) : MainWindowServices::UsablePorts(list);
  }
  bool ShowTextFile(QWidget* owner, const std::string& path, const std::string& caption) override {
    if (!show_text_file) return MainWindowServices::ShowTextFile(owner, path, caption);
    show_text_file(owner, path, caption);
    return true;
  }
  void OpenSourceTableGuide() override { ++guide_requests; }

  services::MainWindowServices* previous = nullptr;
  std::string status_text;
  std::optional<std::vector<int>> listed_sites;
  // Empty: the computer's serial ports.
  std::function<bool(TStringList&)> usable_ports;
  // Empty: no viewer.
  std::function<void(QWidget*, const std::string&, const std::string&)> show_text_file;
  int guide_requests = 0;
};

}  // namespace testsupport
