// The Modbus and serial terminal tools' entries in the main window's menus:
// each opens one window of the Modbus window library, the first two through
// the direct-tool sequence (direct connection, window, disconnect).

#include "shell/ui/main_form_modbus.h"

#include <QAction>
#include <QDialog>
#include <QMenu>

#include "foundation/interface_language.h"
#include "modbus/ui/modbus_entries.h"
#include "shell/ui/direct_tools.h"
#include "shell/ui/main_form.h"
#include "shell/ui/modal_dialogs.h"

// The object names are what other code finds these actions by: the instrument list and the
// start-up switches look up "aMODBUS" with findChild, so a renamed entry drops out of both.
void shell::AddModbusMenuEntries(TMainForm* form) {
  auto add = [form](QMenu* menu, const char* name, const QString& caption, std::function<void()> run) {
    form->AddMenuAction(menu, name, caption, std::move(run));
  };
  auto caption = [](int english_index, const char* russian) {
    if (!EnglishUi) return QString::fromUtf8(russian);
    std::string text;
    LoadEnglishString(text, english_index);
    return QString::fromStdString(text);
  };
  // Each menu is tested on its own, so a missing instrument menu does not keep the RS-232 entry
  // out of the additional one.
  if (QMenu* devices = form->TopMenu(TMainForm::kDevicesMenu)) {
    add(devices, "aMODBUS", caption(16, "Протокол MODBUS ..."), [form] {
      OpenDirectTool(form, DirectTool{},
                     [](QWidget* owner, const std::string&, uint8_t port) { return modbus::MakeModbusTool(owner, port); });
    });
    DirectTool terminal;
    terminal.status = "Работа с терминалом...";
    // The terminal settings are captured by copy, because the action runs long after this function
    // and its locals are gone.
    add(devices, "aSerTerminal", QString::fromUtf8("Serial Terminal ..."), [form, terminal] {
      OpenDirectTool(form, terminal, [](QWidget* owner, const std::string&, uint8_t port) {
        return modbus::MakeSerialTerminal(owner, port);
      });
    });
  }
  if (QMenu* additional = form->TopMenu(TMainForm::kAdditionalMenu)) {
    add(additional, "aSerialTerminal", caption(15, "Терминал RS-232 ..."), [form] {
      // The pointer owns the dialog for one modal run, so each choice of the entry makes a new
      // window and destroys it on return.
      std::unique_ptr<QDialog> window = modbus::MakeSerialTerminalParams(form);
      ExecModal(*window);
    });
  }
}
