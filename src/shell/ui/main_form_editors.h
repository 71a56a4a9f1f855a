#pragma once
// The site-file editors' entries in the main window's menus
// (main_form_editors.cpp).

class TMainForm;

namespace shell {

// Adds the legends, links and program editors and the restore window to the
// configuration menu, and lets the editors' status bars follow the main
// window's status line.
void AddEditorMenuEntries(TMainForm* form);

}  // namespace shell
