#pragma once
// The auto-read windows' entries in the main window's menus
// (main_form_autoread.cpp).

class TMainForm;

namespace shell {

// Adds "Автосчитывание ..." and "Задания на автосчитывание ..." to the
// configuration menu and lends the runner the main window's connect,
// disconnect and site-record routines.
void AddAutoReadMenuEntries(TMainForm* form);

}  // namespace shell
