// The auto-read windows' entries in the main window's menus; the runner
// connects, disconnects and stores what it read through the main window, so
// the site list and the status line follow the run.

#include "shell/ui/main_form_autoread.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTreeWidget>

#include <vector>

#include "autoread/auto_read_runner.h"
#include "autoread/ui/autoread_windows.h"
#include "shell/ui/main_form.h"

// Lends the auto-read runner the main window's routines and adds the two auto-read entries to the
// configuration menu. The hooks hold a guarded pointer to the window, so once it is destroyed
// connect answers false and the others do nothing. They are installed before the menu is looked
// up, so the runner has them even when there is no such menu.
void shell::AddAutoReadMenuEntries(TMainForm* form) {
  QPointer<TMainForm> window(form);
  autoread::SiteHooks hooks;
  // With false, a failed connection shows no error box; the result reaches the runner as the
  // return value and the operator through the status line.
  hooks.connect = [window](int site) { return window && window->ConnectObject(site, false); };
  hooks.disconnect = [window] {
    if (window) window->aDisconnectExecute();
  };
  hooks.save_version = [window](int site, const SFnvVersion& version, uint16_t zone_count) {
    if (window) window->SaveObjectVersion(site, version, zone_count);
  };
  hooks.save_checksums = [window](int site, const SFnvChecksums& checksums, const SFnvStamp& zone_checksum) {
    if (window) window->SaveObjectChecksums(site, checksums, zone_checksum);
  };
  hooks.save_line_unit_version = [window](int site, const SOmvrVersion& version) {
    if (window) window->SaveObjectOmvrVersion(site, version);
  };
  hooks.update_item = [window](int site) {
    if (window) window->UpdateObjectItem(site);
  };
  autoread::SetSiteHooks(hooks);

  QMenu* menu = form->TopMenu(TMainForm::kConfigMenu);
  if (!menu) return;
  menu->addSeparator();
  auto* run = new QAction(QString::fromUtf8("Автосчитывание ..."), form);
  run->setObjectName(QStringLiteral("aAvtoRead"));
  QObject::connect(run, &QAction::triggered, form, [form] { autoread::OpenAutoReadWindow(form); });
  menu->addAction(run);
  auto* jobs = new QAction(QString::fromUtf8("Задания на автосчитывание ..."), form);
  jobs->setObjectName(QStringLiteral("aZadan"));
  QObject::connect(jobs, &QAction::triggered, form, [form] { autoread::ShowJobListWindow(form); });
  menu->addAction(jobs);
}
