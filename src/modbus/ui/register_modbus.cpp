/*
 * Hands the menus callbacks instead of ready windows: the two direct tools get factories that take
 * an owner and a port number, while the parameter dialog gets a handler that builds and runs it.
 * The MODBUS factory is used twice, for the menu entry and for the line search.
 */
#include "modbus/ui/register_modbus.h"

#include <QDialog>

#include "devkit/ui/family_kit.h"
#include "foundation/ui/modal_runner.h"
#include "modbus/ui/modbus_entries.h"

void modbus::RegisterModbus() {
  const devkit::MenuPath devices(devkit::kDevicesMenu);
  devkit::DirectToolEntry modbus_tool;
  modbus_tool.make_window = [](QWidget* owner, const std::string&, uint8_t port) {
    return modbus::MakeModbusTool(owner, port);
  };
  devkit::AddDirectToolEntry(devices, "aMODBUS", QString::fromUtf8("Протокол MODBUS ..."), modbus_tool, 16);
  // Through a line adapter, from the line search.
  devkit::AddAdapterInstrumentWindow("TFModbus", modbus_tool.make_window);
  devkit::DirectToolEntry terminal;
  terminal.status = "Работа с терминалом...";
  terminal.make_window = [](QWidget* owner, const std::string&, uint8_t port) {
    return modbus::MakeSerialTerminal(owner, port);
  };
  devkit::AddDirectToolEntry(devices, "aSerTerminal", QString::fromUtf8("Serial Terminal ..."), terminal);
  devkit::AddMenuEntry(devkit::MenuPath(devkit::kAdditionalMenu), "aSerialTerminal",
                       QString::fromUtf8("Терминал RS-232 ..."), [](const devkit::MenuContext& at) {
                         // The unique_ptr owns the dialog, which has to outlive the modal run and
                         // is destroyed when the handler ends.
                         std::unique_ptr<QDialog> window = modbus::MakeSerialTerminalParams(at.main_window);
                         foundation::ExecModal(*window);
                       }, 15);
}
