/*
 * Builds the concrete window classes behind a plain QDialog, so callers need none of their
 * headers; the returned unique_ptr leaves the window for the caller to delete.
 */
#include "modbus/ui/modbus_entries.h"

#include "modbus/ui/modbus_form.h"
#include "modbus/ui/serial_terminal_forms.h"

namespace modbus {

std::unique_ptr<QDialog> MakeModbusTool(QWidget* owner, uint8_t port) {
  return std::make_unique<TFModbus>(owner, port);
}

std::unique_ptr<QDialog> MakeSerialTerminal(QWidget* owner, uint8_t port) {
  return std::make_unique<TFormSerTerm>(owner, port);
}

std::unique_ptr<QDialog> MakeSerialTerminalParams(QWidget* owner) {
  return std::make_unique<TSerialTerminalParamForm>(owner);
}

}  // namespace modbus
