// The line device tests' entries in the main window's menus: each calls one
// entry of the line-device window library on the selected site.

#include "shell/ui/main_form_lines.h"

#include <QAction>
#include <QMenu>

#include "lines/ui/all_test_form.h"
#include "lines/ui/search_form.h"
#include "shell/ui/main_form.h"

void shell::AddLineDeviceMenuEntries(TMainForm* form) {
  QMenu* menu = form->TopMenu(TMainForm::kFnvMenu);
  if (!menu) return;
  menu->addSeparator();
  form->AddSiteAction(menu, "aFindDevice", "Поиск устройств ...", &lines::FindLineDevices);
  form->AddSiteAction(menu, "aViewFind", "Список найденных датчиков ...", &lines::ViewFoundDevices);
  form->AddSiteAction(menu, "aTestDevice", "Ручной тест...", &lines::TestDeviceByHand);
}
