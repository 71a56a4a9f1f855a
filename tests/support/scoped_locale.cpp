#include "support/scoped_locale.h"

#include <clocale>

namespace testsupport {

ScopedLocale::ScopedLocale(int category, const char* name) {
  // LC_ALL's name lists every category when they differ, so it restores them all.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  saved_ = previous ? previous : "C";
  active_ = std::setlocale(category, name) != nullptr;
}

ScopedLocale::~ScopedLocale() { std::setlocale(LC_ALL, saved_.c_str()); }

}  // namespace testsupport
