#pragma once
// The line device tests' entries in the main window's menus
// (main_form_lines.cpp).

class TMainForm;

namespace shell {

// Adds the line search and the view of the found-device list to the
// controller menu.
void AddLineDeviceMenuEntries(TMainForm* form);

}  // namespace shell
