#pragma once
// The controller family's entries in the main window's menus
// (main_form_controllers.cpp).

class TMainForm;

namespace shell {

// Makes the family's start-up windows and adds its entries to the
// controller menu.
void AddControllerMenuEntries(TMainForm* form);

}  // namespace shell
