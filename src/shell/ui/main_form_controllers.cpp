// The controller family's entries in the main window's menus: each calls one
// entry of the family's window library.

#include "shell/ui/main_form_controllers.h"

#include <QAction>
#include <QMenu>

#include "controllers/ui/controllers_windows.h"
#include "shell/ui/main_form.h"

// Creates the controller family's start-up windows, then fills the controller menu with its
// journal, polling-parameter and spy entries. The windows come first, so they exist even when
// there is no controller menu. The journal and parameter entries pass the main window as owner;
// the spy entries take no argument.
void shell::AddControllerMenuEntries(TMainForm* form) {
  controllers_ui::CreateStartupWindows(form);
  if (!form->FnvMenu) return;
  auto add = [form](const char* name, const char* caption, std::function<void()> run) {
    form->AddMenuAction(form->FnvMenu, name, QString::fromUtf8(caption), std::move(run));
  };
  auto* owner = static_cast<QWidget*>(form);
  add("aJurView", "Журнал контроллера", [owner] { controllers_ui::ShowJournalWindow(owner); });
  add("aFnvParams", "Параметры опроса контроллера", [owner] { controllers_ui::EditControllerParams(owner); });
  form->FnvMenu->addSeparator();
  add("aSpyForm", "Шпион линии", &controllers_ui::ShowSpyForm);
  add("aFnvSpyForm", "Шпион обмена с ФНВ", &controllers_ui::ShowFnvSpyForm);
}
