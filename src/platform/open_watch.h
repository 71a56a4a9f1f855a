#pragma once
// Where the program opens a device of the outside world: every open of a
// serial device (a port by its path, whether it opens or not) and every new
// socket is told to the watcher installed, if any. The program installs
// none; the guards that walk every window install one, so that they find
// the windows that open a port or a socket by what the windows do, whatever
// their class.

#include <functional>
#include <string>

namespace sys {

enum class OpenedDevice { kSerialPort, kSocket };

// `what` is the serial device's path, or the socket's type ("stream",
// "datagram").
using OpenWatcher = std::function<void(OpenedDevice device, const std::string& what)>;

// Installs `watcher` (null: none) for every thread; returns the one before.
// Tests install it before the walk and take it away after.
OpenWatcher SetOpenWatcher(OpenWatcher watcher);

// Tells the watcher, if one is installed.
void ReportOpen(OpenedDevice device, const std::string& what);

}  // namespace sys
