#pragma once
// Switches a locale category of the process (LC_ALL, LC_NUMERIC, ...) for
// the life of the object and puts the previous one back.

#include <string>

namespace testsupport {

class ScopedLocale {
 public:
  ScopedLocale(int category, const char* name);
  ~ScopedLocale();
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

  // Whether the system has the locale (a test without it skips).
  bool active() const { return active_; }

 private:
  std::string saved_;
  bool active_ = false;
};

// The Russian desktop's locale name.
inline constexpr const char* kRussianLocale = "ru_RU.UTF-8";

}  // namespace testsupport
