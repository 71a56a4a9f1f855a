#pragma once
// Whether a shared library whose path contains `name` is mapped into this
// process: the tests of what the program loads only on first use.

namespace testsupport {

bool LibraryMapped(const char* name);

}  // namespace testsupport
