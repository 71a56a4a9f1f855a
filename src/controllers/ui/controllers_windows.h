#pragma once
// Entries of the controller family's windows for the main window's menus.

class QWidget;
class TSpyForm;
class TFnvSpyForm;

namespace controllers_ui {

// Names the owner of the family's spy windows (the main window, so they go
// with it). The spies only listen while shown, so each is made hidden on its
// first use rather than at start-up.
void CreateStartupWindows(QWidget* main_window);
// The spy windows, made on the first call (nullptr without an owner, or
// after the owner has gone).
TSpyForm* SpyForm();
TFnvSpyForm* FnvSpyForm();
// Whether either spy window has been made yet.
bool SpyFormsMade();
// Shows and raises a spy window.
void ShowSpyForm();
void ShowFnvSpyForm();
// Reads the current connection's journal and shows it in a journal window.
void ShowJournalWindow(QWidget* owner);
// Reads the current connection's poll parameters, edits them in the
// settings window and writes them back after OK.
void EditControllerParams(QWidget* owner);
// The same on the current connection for a window that may hold it in use
// already (the line search's commands on a ФНВ-Т): a connection in use is
// not refused and not taken a second time; one that is free is taken for
// the read and for the write.
void EditControllerParamsOfLine(QWidget* owner);

}  // namespace controllers_ui
