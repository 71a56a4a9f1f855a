#pragma once
// What the site-file editors share: the names of roll-back levels in their
// captions, the site's name, whether a controller connection is open, and
// the main window's status text that their status bars copy.

#include <cstddef>
#include <string>
#include <string_view>

namespace editors {

// The suffix a caption gets for a roll-back level (0 the current file, 1 to
// 3 the copies in "OLD/"): "", " старые", " очень старые",
// " очень очень старые"; with `feminine` the singular forms " старая" ...
std::string LevelSuffix(int level, bool feminine = false);

// The first `chars` characters of a UTF-8 text.
std::string FirstChars(const std::string& text, size_t chars);

// The text with every character of `separators` replaced by a blank;
// `replaced` (when given) tells whether any was.
std::string ReplaceSeparators(const std::string& text, std::string_view separators, bool* replaced = nullptr);

// The site's name from the site list; empty for an index outside it.
std::string SiteName(int site_index);

// True while the program holds an open controller connection.
bool IsControllerConnected();

// True while an exchange holds the current connection (between its BeginUse
// and EndUse), whichever window runs it. A timer's tick starts nothing then.
bool IsConnectionBusy();

// The main window's status text (panel 0): services::MainWindow's; empty
// without a main window.
std::string MainStatusText();

}  // namespace editors
