#pragma once
// The shared progress window and the main window's status line, as every
// subsystem calls them during long operations: one seam for the whole
// program. The shell's progress window installs its handler at start-up;
// tests install a recorder. Without a handler (tests of core code,
// command-line tools) nothing is shown, the operator never cancels and no
// messages run.

#include <string>

#include "foundation/message_log.h"

class ProgressHandler {
 public:
  virtual ~ProgressHandler() = default;
  // Shows the progress window with maximum n and the caption (n > 0), or
  // hides it (n <= 0).
  virtual void ShowProgress(int maximum, const std::string& caption) = 0;
  // Sets the bar's position; true when the operator has cancelled (Esc).
  virtual bool SetProgress(int position) = 0;
  // Lets pending messages run, at most once per 100 ms.
  virtual void ProcessMessagesThrottled() = 0;
  // Text for panel 0 of the main window's status bar, repainted at once.
  virtual void ShowStatus(const std::string& text) { (void)text; }
};

namespace services {

// Installs the handler (nullptr removes it); returns the previous one so a
// scope can restore it.
ProgressHandler* SetProgressHandler(ProgressHandler* handler);

}  // namespace services

// Shows the progress window with maximum n and the caption (n > 0, the main
// window disabled) or hides it (n <= 0, the main window enabled again);
// position and cancel flag reset.
void ShowProgress(int maximum, const std::string& caption);
// Sets the bar's position; true when the operator has cancelled since the
// last ShowProgress (Esc, or a click on the bar).
bool SetProgress(int position);
// Lets pending window messages run, at most once per 100 ms.
void ProcessMessagesThrottled();
// printf-style text into panel 0 of the main window's status bar, repainted
// at once.
void ShowStatus(const char* format, ...) ORMIX_PRINTF_FORMAT(1, 2);

// Caption with which every long operation hides the window at its end.
inline constexpr const char* kIdleProgressCaption = "ДУМАЮ... (Esc - прервать)";
