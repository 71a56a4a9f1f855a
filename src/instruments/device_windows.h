#pragma once
// Where the subsystems that own the instruments' windows register them: an
// opener per instrument type. rs_device::show_window prepares the program's
// current connection, calls the type's opener with the line address and
// releases the connection afterwards; a type without an opener says that its
// window is not available in this version.

#include <cstdint>
#include <functional>

class rs_device;

namespace instruments {

// Shows the window of `device`, reached at `line` on the current connection.
using DeviceWindowOpener = std::function<void(rs_device& device, int32_t line)>;

// Registers (or, with an empty opener, removes) the opener of a type.
void SetDeviceWindowOpener(uint32_t type, DeviceWindowOpener opener);
// The opener of a type; null when none is registered.
const DeviceWindowOpener* FindDeviceWindowOpener(uint32_t type);

}  // namespace instruments
