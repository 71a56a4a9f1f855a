#pragma once
// Small services of the application shell that windows of every subsystem
// call: the command line, the serial port lists, site file paths, the
// service-copy marker and opening a spreadsheet file.

#include <string>
#include <vector>

#include "foundation/message_log.h"
#include "foundation/string_list.h"

// Index of the site whose controller the current connection reaches; -1
// when there is none.
extern int ConnectedSiteIndex;

// The shared progress window and the main status line, through the handler
// the shell's windows install (link/progress_seam.h); without it (tests of
// core code, command-line tools) nothing is shown and nothing is cancelled.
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

// The program's command-line parameters without the program name. main()
// sets them once at start; tests set their own.
void SetCommandLineParams(std::vector<std::string> params);
const std::vector<std::string>& CommandLineParams();

// True when a parameter begins with `text`, letter case ignored; false for an
// empty text.
bool HasCommandLineParam(const std::string& text);
// The integer written directly after `prefix` in the first parameter that
// begins with it ("-adr17" gives 17 for "-adr"); 0 when there is none or no
// number follows.
int GetCommandLineParamInt(const std::string& prefix);

// Whether the splash window is shown at start: not for the start-up modes
// "dr", "rread" and "dcoll", nor while the environment variable
// ORMIX_NOSPLASH is set and not empty.
bool SplashWanted();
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

// Full path of a file in the folder of site `site_index` (0..37, a site of
// the list): level 0 the file itself, level 1..3 its roll-back copy in
// "OLD/"; an empty name gives the folder itself (with its trailing '/'). An
// index outside the list gives "". A file missing under its exact name is
// looked up with other letter case.
std::string GetObjectFilePath(int site_index, const std::string& file_name, int level = 0);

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
