#pragma once
// Every message box, question and modal dialog of the program goes through
// this seam. The window layer installs a handler that shows a real Qt box;
// tests install one that answers from a prepared script and fails on any box
// nobody expected. Without a handler (no window layer, e.g. a command-line
// tool) a box is written to stderr; a plain box is acknowledged and a
// question gets its refusing answer (No, Cancel or Abort).

#include <functional>
#include <string>
#include <vector>

// Button sets and icons, with the Win32 MessageBox values the callers pass.
enum : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
  MB_DEFBUTTON2 = 0x100,
};

// Answers, with the Win32 values.
enum : int {
  IDOK = 1,
  IDCANCEL = 2,
  IDABORT = 3,
  IDRETRY = 4,
  IDIGNORE = 5,
  IDYES = 6,
  IDNO = 7,
};

struct DialogRequest {
  // "message" for a message box; other dialogs name themselves
  // ("input", "password"; "color": the value is the colour 0x00BBGGRR as
  // decimal text, in and out; "print": the answer's value names the target,
  // "pdf:<file>" or "printer:<name>"; "choice": pick one of the text's lines
  // (the answer's value; empty asks to browse instead); "openfile": choose a
  // file, the text a filter of "description|patterns" pairs, the value the
  // starting path, the answer's value the chosen path ("openfiles": several
  // chosen at once, their paths one a line); "savefile": the same
  // for a file to write, the value its default extension or a file name
  // offered at first, whose extension is the default).
  std::string kind = "message";
  std::string caption;
  std::string text;
  unsigned flags = MB_OK;  // MB_* for message boxes
  // For input dialogs: the prompt's initial value.
  std::string value;
  // "input": the prompt's label is `text`; window width (0: the dialog's
  // own), maximum length (0: none), digits-only keys and masked echo.
  // "messagewindow": `flags` carries MB_ICONINFORMATION for the picture and
  // the Close button; `modal` whether the call waits for the window.
  // "choicelist": `text` holds "label,value|label|..." and `value` the
  // current value; the answer's value is the chosen one.
  // "replace": `text` and `value` are the find and replace texts, answered
  // as "<find>\n<replace>".
  int width = 0;
  int max_length = 0;
  bool digits_only = false;
  bool password = false;
  bool modal = true;
};

struct DialogAnswer {
  int button = IDOK;   // ID* value
  std::string value;   // text entered in an input dialog
};

using DialogHandler = std::function<DialogAnswer(const DialogRequest&)>;

namespace foundation {

// Installs the handler (the window layer at start-up, or a test). Returns the
// previous one so a scope can restore it.
DialogHandler SetDialogHandler(DialogHandler handler);

// Runs one box or dialog through the installed handler. Main thread only.
DialogAnswer RunDialog(const DialogRequest& request);

// Shows a message box with the application title as caption; returns ID*.
int MessageBoxText(const std::string& text, unsigned flags);

// Shows a message box with its own caption; returns ID*.
int MessageBoxCaption(const std::string& caption, const std::string& text, unsigned flags);

}  // namespace foundation
