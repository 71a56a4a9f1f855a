#include "shell/startup.h"

#include "foundation/program_globals.h"
#include "platform/folders.h"

void shell::InitProgramFolders(const std::string& program_folder) {
  ProgramFolder = program_folder.empty() ? sys::ExecutableFolder() : program_folder;
  if (ProgramFolder.back() != '/') ProgramFolder.push_back('/');
  if (sys::FileExists(ProgramFolder + "ormix.iss")) {
    DataFolder = ProgramFolder;
  } else {
    DataFolder = sys::XdgDataFolder();
    sys::MakeFolders(DataFolder);
  }
  ProgramLogFileName = DataFolder + "ormix.log";
  OperatorLogFileName = DataFolder + "operator.log";
  PositionFileName = DataFolder + "position.ini";
  LastDevFileName = DataFolder + "lastdev.ini";
}
