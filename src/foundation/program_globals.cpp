/*
 * Defines the program-wide texts, initially empty apart from the title, and the atomic switch.
 */
#include "foundation/program_globals.h"

std::string ApplicationTitle = "ORMIX";
std::string ProgramFolder;
std::string DataFolder;
std::string ProgramLogFileName;
std::string PositionFileName;
std::string LastDevFileName;
std::string OperatorLogFileName;
std::atomic<bool> ComLogEnabled{false};
