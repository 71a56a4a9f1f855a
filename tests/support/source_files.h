#pragma once
// Files of the source tree the tests read (golden files, scripts).

#include <string>

namespace testsupport {

// The file at `relative` (a path inside the source tree) from the source
// folder the test program was built from; from the current folder when that
// is not known.
std::string SourceFile(const std::string& relative);

}  // namespace testsupport
