#pragma once
// Small program-wide helpers that windows of every subsystem call: the
// serial port lists (without the ports the settings ignore), the
// service-copy marker and opening a spreadsheet file with the desktop's
// program.

#include <string>
#include <vector>

#include "foundation/string_list.h"

// Serial devices the port lists leave out, separated by ',', ';' or blanks
// ("ttyS0,/dev/ttyS1"); the shell reads and writes it with its [SETUP]
// settings.
extern std::string IgnoredPorts;

namespace services {

// The entries of IgnoredPorts.
std::vector<std::string> IgnoredPortNames();
// True when the device (a path such as "/dev/ttyS0") is named by
// IgnoredPorts, by its whole path or by its name without "/dev/".
bool IsIgnoredPort(const std::string& device_path);

}  // namespace services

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
