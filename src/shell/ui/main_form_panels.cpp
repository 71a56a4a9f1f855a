// The controller and panel editor's entries in the main window's menus: each
// calls one entry of the editors' window library on the selected site.

#include "shell/ui/main_form_panels.h"

#include <QMenu>

#include "editors/ui/editors_windows.h"
#include "shell/ui/main_form.h"

void shell::AddPanelMenuEntries(TMainForm* form) {
  QMenu* menu = form->TopMenu(TMainForm::kConfigMenu);
  if (!menu) return;
  menu->addSeparator();
  for (const bool zones_only : {false, true}) {
    form->AddMenuAction(menu, zones_only ? "aZonesEdit" : "aCfgEdit2",
                        QString::fromUtf8(zones_only ? "Редактор зон ФНВ ..." : "Редактор ФНВ и УВЛ ..."),
                        [form, zones_only] {
                          const int site_index = form->SelectedSiteIndex();
                          if (site_index < 0) {
                            form->SetStatusText(QString::fromUtf8("Выделите объект !"));
                            return;
                          }
                          editors::OpenSpecialEditor(form, site_index, zones_only);
                        });
  }
  form->AddSiteAction(menu, "aOhrVisardEdit", "Генератор программы автоуправления ...", &editors::OpenProgramGenerator);
}
