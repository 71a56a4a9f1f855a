#include "platform/safe_file.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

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

// A file another program writes is read within a bound: one at the bound
// is read whole, one a byte longer is refused with EFBIG and nothing kept,
// and a stream that never ends (/dev/zero) is refused after the bound.
TEST(SafeFile, ABoundedReadRefusesAFileOrStreamPastItsBound) {
  testsupport::TempDir dir;
  const std::string path = dir.File("peer.dat");
  testsupport::WriteFileBytes(path, std::string(100000, 'a'));
  struct Case {
    std::string path;
    size_t limit;
    bool ok;
  };
  for (const Case& c : {Case{path, 100000, true}, Case{path, 99999, false}, Case{path, 0, false},
                        Case{"/dev/zero", 1 << 20, false}}) {
    SCOPED_TRACE(c.path + " within " + std::to_string(c.limit));
    std::string bytes = "old";
    int err = -1;
    EXPECT_EQ(sys::ReadBoundedFile(c.path, c.limit, bytes, &err), c.ok);
    EXPECT_EQ(err, c.ok ? 0 : EFBIG);
    EXPECT_EQ(bytes.size(), c.ok ? 100000u : 0u);
  }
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

namespace {

int SafeFileEntries(const std::string& folder) {
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(folder)) { (void)e; ++files; }
  return files;
}

}  // namespace

// A file another writer finished (an outside library's workbook) takes the
// place of the old one with its permissions, and leaves no temporary file.
TEST(SafeFile, FinishedFileReplacesTheOldOneKeepingItsPermissions) {
  testsupport::TempDir dir;
  const std::string path = dir.File("report.xlsx");
  const std::string finished = path + ".tmp";
  testsupport::WriteFileBytes(path, "old workbook");
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  testsupport::WriteFileBytes(finished, "new workbook");
  int err = -1;
  ASSERT_TRUE(sys::ReplaceWithFinishedFile(finished, path, &err));
  EXPECT_EQ(err, 0);
  EXPECT_EQ(testsupport::ReadFileBytes(path), "new workbook");
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(SafeFileEntries(dir.path()), 1);
}

// A full disk while the finished file is flushed, or a rename that fails:
// the old file stays whole, the finished file goes, the reason is given.
TEST(SafeFile, FinishedFileThatCannotBePutInPlaceLeavesTheOldOne) {
  struct Case {
    const char* what;
    bool full_disk;
    bool rename_fails;
  };
  for (const Case c : {Case{"full disk", true, false}, Case{"rename fails", false, true}}) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    const std::string path = dir.File("report.xlsx");
    const std::string finished = path + ".tmp";
    testsupport::WriteFileBytes(path, "old workbook");
    testsupport::WriteFileBytes(finished, "new workbook");
    std::optional<testsupport::ScopedWriteFault> fault;
    if (c.full_disk) fault.emplace(path, 0);
    if (c.rename_fails) sys::SetRenameHookForTests([](const char*, const char*) { errno = EIO; return -1; });
    int err = 0;
    EXPECT_FALSE(sys::ReplaceWithFinishedFile(finished, path, &err));
    sys::SetRenameHookForTests(nullptr);
    EXPECT_EQ(err, c.full_disk ? ENOSPC : EIO);
    EXPECT_EQ(testsupport::ReadFileBytes(path), "old workbook");
    EXPECT_EQ(SafeFileEntries(dir.path()), 1);
  }
  // A finished file that is not there: nothing changes.
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.File("a"), "kept");
  int err = 0;
  EXPECT_FALSE(sys::ReplaceWithFinishedFile(dir.File("missing.tmp"), dir.File("a"), &err));
  EXPECT_EQ(err, ENOENT);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("a")), "kept");
  EXPECT_TRUE(sys::DiscardTemporaryFile(dir.File("missing.tmp")));
}
