// The Modbus and serial terminal tools' entries in the main window's menus:
// each calls one entry of the Modbus window library.

#include "shell/ui/main_form_modbus.h"

#include <QAction>
#include <QMenu>

#include "foundation/interface_language.h"
#include "modbus/ui/modbus_entries.h"
#include "shell/ui/main_form.h"

void shell::AddModbusMenuEntries(TMainForm* form) {
  auto add = [form](QMenu* menu, const char* name, QString caption, auto entry) {
    auto* action = new QAction(caption, form);
    action->setObjectName(name);
    QObject::connect(action, &QAction::triggered, form, [form, entry] { entry(form); });
    menu->addAction(action);
  };
  auto english = [](int index, const char* russian) {
    if (!EnglishUi) return QString::fromUtf8(russian);
    std::string text;
    LoadEnglishString(text, index);
    return QString::fromStdString(text);
  };
  auto disconnect = [](TMainForm* f) { return [f] { f->aDisconnectExecute(); }; };
  if (QMenu* devices = form->TopMenu(TMainForm::kDevicesMenu)) {
    add(devices, "aMODBUS", english(16, "Протокол MODBUS ..."),
        [disconnect](TMainForm* f) { modbus::ModbusToolAction(f, disconnect(f)); });
    add(devices, "aSerTerminal", QString::fromUtf8("Serial Terminal ..."),
        [disconnect](TMainForm* f) { modbus::SerialTerminalAction(f, disconnect(f)); });
  }
  if (QMenu* additional = form->TopMenu(TMainForm::kAdditionalMenu)) {
    add(additional, "aSerialTerminal", english(15, "Терминал RS-232 ..."),
        [](TMainForm* f) { modbus::SerialTerminalParamsAction(f); });
  }
}
