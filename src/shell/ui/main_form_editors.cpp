// The site-file editors' entries in the main window's menus: each calls one
// entry of the editors' window library on the selected site.

#include "shell/ui/main_form_editors.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include "editors/editor_site_access.h"
#include "editors/ui/editors_windows.h"
#include "editors/ui/source_table_form.h"
#include "shell/ui/main_form.h"

void shell::AddEditorMenuEntries(TMainForm* form) {
  QMenu* menu = form->TopMenu(TMainForm::kConfigMenu);
  if (!menu) return;
  menu->addSeparator();
  form->AddSiteAction(menu, "aLegendEdit", "Редактор легенд ...", &editors::OpenLegendEditor);
  form->AddSiteAction(menu, "aTraceEdit", "Редактор связей ...", &editors::OpenLinkEditor);
  form->AddSiteAction(menu, "aProgramEdit", "Редактор программ ...", &editors::OpenProgramEditor);
  form->AddSiteAction(menu, "aTreskEdit", "Исходная таблица для настройки ФНВ-RS/ТП/Ethernet",
                      &editors::OpenSourceTableEditor);
  form->AddSiteAction(menu, "aCfgRestore", "Восстановление конфигурации ...", &editors::OpenRestoreWindow);
}
