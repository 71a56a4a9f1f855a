#pragma once
// The device families of the program (family_list.cpp, the one list) and
// the main window's side of what they register (family_menus.cpp).

#include <string>

class TMainForm;

namespace shell {

// Registers every family with the device kit, once each, in the order of
// their menu entries.
void RegisterFamilies();

// Adds the registered families' menu entries to the main window's menus and
// installs their instrument windows in the instrument registry, owned by
// the main window.
void AddFamilyEntries(TMainForm* form);

// Runs a family's direct tool `name` (an entry's action name) on the main
// window, as a start-up switch asks for it: with `address` (the "-par="
// text) the window gets that address and none is asked. True once the
// window was shown; false when no port was chosen, the question was
// cancelled or no family registered such a tool.
bool RunStartupDirectTool(TMainForm* form, const std::string& name, const std::string* address);

}  // namespace shell
