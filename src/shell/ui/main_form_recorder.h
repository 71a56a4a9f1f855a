#pragma once
// The start-up mode "dr <file>": the house recorder editor alone.

#include <string>

namespace shell {

// Shows only the house recorder editor on `path` (a missing file is made
// with the new file's text) and returns when it closes; the program then
// ends. No main window and no site list: the program and data folders, the
// program log and "params.ini" are set up as the main window would.
int RunRecorderFileMode(const std::string& path);

}  // namespace shell
