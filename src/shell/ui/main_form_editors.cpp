// The site-file editors' entries in the main window's menus: each calls one
// entry of the editors' window library on the selected site.

#include "shell/ui/main_form_editors.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include "editors/editor_site_access.h"
#include "editors/ui/editors_windows.h"
#include "shell/ui/main_form.h"

void shell::AddEditorMenuEntries(TMainForm* form) {
  QPointer<TMainForm> window(form);
  editors::SetMainStatusSource([window] { return window ? window->StatusText().toStdString() : std::string(); });
  QMenu* menu = form->TopMenu(TMainForm::kConfigMenu);
  if (!menu) return;
  auto add = [form, menu](const char* name, const char* caption, void (*entry)(QWidget*, int)) {
    auto* action = new QAction(QString::fromUtf8(caption), form);
    action->setObjectName(name);
    QObject::connect(action, &QAction::triggered, form, [form, entry] { entry(form, form->SelectedSiteIndex()); });
    menu->addAction(action);
  };
  menu->addSeparator();
  add("aLegendEdit", "Редактор легенд ...", &editors::OpenLegendEditor);
  add("aTraceEdit", "Редактор связей ...", &editors::OpenLinkEditor);
  add("aProgramEdit", "Редактор программ ...", &editors::OpenProgramEditor);
  add("aCfgRestore", "Восстановление конфигурации ...", &editors::OpenRestoreWindow);
}
