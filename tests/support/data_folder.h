#pragma once
// Keeps the program's folders and the files named in them (DataFolder,
// ProgramFolder, the program and operator logs, "position.ini",
// "lastdev.ini") for the life of the object and puts them all back when it
// goes, whatever the test or the code it runs set in between.

#include <string>

namespace testsupport {

class ScopedDataFolder {
 public:
  // Only keeps the values (for tests of the start-up, which sets them).
  ScopedDataFolder();
  // Keeps the values, then makes `folder` the data folder; the file names
  // are left as they were.
  explicit ScopedDataFolder(const std::string& folder);
  ~ScopedDataFolder();
  ScopedDataFolder(const ScopedDataFolder&) = delete;
  ScopedDataFolder& operator=(const ScopedDataFolder&) = delete;

  // The data folder the object found.
  const std::string& Saved() const { return data_folder_; }

 private:
  std::string data_folder_;
  std::string program_folder_;
  std::string program_log_;
  std::string position_file_;
  std::string last_dev_file_;
  std::string operator_log_;
};

}  // namespace testsupport
