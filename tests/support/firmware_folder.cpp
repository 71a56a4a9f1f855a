/*
 * Creates the firmware folder under DataFolder and writes test files there; dir_ is built before
 * saved_, which takes its path, and is destroyed after it.
 */
#include "support/firmware_folder.h"

#include <sys/stat.h>

#include "foundation/program_globals.h"

namespace testsupport {

FirmwareFolderScope::FirmwareFolderScope() : saved_(dir_.path()) {
  ::mkdir((DataFolder + "firmware").c_str(), 0755);
}

FirmwareFolderScope::~FirmwareFolderScope() = default;

std::string FirmwareFolderScope::Put(const std::string& name, const std::string& bytes) const {
  const std::string path = DataFolder + "firmware/" + name;
  WriteFileBytes(path, bytes);
  return path;
}

}  // namespace testsupport
