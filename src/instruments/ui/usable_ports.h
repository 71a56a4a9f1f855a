#pragma once
// The serial ports that the instrument windows offer (the direct connection
// dialog, the property dialog's local port list). The application shell
// installs its list, without the ports its settings ignore; without one the
// computer's serial ports are offered.

#include <functional>

#include "foundation/string_list.h"

namespace instruments {

// Fills a list: text the device path, object the COM number, sorted by
// number; false when the list cannot be read.
using UsablePortsSource = std::function<bool(TStringList&)>;
// Installs the source; returns the previous one (empty: GetComPortList).
UsablePortsSource SetUsablePortsSource(UsablePortsSource source);
// The ports from the installed source, else from GetComPortList.
bool UsablePorts(TStringList& list);

}  // namespace instruments
