#pragma once
// A temporary folder removed with its contents when the object goes.

#include <string>

namespace testsupport {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder's path with a trailing '/'.
  const std::string& path() const { return path_; }
  // path() + name
  std::string File(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// Whole contents of a file ("" when it cannot be read).
std::string ReadFileBytes(const std::string& path);
// Writes bytes to a file; fails the test when it cannot.
void WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace testsupport
