#pragma once
// The desktop's association of a file type with the program: a double
// click on such a file starts the program with the file as its argument.
// On Linux the type is a MIME type of the account's own XDG folders: a
// MIME package naming the files by their extension, a desktop entry that
// starts the program and the account's default application for the type.

#include <string>

namespace gasstand {

struct FileAssociation {
  std::string program;      // the program's full path
  std::string extension;    // ".rmp"
  std::string type_name;    // "RMP_file"
  std::string description;  // shown by the desktop for the type
};

// The MIME type of a type name: "RMP_file" is "application/x-ormix-rmp-file".
std::string AssociationMimeType(const std::string& type_name);
// The desktop entry's "Exec" value: the program quoted by the desktop
// entry's rules, then the file's placeholder.
std::string AssociationExec(const std::string& program);

// Writes the three files under `data_home` ($XDG_DATA_HOME) and
// `config_home` ($XDG_CONFIG_HOME), each whole or not at all; other
// defaults of the account's "mimeapps.list" stay; then the MIME cache of
// `data_home` is refreshed (update-mime-database, when installed). The path
// of the first file that could not be written goes into `failed`; false
// then.
bool RegisterFileAssociation(const FileAssociation& association, const std::string& data_home,
                             const std::string& config_home, std::string* failed = nullptr);
// The same in the account's XDG folders.
bool RegisterFileAssociation(const FileAssociation& association, std::string* failed = nullptr);

}  // namespace gasstand
