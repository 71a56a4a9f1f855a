#pragma once
// The files a benchmark lays out before it measures (a site's object.cfg, a
// DEVICE.INI, a sound image). A benchmark that could not write its fixture
// would time something else, so it ends at once with the reason.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/safe_file.h"

namespace bench {

inline void WriteFixtureFile(const std::string& path, std::string_view bytes) {
  if (!sys::WriteFileAtomically(path, bytes)) {
    std::fprintf(stderr, "benchmark fixture %s not written: %s\n", path.c_str(), std::strerror(errno));
    std::exit(2);
  }
}

}  // namespace bench
