#include "platform/safe_file.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/write_fault.h"

TEST(SafeFile, ReplacesContentsAndLeavesNoTemporaryFile) {
  testsupport::TempDir dir;
  const std::string path = dir.File("ormix.ini");
  testsupport::WriteFileBytes(path, "old");
  ASSERT_TRUE(sys::WriteFileAtomically(path, "new contents"));
  EXPECT_EQ(testsupport::ReadFileBytes(path), "new contents");
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) { (void)e; ++files; }
  EXPECT_EQ(files, 1);
}

TEST(SafeFile, FailedRenameKeepsThePreviousFile) {
  testsupport::TempDir dir;
  const std::string path = dir.File("params.ini");
  testsupport::WriteFileBytes(path, "previous");
  sys::SetRenameHookForTests([](const char*, const char*) { errno = ENOSPC; return -1; });
  int err = 0;
  EXPECT_FALSE(sys::WriteFileAtomically(path, "half", &err));
  sys::SetRenameHookForTests(nullptr);
  EXPECT_EQ(err, ENOSPC);
  EXPECT_EQ(testsupport::ReadFileBytes(path), "previous");
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) { (void)e; ++files; }
  EXPECT_EQ(files, 1);
}

TEST(SafeFile, MissingFolderFails) {
  int err = 0;
  EXPECT_FALSE(sys::WriteFileAtomically("/nonexistent-folder-ormix/x.ini", "x", &err));
  EXPECT_EQ(err, ENOENT);
  std::string bytes;
  EXPECT_FALSE(sys::ReadWholeFile("/nonexistent-folder-ormix/x.ini", bytes));
}

// A write that stops half-way (a full disk) leaves the previous file and no
// temporary file, and says why; other files are written as usual.
TEST(SafeFile, AWriteFailingHalfWayKeepsThePreviousFile) {
  testsupport::TempDir dir;
  const std::string path = dir.File("object.src");
  const std::string other = dir.File("object.leg");
  testsupport::WriteFileBytes(path, "hand-written program");
  {
    testsupport::ScopedWriteFault full_disk(path, 8);
    int err = 0;
    errno = 0;
    EXPECT_FALSE(sys::WriteFileAtomically(path, std::string(8192, 'x'), &err));
    EXPECT_EQ(err, ENOSPC);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_TRUE(sys::WriteFileAtomically(other, "legends"));
  }
  EXPECT_EQ(testsupport::ReadFileBytes(path), "hand-written program");
  EXPECT_EQ(testsupport::ReadFileBytes(other), "legends");
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) { (void)e; ++files; }
  EXPECT_EQ(files, 2);
  // Without the fault the same write goes through.
  ASSERT_TRUE(sys::WriteFileAtomically(path, std::string(8192, 'x')));
  EXPECT_EQ(testsupport::ReadFileBytes(path).size(), 8192u);
}
