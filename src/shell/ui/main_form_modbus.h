#pragma once
// The Modbus and serial terminal tools' entries in the main window's menus.

class TMainForm;

namespace shell {

// "Протокол MODBUS ..." and "Serial Terminal ..." in the instrument menu,
// "Терминал RS-232 ..." in the additional menu.
void AddModbusMenuEntries(TMainForm* form);

}  // namespace shell
