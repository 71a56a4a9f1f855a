#pragma once
// The main window's services to the windows of every subsystem
// (services/main_window_services.h): the main window installs them once at
// start-up and removes them when it goes.

#include <QPointer>

#include <string>
#include <vector>

#include "services/main_window_services.h"

class TMainForm;

namespace shell {

class TMainFormServices final : public services::MainWindowServices {
 public:
  // `form` may be null (or go first): the requests that need the window then
  // have their defaults; the text viewer and the port list need none.
  explicit TMainFormServices(TMainForm* form);

  // The first panel of the status line.
  std::string StatusText() override;
  // The site list's rows in their shown order.
  bool ListedSites(std::vector<int>& sites) override;
  // The computer's ports without those the settings ignore (GetUsablePorts).
  bool UsablePorts(TStringList& list) override;
  // The program's text viewer, modeless, at the end of the file.
  bool ShowTextFile(QWidget* owner, const std::string& path, const std::string& caption) override;
  // The site's list row and connection text.
  void SiteFilesSaved(int site_index) override;
  // "Описание исходной таблицы" of the help menu.
  void OpenSourceTableGuide() override;
  // Posts kWriteProgramMessage to the main window (a queued message).
  bool RequestProgramWrite() override;
  // The instrument list window's rows and the program settings.
  void InstrumentsAdded() override;
  // TMainForm::AddObject with saving.
  bool AddSite(const SObjectRecord& record) override;
  // TMainForm::aDisconnectExecute.
  bool Disconnect() override;

 private:
  QPointer<TMainForm> form_;
};

}  // namespace shell
