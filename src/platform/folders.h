#pragma once
// Folders of the program on Linux: the executable's folder, the XDG data
// folder in place of the common application-data folder, and the XDG config
// folder that holds the small registry file.

#include <string>

namespace sys {

// Folder of the running executable with a trailing '/'.
std::string ExecutableFolder();

// $XDG_DATA_HOME/ormix/ (default ~/.local/share/ormix/), with a trailing '/'.
// Not created here.
std::string XdgDataFolder();

// $XDG_CONFIG_HOME/ormix/ (default ~/.config/ormix/), with a trailing '/'.
std::string XdgConfigFolder();

// Creates the folder and its parents; true when it exists afterwards.
bool MakeFolders(const std::string& path);

bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);

}  // namespace sys
