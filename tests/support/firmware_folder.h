#pragma once
// A temporary data folder, with its "firmware/" folder, in place of the
// program's data folder for the life of the object.

#include <string>

#include "support/data_folder.h"
#include "support/temp_dir.h"

namespace testsupport {

class FirmwareFolderScope {
 public:
  FirmwareFolderScope();
  ~FirmwareFolderScope();
  FirmwareFolderScope(const FirmwareFolderScope&) = delete;
  FirmwareFolderScope& operator=(const FirmwareFolderScope&) = delete;

  // Writes a file into the firmware folder; its path.
  std::string Put(const std::string& name, const std::string& bytes) const;
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  ScopedDataFolder saved_;
};

}  // namespace testsupport
