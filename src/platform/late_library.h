#pragma once
// A shared library opened on its first use instead of at the program's start,
// so that what the first window does not need is neither loaded nor relocated
// before it shows: libcurl, libxlsxwriter and the program's own module of late
// widgets. The library is opened and its functions bound once (thread-safe);
// when that fails, the reason is kept and every later call sees the failure.

#include <dlfcn.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace sys {

class LateLibrary {
 public:
  // `files` are tried in order with dlopen (a bare name through the dynamic
  // loader's search, a path as it is). `bind` binds the functions with Bind;
  // false when one is missing.
  LateLibrary(std::vector<std::string> files, std::function<bool(LateLibrary&)> bind);
  LateLibrary(const LateLibrary&) = delete;
  LateLibrary& operator=(const LateLibrary&) = delete;

  // Opens the library and binds its functions on the first call; true when
  // every function is bound.
  bool Load();
  // Why Load failed; empty when it did not (or was not asked yet).
  std::string Error();

  // Binds `function` to the library's symbol `name`; false when it has none.
  template <typename F>
  bool Bind(const char* name, F& function) {
    function = reinterpret_cast<F>(::dlsym(handle_, name));
    return function != nullptr;
  }

 private:
  void Open();

  std::vector<std::string> files_;
  std::function<bool(LateLibrary&)> bind_;
  std::once_flag once_;
  void* handle_ = nullptr;
  bool loaded_ = false;
  std::string error_;
};

// `file` in the folder of the running program, then in `build_folder` (where
// the build puts it, for test programs that run from folders of their own);
// an empty `build_folder` adds nothing.
std::vector<std::string> ProgramModuleFiles(const std::string& file, const std::string& build_folder);

}  // namespace sys
