#pragma once
// Program-wide values that the application shell sets once at start-up
// (see shell/startup.h) and that the foundation and connection code read.
// Folder texts end with '/' (the original program ended them with '\').

#include <atomic>
#include <string>

// The application title: caption of every message box. "ORMIX".
extern std::string ApplicationTitle;

// Folder of the executable, with a trailing '/'.
extern std::string ProgramFolder;

// The data folder, with a trailing '/': the program folder when the marker
// "ormix.iss" lies beside the executable, otherwise $XDG_DATA_HOME/ormix/.
// Empty until the shell has set it (ports then log into the current folder).
extern std::string DataFolder;

// DataFolder + "ormix.log", whole however long the folder is (a name the
// system refuses leaves the log unwritten).
extern std::string ProgramLogFileName;

// DataFolder + "position.ini".
extern std::string PositionFileName;

// DataFolder + "lastdev.ini".
extern std::string LastDevFileName;

// DataFolder + "operator.log".
extern std::string OperatorLogFileName;

// Serial debug switch: every port opened while it is on writes its exchange
// log "RS<n>.TXT" into the data folder. Read by every port operation.
extern std::atomic<bool> ComLogEnabled;
