#pragma once
// The device families of the program (family_list.cpp, the one list) and
// the main window's side of what they register (family_menus.cpp).

class TMainForm;

namespace shell {

// Registers every family with the device kit, once each, in the order of
// their menu entries.
void RegisterFamilies();

// Adds the registered families' menu entries to the main window's menus and
// installs their instrument windows in the instrument registry, owned by
// the main window.
void AddFamilyEntries(TMainForm* form);

}  // namespace shell
