#pragma once
// A benchmark's own temporary folder (under TMPDIR, else /tmp), removed with
// everything in it when the object goes: a benchmark, like a test, leaves
// nothing behind in the temporary folder.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace bench {

class TempFolder {
 public:
  // `name` heads the folder's name: "ormix-gk-bench" makes
  // /tmp/ormix-gk-bench-XXXXXX.
  explicit TempFolder(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + name + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
  }
  ~TempFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  bool ok() const { return !path_.empty(); }
  // The folder's path without a closing slash, and with one.
  const std::string& path() const { return path_; }
  std::string slash() const { return path_ + "/"; }

 private:
  std::string path_;
};

// mkdtemp() whose folder goes, with everything in it, when the benchmark
// program ends: for a folder a benchmark makes as it goes and hands on by
// its path.
inline char* MakeTempFolder(char* pattern) {
  struct Made {
    std::mutex lock;
    std::vector<std::string> folders;
    ~Made() {
      std::error_code ignored;
      for (const std::string& folder : folders) std::filesystem::remove_all(folder, ignored);
    }
  };
  static Made made;
  char* folder = ::mkdtemp(pattern);
  if (folder != nullptr) {
    std::lock_guard<std::mutex> hold(made.lock);
    made.folders.emplace_back(folder);
  }
  return folder;
}

}  // namespace bench
