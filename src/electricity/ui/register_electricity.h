#pragma once
// The electricity meters' part of the program: "Электросчетчики" at the head
// of the menu "Приборы" opens the meter windows through the direct-tool
// sequence (direct connection, address, window, disconnect), and the
// instrument list's meter instruments open the same windows.

namespace electricity {

void RegisterElectricity();

}  // namespace electricity
