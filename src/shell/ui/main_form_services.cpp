/*
 * Carries out the requests of other windows by handing them to the main form, the port list and
 * the text viewer. form_ is a QPointer and turns null when the form is destroyed, so each method
 * that dereferences it tests it first. Without a form the answer is false or empty, or nothing
 * happens.
 */
#include "shell/ui/main_form_services.h"

#include <QLabel>
#include <QTreeWidget>

#include "foundation/ui/text_view_form.h"
#include "foundation/window_message.h"
#include "instruments/ui/device_list_form.h"
#include "services/program_helpers.h"
#include "shell/ui/main_form.h"

shell::TMainFormServices::TMainFormServices(TMainForm* form) : form_(form) {}

std::string shell::TMainFormServices::StatusText() {
  return form_ ? form_->StatusText().toStdString() : std::string();
}

bool shell::TMainFormServices::ListedSites(std::vector<int>& sites) {
  if (!form_) return false;
  // Cleared only after the null test, so a false result leaves `sites` as the caller had it.
  sites.clear();
  for (int row = 0; row < form_->ListView->topLevelItemCount(); ++row)
    sites.push_back(form_->ListView->topLevelItem(row)->data(0, Qt::UserRole).toInt());
  return true;
}

bool shell::TMainFormServices::UsablePorts(TStringList& list) { return GetUsablePorts(list); }

bool shell::TMainFormServices::ShowTextFile(QWidget* owner, const std::string& path, const std::string& caption) {
  // On the heap, because show() returns at once and the viewer has to outlive this call.
  auto* viewer = new TTextViewForm(owner, caption, path, false);
  viewer->show();
  return true;
}

void shell::TMainFormServices::SiteFilesSaved(int site_index) {
  if (!form_) return;
  form_->UpdateObjectItem(site_index);
  form_->ShowConnectionInfo(site_index);
}

bool shell::TMainFormServices::AddSite(const SObjectRecord& record) {
  return form_ && form_->AddObject(record, true);
}

bool shell::TMainFormServices::Disconnect() {
  if (!form_) return false;
  form_->aDisconnectExecute();
  return true;
}

void shell::TMainFormServices::OpenSourceTableGuide() {
  if (form_) form_->aViewPelvokaExecute();
}

bool shell::TMainFormServices::RequestProgramWrite() {
  return foundation::PostWindowMessage(form_.data(), kWriteProgramMessage, 0, 0);
}

void shell::TMainFormServices::InstrumentsAdded() {
  // The two windows are tested separately, so the settings are saved without a list window too.
  if (form_devices) form_devices->RefillList();
  if (form_) form_->SaveSettings(true);
}
