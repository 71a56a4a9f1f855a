#pragma once
// The core half of the gas family's registration: the instrument classes
// of the ГОуФ-2 control unit (types 26 and 27).

namespace gas {

void RegisterGasDevices();

}  // namespace gas
