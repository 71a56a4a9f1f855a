/*
 * Ties one packet server to the life of a QObject: construction loads its settings, starts it when
 * enabled and then lets a timer serve its clients, so network work runs between the window's own
 * events. The settings dialog edits that same server, and the server's change mark decides whether
 * an accepted dialog restarts and stores anything. Destruction silences the timer before stopping
 * the server.
 */
#include "radio/server/ui/server_tools.h"

#include <QListWidget>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "radio/server/radio_server.h"
#include "radio/server/ui/pack_server_form.h"
#include "radio/server/ui/radio_log_form.h"
#include "radio/server/ui/radio_server_test.h"

namespace radio_server_ui {

WorkbenchServer::WorkbenchServer(QWidget* owner, TFastIniFile* ini, const std::string& log_folder,
                                 std::function<void(const std::string&)> handle_block)
    : owner_(owner), ini_(ini ? ini : ParamsIni),
      server_(std::make_unique<radio_server::RADIOSERVER>()), timer_(new QTimer(this)) {
  server_->HandleBlock = std::move(handle_block);
  server_->log_folder = log_folder.empty() ? ProgramFolder : log_folder;
  if (ini_) {
    // A damaged number keeps the server as it is made (not started) and is
    // reported naming the file's line.
    foundation::SavedFileCheck check(ini_->FileName(), ini_->ToFileBytes());
    if (!radio_server::LoadRadioServerSettings(*server_, *ini_, &check))
      foundation::MessageBoxText(check.error(), MB_OK | MB_ICONERROR);
  }
  // Loading must not count as an edit, so the change mark starts clean whatever the load did to
  // it.
  server_->ClearChanged();
  if (server_->GetEnabled()) server_->Start();
  timer_->setInterval(100);
  connect(timer_, &QTimer::timeout, this, [this] { server_->ServeClients(); });
  timer_->start();
}

WorkbenchServer::~WorkbenchServer() {
  // The timer is a child object and outlives the server_ member during destruction, so it is
  // stopped first and no tick can reach a server that is gone.
  timer_->stop();
  server_->Stop();
}

bool WorkbenchServer::Running() const { return server_->Running(); }

void WorkbenchServer::SendToAll(const std::string& line) {
  if (server_->Running()) server_->SendToAll(line);
}

bool WorkbenchServer::OpenSettings(int page) {
  TFormPackServer form(owner_);
  FormPackServer = &form;
  form.ShowServer(*server_);
  // Cleared before the dialog runs, so that Changed() below speaks of this dialog's edits.
  server_->ClearChanged();
  for (int i = 0; i < server_->ClientCount(); ++i) form.ListBox1->addItem(foundation::U(server_->ClientAddress(i)));
  if (page >= 0 && page < form.PageAccess->count()) form.PageAccess->setCurrentIndex(page);
  const bool accepted = foundation::ExecModal(form) == QDialog::Accepted;
  if (accepted) {
    form.ApplyServer(*server_);
    if (server_->Changed()) {
      server_->ApplySettings();
      if (ini_) radio_server::StoreRadioServerSettings(*server_, *ini_);
    }
  }
  // The form lives on this stack frame; the global pointer must not outlast it.
  FormPackServer = nullptr;
  return accepted;
}

void WorkbenchServer::ShowNotice(const std::string& text) { ShowServerNotice(owner_, text); }

}  // namespace radio_server_ui
