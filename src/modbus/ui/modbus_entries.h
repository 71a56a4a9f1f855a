#pragma once
// The windows the main window's menus open: the Modbus tool and the
// built-in terminal on the direct connection the operator has just chosen
// (the main window's direct-tool sequence shows them modally, deletes them
// and disconnects), and the parameter window of the outside terminal.

#include <cstdint>
#include <memory>

class QDialog;
class QWidget;

namespace modbus {

// "Протокол MODBUS ...": the variables window on the port number.
std::unique_ptr<QDialog> MakeModbusTool(QWidget* owner, uint8_t port);
// "Serial Terminal ...": the built-in terminal on the port number.
std::unique_ptr<QDialog> MakeSerialTerminal(QWidget* owner, uint8_t port);
// "Терминал RS-232 ...".
std::unique_ptr<QDialog> MakeSerialTerminalParams(QWidget* owner);

}  // namespace modbus
