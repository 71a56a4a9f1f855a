#pragma once
// The network tools' entries in the main window's menus
// (main_form_network.cpp).

class TMainForm;

namespace shell {

// Adds the network search v2 window and the ping window to the menu
// "Дополнительно".
void AddNetworkMenuEntries(TMainForm* form);

}  // namespace shell
