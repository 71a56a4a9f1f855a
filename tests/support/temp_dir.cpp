/*
 * Makes a uniquely named folder that is deleted with its contents when the object goes, and reads
 * and writes whole files in binary mode.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace testsupport {

TempDir::TempDir() {
  std::string base = std::filesystem::temp_directory_path().string() + "/ormix-test-XXXXXX";
  // mkdtemp replaces the X's inside base itself, so p is valid only as long as base.
  char* p = ::mkdtemp(base.data());
  if (!p) {
    ADD_FAILURE() << "cannot create a temporary folder";
    path_ = "/tmp/";
    return;
  }
  path_ = std::string(p) + "/";
}

TempDir::~TempDir() {
  // After a failed mkdtemp path_ is the shared /tmp/, which must not be deleted.
  if (path_.size() > 5 && path_ != "/tmp/") {
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing from the destructor.
    std::filesystem::remove_all(path_, ec);
  }
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  ASSERT_TRUE(out.good()) << "cannot write " << path;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace testsupport
