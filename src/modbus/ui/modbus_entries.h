#pragma once
// The main window's entries into the Modbus and serial terminal tools. The
// Modbus tool and the built-in terminal work on a direct connection: the
// operator chooses a local serial port or a network serial converter, which
// becomes the current (raw serial) connection; the tool runs modally; then
// the status line is emptied and the main window disconnects.

#include <functional>

class QWidget;

namespace modbus {

// Chooses the port and installs a new raw serial connection as
// CurrentConnection; `*port` gets the local port's number (1 for a network
// port). False when refused or cancelled (nothing changed).
using DirectConnectionChooser = std::function<bool(int* port)>;
// Installs the chooser (the direct connection dialog); returns the previous
// one. Without one, ChooseDirectConnection offers the local ports in a
// choice list.
DirectConnectionChooser SetDirectConnectionChooser(DirectConnectionChooser chooser);
bool ChooseDirectConnection(int* port);

// "Протокол MODBUS ..." and "Serial Terminal ...": chooser, tool window,
// then `disconnect` (the main window's).
void ModbusToolAction(QWidget* owner, const std::function<void()>& disconnect);
void SerialTerminalAction(QWidget* owner, const std::function<void()>& disconnect);
// "Терминал RS-232 ...".
void SerialTerminalParamsAction(QWidget* owner);

}  // namespace modbus
