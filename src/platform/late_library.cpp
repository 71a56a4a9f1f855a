/*
 * Tries the candidate files with dlopen until one opens, then lets the owner's callback bind the
 * functions through Bind. Load runs this once under once_, and Error goes through Load first, so
 * both read a result that no longer changes.
 */
#include "platform/late_library.h"

#include <utility>

#include "platform/folders.h"

namespace sys {

LateLibrary::LateLibrary(std::vector<std::string> files, std::function<bool(LateLibrary&)> bind)
    : files_(std::move(files)), bind_(std::move(bind)) {}

void LateLibrary::Open() {
  std::string why;
  std::string opened;
  for (const std::string& file : files_) {
    // RTLD_NOW makes a file with unresolvable functions fail here, where the next candidate can
    // still be tried, instead of at a later call.
    handle_ = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ != nullptr) {
      opened = file;
      break;
    }
    const char* reason = ::dlerror();
    if (!why.empty()) why += "; ";
    why += reason ? reason : file;
  }
  if (handle_ == nullptr) {
    error_ = why.empty() ? "no library to open" : why;
    return;
  }
  if (!bind_(*this)) {
    // The library stays mapped; nothing of it is called.
    error_ = opened + " lacks a function the program needs";
    return;
  }
  loaded_ = true;
}

bool LateLibrary::Load() {
  std::call_once(once_, [this] { Open(); });
  return loaded_;
}

std::string LateLibrary::Error() {
  Load();
  return error_;
}

std::vector<std::string> ProgramModuleFiles(const std::string& file, const std::string& build_folder) {
  std::vector<std::string> files{ExecutableFolder() + file};
  if (!build_folder.empty()) {
    std::string in_build = build_folder;
    if (in_build.back() != '/') in_build += '/';
    in_build += file;
    if (in_build != files.front()) files.push_back(in_build);
  }
  return files;
}

}  // namespace sys
