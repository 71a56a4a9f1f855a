#pragma once
// Entries of the controller family's windows for the main window's menus.

class QWidget;
class TSpyForm;
class TFnvSpyForm;

namespace controllers_ui {

// Makes the start-up windows of the family (the two spies, hidden), owned
// by the main window so they go with it.
void CreateStartupWindows(QWidget* main_window);
// The spy windows made at start-up (nullptr before).
TSpyForm* SpyForm();
TFnvSpyForm* FnvSpyForm();
// Shows and raises a spy window.
void ShowSpyForm();
void ShowFnvSpyForm();

}  // namespace controllers_ui
