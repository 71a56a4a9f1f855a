/*
 * Walks the objects loaded in this process and matches their paths by substring; the callback
 * returns 0 throughout, so the walk goes on past a match.
 */
#include "support/mapped_libraries.h"

#include <link.h>

#include <cstring>

namespace testsupport {

bool LibraryMapped(const char* name) {
  struct Search {
    const char* name;
    bool found = false;
  } search{name};
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        if (info->dlpi_name && std::strstr(info->dlpi_name, s->name)) s->found = true;
        return 0;
      },
      &search);
  return search.found;
}

}  // namespace testsupport
