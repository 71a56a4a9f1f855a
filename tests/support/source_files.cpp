/*
 * Joins ORMIX_SOURCE_DIR and the relative path; without the variable "a.txt" gives "./a.txt".
 */
#include "support/source_files.h"

#include <cstdlib>

namespace testsupport {

std::string SourceFile(const std::string& relative) {
  const char* dir = std::getenv("ORMIX_SOURCE_DIR");
  return std::string(dir ? dir : ".") + "/" + relative;
}

}  // namespace testsupport
