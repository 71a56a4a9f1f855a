// The main window's site commands: adding, editing (one site or the checked
// group) and deleting sites. The record rules are in shell/site_editing.h;
// the dialog is TObjCfgForm.

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "foundation/dialog_seam.h"
#include "foundation/message_log.h"
#include "link/connection_kinds.h"
#include "link/controller_connection.h"
#include "services/current_connection.h"
#include "shell/settings.h"
#include "shell/site_editing.h"
#include "shell/ui/main_form.h"
#include "shell/ui/modal_dialogs.h"
#include "shell/ui/obj_cfg_form.h"

void TMainForm::BuildObjectActions() {
  aAddObject = NewAction("Добавить объект...", "aAddObject", &TMainForm::aAddObjectExecute);
  aEditObject = NewAction("Параметры объекта ...", "aEditObject", &TMainForm::aEditObjectExecute);
  aDeleteObject = NewAction("Удалить объект ...", "aDeleteObject", &TMainForm::aDeleteObjectExecute);
  ConfigMenu = TopMenu(kConfigMenu);
  ConfigMenu->addAction(aAddObject);
  ConfigMenu->addAction(aEditObject);
  ConfigMenu->addAction(aDeleteObject);
}

// Returns site indices, not row numbers: each row carries its site's index in the UserRole data of
// column 0. They come in row order, so the first is the topmost checked site.
std::vector<int> TMainForm::CheckedSiteIndices() const {
  std::vector<int> checked;
  for (int row = 0; row < ListView->topLevelItemCount(); ++row) {
    const QTreeWidgetItem* item = ListView->topLevelItem(row);
    if (item->checkState(0) == Qt::Checked) checked.push_back(item->data(0, Qt::UserRole).toInt());
  }
  return checked;
}

// The log folder and the parameter file are made before the record joins the list, so a failure in
// either leaves the list as it was. If only the final settings write fails, the result is false
// but the site stays in the list in memory. With save false, writing the settings is left to the
// caller.
bool TMainForm::AddObject(const SObjectRecord& record, bool save) {
  if (SiteCount >= kMaxObjects) {
    ShowErrorMessage("%s", siteedit::TooManyObjectsText().c_str());
    return false;
  }
  if (!EnsureObjectLogFolder(record)) return false;
  if (!SaveObjectPar(record)) {
    ShowErrorMessage("Ошибка записи параметров объекта \"%s\" !", record.Name.c_str());
    return false;
  }
  const int index = siteedit::AppendObject(record);
  FillSiteList();
  SelectSite(index);
  if (save && !SaveSettings(false)) {
    ShowErrorMessage("Ошибка записи файла \"%s\" !", shell::SiteListFileName().c_str());
    return false;
  }
  return true;
}

void TMainForm::aAddObjectExecute() {
  // Tested before the dialog opens, so that the operator does not fill in a site that AddObject
  // would then refuse.
  if (SiteCount >= kMaxObjects) {
    ShowErrorMessage("%s", siteedit::TooManyObjectsText().c_str());
    return;
  }
  SObjectRecord record = siteedit::NewObjectRecord();
  TObjCfgForm dialog(this, ProgramMode == 2, false, record);
  dialog.SetAutoFolder(true);
  if (shell::ExecModal(dialog) != QDialog::Accepted) return;
  AddObject(record, true);
}

void TMainForm::aEditObjectExecute() {
  const std::vector<int> checked = CheckedSiteIndices();
  // A group needs at least two checked sites; a single check mark is ignored in favour of the
  // selection. With 3 and 5 checked both are edited, the form starting from the upper row's
  // values; with only 3 checked and 7 selected, site 7 is edited.
  const bool group = checked.size() >= 2;
  const int site_index = group ? checked.front() : SelectedSiteIndex();
  if (site_index < 0 || site_index >= SiteCount) {
    SetStatusText(QString::fromUtf8("Выделите объект !"));
    return;
  }
  // The dialog works on a copy, so cancelling leaves the site's record untouched.
  SObjectRecord edited = SiteRecords[static_cast<size_t>(site_index)];
  TObjCfgForm dialog(this, ProgramMode == 2, group, edited);
  if (shell::ExecModal(dialog) != QDialog::Accepted) return;
  const std::vector<int> targets = group ? checked : std::vector<int>{site_index};
  bool written = true;
  for (int i : targets) {
    SObjectRecord& record = SiteRecords[static_cast<size_t>(i)];
    // A group edit merges values into each site's own record, while a single edit replaces the
    // whole record.
    if (group)
      siteedit::ApplyGroupValues(edited, record);
    else
      record = edited;
    // A failed write does not stop the loop: the remaining sites are still changed and written.
    if (!SaveObjectPar(record)) {
      ShowErrorMessage("Ошибка записи параметров объекта \"%s\" !", record.Name.c_str());
      written = false;
    }
    UpdateObjectItem(i);
  }
  // The settings are saved even after a failed parameter write, but a failure here is reported
  // only if no site's error was shown already.
  if (!SaveSettings(false) && written)
    ShowErrorMessage("Ошибка записи файла \"%s\" !", shell::SiteListFileName().c_str());
}

void TMainForm::aDeleteObjectExecute() {
  const int site_index = SelectedSiteIndex();
  if (site_index < 0 || site_index >= SiteCount) {
    SetStatusText(QString::fromUtf8("Выделите объект !"));
    return;
  }
  // The list's indices move: never while a site is connected.
  if (CurrentConnection != nullptr) return;
  // This is a reference into the site records, so it must not be used once RemoveObject has run.
  const std::string& name = SiteRecords[static_cast<size_t>(site_index)].Name;
  if (foundation::MessageBoxText("Удалить объект \"" + name + "\" из списка объектов ?\n(Папка объекта не удаляется)",
                                 MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
    return;
  }
  siteedit::RemoveObject(site_index);
  FillSiteList();
  // The selection stays at the same index, which now holds the next site, or moves back at the
  // end: deleting index 4 of five sites gives min(4, 3) = 3. Deleting the only site gives -1.
  SelectSite(std::min(site_index, SiteCount - 1));
  if (!SaveSettings(false)) ShowErrorMessage("Ошибка записи файла \"%s\" !", shell::SiteListFileName().c_str());
}

// Refreshes one site's row in place, without rebuilding the list, so check marks and selection
// stay.
void TMainForm::UpdateObjectItem(int site_index) {
  if (site_index < 0 || site_index >= SiteCount) return;
  const SObjectRecord& record = SiteRecords[static_cast<size_t>(site_index)];
  for (int row = 0; row < ListView->topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = ListView->topLevelItem(row);
    if (item->data(0, Qt::UserRole).toInt() != site_index) continue;
    std::string description;
    DescribeObjectConnection(record, description);
    item->setText(1, QString::fromStdString(record.Name));
    item->setText(2, QString::fromStdString(description));
    item->setText(3, QString::fromStdString(record.Folder));
  }
  ShowConnectionInfo(site_index);
}

void TMainForm::ShowConnectionInfo(int site_index) {
  if (site_index != ConnectedSiteIndex || CurrentConnection == nullptr) return;
  StatusPanel1->setText(QString::fromStdString(CurrentConnection->GetVersionString(200)));
}

bool TMainForm::SaveObjectVersion(int site_index, const SFnvVersion& version, uint16_t value) {
  return SaveObjectRecord(site_index, [&](SObjectRecord& record) {
    record.Version = version;
    record.ZoneCount = value;
  });
}

bool TMainForm::SaveObjectChecksums(int site_index, const SFnvChecksums& checksums, const SFnvStamp& zone_checksum) {
  return SaveObjectRecord(site_index, [&](SObjectRecord& record) {
    record.Checksums = checksums;
    record.ZoneChecksum = zone_checksum;
  });
}

bool TMainForm::SaveObjectOmvrVersion(int site_index, const SOmvrVersion& version) {
  return SaveObjectRecord(site_index, [&](SObjectRecord& record) { record.OmvrVersion = version; });
}

// The shared path of the three savers above. The record in memory keeps the change even when the
// file write fails; false means a bad index or a failed write, and no message is shown here, so
// reporting is up to the caller.
bool TMainForm::SaveObjectRecord(int site_index, const std::function<void(SObjectRecord&)>& change) {
  if (site_index < 0 || site_index >= SiteCount) return false;
  SObjectRecord& record = SiteRecords[static_cast<size_t>(site_index)];
  change(record);
  const bool saved = SaveObjectPar(record);
  UpdateObjectItem(site_index);
  return saved;
}
