// The controller and panel editor's entries in the main window's menus: each
// calls one entry of the editors' window library on the selected site.

#include "shell/ui/main_form_panels.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include "editors/ui/editors_windows.h"
#include "instruments/device.h"
#include "panels/ui/uvl_form.h"
#include "shell/ui/main_form.h"

namespace {

// The registry's type of the fire and guard operator panel.
constexpr uint32_t kUvlInstrumentType = 12;

}  // namespace

void shell::AddPanelMenuEntries(TMainForm* form) {
  // The panel instrument's window.
  QPointer<TMainForm> owner(form);
  instruments::SetWindowOpener(kUvlInstrumentType,
                               [owner](rs_device& device) { panels_ui::ShowUvlWindow(owner.data(), device); });
  QMenu* menu = form->TopMenu(TMainForm::kConfigMenu);
  if (!menu) return;
  auto add = [form, menu](const char* name, const char* caption, bool zones_only) {
    auto* action = new QAction(QString::fromUtf8(caption), form);
    action->setObjectName(name);
    QObject::connect(action, &QAction::triggered, form, [form, zones_only] {
      editors::OpenSpecialEditor(form, form->SelectedSiteIndex(), zones_only);
    });
    menu->addAction(action);
  };
  menu->addSeparator();
  add("aCfgEdit2", "Редактор ФНВ и УВЛ ...", false);
  add("aZonesEdit", "Редактор зон ФНВ ...", true);
  auto* generator = new QAction(QString::fromUtf8("Генератор программы автоуправления ..."), form);
  generator->setObjectName("aOhrVisardEdit");
  QObject::connect(generator, &QAction::triggered, form,
                   [form] { editors::OpenProgramGenerator(form, form->SelectedSiteIndex()); });
  menu->addAction(generator);
}
