#pragma once
// Start-up of the program's folders and logs: fixes the program folder and
// the data folder and the names of the files kept in it.

#include <string>

namespace shell {

// Sets ProgramFolder from the executable's folder and DataFolder from the
// marker rule (program folder when "ormix.iss" lies beside the executable,
// otherwise $XDG_DATA_HOME/ormix/, created when missing), then the names of
// the program log, operator log, position file and last-documents file.
// `program_folder` overrides the executable's folder (tests).
void InitProgramFolders(const std::string& program_folder = std::string());

}  // namespace shell
