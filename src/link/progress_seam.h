#pragma once
// The shared progress window and the message pump of the application shell,
// as the connection layer calls them during long controller operations. The
// shell installs its handler at start-up; without one (tests, command-line
// tools) nothing is shown, the operator never cancels and no messages run.

#include <string>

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

namespace progress {

// Installs the handler (nullptr removes it); returns the previous one.
ProgressHandler* SetHandler(ProgressHandler* handler);

void ShowProgress(int maximum, const std::string& caption);
bool SetProgress(int position);
void ProcessMessagesThrottled();
void ShowStatus(const std::string& text);

// Caption with which every long operation hides the window at its end.
inline constexpr const char* kIdleCaption = "ДУМАЮ... (Esc - прервать)";

}  // namespace progress
