#pragma once
// The application shell's command line and splash choice. The helpers that
// windows of every subsystem call (port lists, the service-copy marker,
// opening a spreadsheet file) are in services/program_helpers.h, which this
// header brings along; the services that lower libraries call as well
// (progress window, status line, operator log, roll-back copies, the current
// connection, ExchangeLock) are in src/services/ too; the site file paths
// (GetObjectFilePath) are with the site list in site/site_list.h.

#include <string>
#include <vector>

#include "services/program_helpers.h"

namespace shell {

// The program's command-line parameters without the program name. main()
// sets them once at start; tests set their own.
void SetCommandLineParams(std::vector<std::string> params);
const std::vector<std::string>& CommandLineParams();

}  // namespace shell

// True when a parameter begins with `text`, letter case ignored; false for an
// empty text.
bool HasCommandLineParam(const std::string& text);
// The integer written directly after `prefix` in the first parameter that
// begins with it ("-adr17" gives 17 for "-adr"); 0 when there is none or no
// number follows.
int GetCommandLineParamInt(const std::string& prefix);

namespace shell {

// Whether the splash window is shown at start: not for the start-up modes
// "dr", "rread" and "dcoll", nor while the environment variable
// ORMIX_NOSPLASH is set and not empty.
bool SplashWanted();

// Whether the program ends after the first paint of its first window
// (QuitAfterFirstPaint): while the environment variable
// ORMIX_QUIT_AFTER_START is set and not empty. The start-up benchmark times
// the whole process this way.
bool QuitAfterStartWanted();

}  // namespace shell
// The least time the splash window stays, counted from the start.
inline constexpr int kSplashMinimumMs = 2000;
