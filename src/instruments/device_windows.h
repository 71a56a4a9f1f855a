#pragma once
// Where the subsystems that own the instruments' windows register them: an
// opener per instrument type. rs_device::show_window prepares the program's
// current connection, calls the type's opener with the line address and
// releases the connection afterwards. Beside the windows, the instrument
// list's tools: an instrument's set-up, a talk with it and the windows of
// the line adapter it is reached through.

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

// The instrument list's tools (the same numbering as the device-family
// kit's InstrumentTool): the set-up and the talk by instrument type, the
// line adapter's test and set-up by connection type.
enum class DeviceTool : int { kSetup = 0, kTalk = 1, kAdapterTest = 2, kAdapterSetup = 3 };
// Runs the tool on `device` at `line`; true when the instrument changed.
using DeviceToolOpener = std::function<bool(rs_device& device, int32_t line)>;
// Registers (or, with an empty opener, removes) a tool.
void SetDeviceToolOpener(DeviceTool tool, uint32_t key, DeviceToolOpener opener);
// The tool registered for the key; null when none is.
const DeviceToolOpener* FindDeviceToolOpener(DeviceTool tool, uint32_t key);

}  // namespace instruments
