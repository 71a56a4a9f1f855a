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
  auto add = [form, menu](const char* name, const char* caption, void (*entry)(QWidget*, int)) {
    auto* action = new QAction(QString::fromUtf8(caption), form);
    action->setObjectName(name);
    QObject::connect(action, &QAction::triggered, form, [form, entry] { entry(form, form->SelectedSiteIndex()); });
    menu->addAction(action);
  };
  menu->addSeparator();
  add("aFindDevice", "Поиск устройств ...", &lines::FindLineDevices);
  add("aViewFind", "Список найденных датчиков ...", &lines::ViewFoundDevices);
  add("aTestDevice", "Ручной тест...", &lines::TestDeviceByHand);
}
