#include "platform/safe_file.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <utility>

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
  EXPECT_FALSE(sys::ReadWholeFile("/nonexistent-folder-ormix/x.ini", sys::kSettingsFileLimit, bytes));
}

// The one whole-file read: a regular file up to its bound is read whole;
// past it, or a name that is no regular file, is refused at once with the
// file named in the operator's text, and nothing is kept. A 4 GB file is
// refused by its size without a byte read; a pipe that never ends, with or
// without a writer, is refused without waiting for it.
TEST(SafeFile, AWholeFileReadRefusesPastItsBoundAndWhatIsNoFile) {
  testsupport::TempDir dir;
  const std::string file = dir.File("peer.dat");
  testsupport::WriteFileBytes(file, std::string(100000, 'a'));
  const std::string empty = dir.File("empty.ini");
  testsupport::WriteFileBytes(empty, "");
  // A sparse 4 GB file takes no disk.
  const std::string huge = dir.File("disk.img");
  testsupport::WriteFileBytes(huge, "");
  std::filesystem::resize_file(huge, uint64_t{4} << 30);
  const std::string fifo = dir.File("never.pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string fed_fifo = dir.File("fed.pipe");
  ASSERT_EQ(::mkfifo(fed_fifo.c_str(), 0600), 0);
  // Both ends held open and bytes waiting: a reader would never see its end.
  const int held = ::open(fed_fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::write(held, std::string(4096, 'z').data(), 4096), 4096);
  struct Case {
    std::string what;
    std::string path;
    size_t limit;
    int error;
    size_t size;         // read when error is 0
    std::string reason;  // in the operator's text when refused
  };
  const Case cases[] = {
      {"at the bound", file, 100000, 0, 100000, ""},
      {"a byte past the bound", file, 99999, EFBIG, 0, "файл больше 99999 байт"},
      {"nothing allowed", file, 0, EFBIG, 0, "файл больше 0 байт"},
      {"empty within a zero bound", empty, 0, 0, 0, ""},
      {"4 GB picked by mistake", huge, sys::kArchiveFileLimit, EFBIG, 0, "файл больше 256 МБ"},
      {"a pipe no program writes", fifo, 1 << 20, ENODEV, 0, "это не файл, а канал или устройство"},
      {"a pipe that never ends", fed_fifo, 1 << 20, ENODEV, 0, "это не файл, а канал или устройство"},
      {"a device that never ends", "/dev/zero", 1 << 20, ENODEV, 0, "это не файл, а канал или устройство"},
      {"a folder", dir.path(), 1 << 20, EISDIR, 0, "это папка, а не файл"},
      {"a missing file", dir.File("missing.ini"), 1 << 20, ENOENT, 0, "Не удается найти указанный файл."},
      // A file whose size says nothing (0 for the system's own files) is
      // still cut one byte past the bound.
      {"a file of no stated size", "/proc/self/status", 16, EFBIG, 0, "файл больше 16 байт"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = "old";
    int err = -1;
    EXPECT_EQ(sys::ReadWholeFile(c.path, c.limit, bytes, &err), c.error == 0);
    EXPECT_EQ(err, c.error);
    EXPECT_EQ(bytes.size(), c.size);
    if (c.error != 0) {
      EXPECT_EQ(errno, c.error);
      EXPECT_EQ(bytes.capacity() < 100, true) << "a refused read keeps no memory";
      EXPECT_EQ(sys::WholeFileReadText(c.path, c.limit, err), "Не удалось прочитать файл " + c.path + ": " + c.reason);
    }
  }
  ::close(held);
  std::string status;
  EXPECT_TRUE(sys::ReadWholeFile("/proc/self/status", 1 << 20, status));
  EXPECT_NE(status.find("Name:"), std::string::npos);
}

TEST(SafeFile, BoundsAreShownInTheOperatorsUnits) {
  const std::pair<size_t, const char*> table[] = {
      {sys::kSettingsFileLimit, "16 МБ"}, {64 * 1024, "64 КБ"}, {100, "100 байт"}, {1536, "1536 байт"}};
  for (const auto& [bytes, text] : table) EXPECT_EQ(sys::FileSizeText(bytes), text);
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
