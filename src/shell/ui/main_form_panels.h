#pragma once
// The controller and panel editor's entries in the main window's menus
// (main_form_panels.cpp).

class TMainForm;

namespace shell {

// Adds "Редактор ФНВ и УВЛ ...", "Редактор зон ФНВ ..." and
// "Генератор программы автоуправления ..." to the configuration menu.
void AddPanelMenuEntries(TMainForm* form);

}  // namespace shell
