#pragma once
// Small services of the application shell that windows of every subsystem
// call: the command line, the serial port lists, the service-copy marker and
// opening a spreadsheet file. The services that lower libraries call as well
// (progress window, status line, operator log, roll-back copies, the current
// connection, ExchangeLock) are in src/services/; the site file paths
// (GetObjectFilePath) are with the site list in site/site_list.h.

#include <string>
#include <vector>

#include "foundation/string_list.h"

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

// Whether the program ends as soon as its main window has been shown and
// drawn once: while the environment variable ORMIX_QUIT_AFTER_START is set
// and not empty. The start-up benchmark times the whole process this way.
bool QuitAfterStartWanted();

}  // namespace shell
// The least time the splash window stays, counted from the start.
inline constexpr int kSplashMinimumMs = 2000;

// Appends one line "COM<n>" per serial port of the computer that is not
// ignored (IgnoredPorts), the COM number as the line's object. False (nothing
// appended) when the system port list cannot be read.
bool FillPortNames(TStringList& list);
// Fills the list with the serial ports of the computer, sorted by COM number:
// text the device path, object the COM number; ignored ports are left out.
// False (list unfilled) when the system port list cannot be read.
bool GetUsablePorts(TStringList& list);

// True when the marker "ormix.iss" lies in the program folder; looked up
// afresh on every call.
bool IsServiceCopy();

// Opens a file of the program folder (a full path is taken as it is) with
// the desktop's program for its type, without waiting. When the file is
// missing or no program is associated with its type: error box
// "Ошибка ! (У Вас не установлен Excel или отсутствует файл \"%s\")" with
// the file name; when the opener cannot be started or fails: "Ошибка запуска
// Excel !" and the command line on a second line. True when started.
bool OpenFileInExcel(const std::string& file_name);
