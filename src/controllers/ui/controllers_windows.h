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
// Reads the current connection's journal and shows it in a journal window.
void ShowJournalWindow(QWidget* owner);
// Reads the current connection's poll parameters, edits them in the
// settings window and writes them back after OK.
void EditControllerParams(QWidget* owner);

}  // namespace controllers_ui
