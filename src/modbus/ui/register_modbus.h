#pragma once
// The Modbus and serial terminal tools' part of the program: "Протокол
// MODBUS ..." and "Serial Terminal ..." in the menu "Приборы" through the
// direct-tool sequence, "Терминал RS-232 ..." in "Дополнительно".

namespace modbus {

void RegisterModbus();

}  // namespace modbus
