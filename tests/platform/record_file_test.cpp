// Records written into a file of fixed-size records: whole or not at all,
// always from a record boundary, the file cut back on a full disk. Logs that
// turn over at their bound instead of growing without end.

#include "platform/record_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "support/temp_dir.h"
#include "support/write_fault.h"

namespace {

constexpr size_t kSize = 10;
// A bound far above the files of the cases that are not about it.
constexpr uint64_t kRoom = 1000;

std::string Record(char fill) { return std::string(kSize, fill); }

struct RecordCase {
  const char* what;
  std::string before;       // the file's bytes ("" with `missing`)
  bool missing;             // no file before
  std::string bytes;        // what is written
  uint64_t from;            // where
  long fault_after;         // -1: a good write; n: ENOSPC after n bytes
  bool ok;
  int error;                // errno on failure
  std::string after;        // the file afterwards
};

TEST(RecordFile, WritesWholeRecordsFromARecordBoundaryOrCutsTheFileBack) {
  const std::string a = Record('a'), b = Record('b'), c = Record('c'), n = Record('n'), m = Record('m');
  const uint64_t end = sys::kAfterWholeRecords;
  const RecordCase cases[] = {
      {"an append", a + b, false, n, end, -1, true, 0, a + b + n},
      {"a missing file is made", "", true, n + m, end, -1, true, 0, n + m},
      {"a full disk half way through a record", a + b, false, n, end, 4, false, ENOSPC, a + b},
      {"a full disk after one of two records", a + b, false, n + m, end, 10, false, ENOSPC, a + b},
      {"a partial record is overwritten", a + b + "xy", false, n, end, -1, true, 0, a + b + n},
      {"a failed write drops a partial record", a + b + "xy", false, n, end, 3, false, ENOSPC, a + b},
      {"in place, not shortened", a + b + c, false, n, kSize, -1, true, 0, a + n + c},
      {"in place past the end", a + b + c, false, n + m + n, 2 * kSize, -1, true, 0, a + b + n + m + n},
      {"in place, a full disk past the end", a + b + c, false, n + m, 2 * kSize, 15, false, ENOSPC,
       a + b + n},
      {"in place before a partial record", a + b + "xy", false, n, kSize, -1, true, 0, a + n},
      {"no record boundary", a + b, false, n, 5, -1, false, EINVAL, a + b},
      {"beyond the whole records", a + b + "xy", false, n, 3 * kSize, -1, false, EINVAL, a + b + "xy"},
      {"no whole record to write", a + b, false, "xyz", end, -1, false, EINVAL, a + b},
  };
  for (const RecordCase& t : cases) {
    SCOPED_TRACE(t.what);
    testsupport::TempDir dir;
    const std::string path = dir.File("records.dat");
    if (!t.missing) testsupport::WriteFileBytes(path, t.before);
    int error = -1;
    bool ok = false;
    {
      testsupport::ScopedAppendFault fault(path, t.fault_after);
      ok = sys::AppendRecords(path, t.bytes, kSize, kRoom, t.from, &error);
    }
    EXPECT_EQ(ok, t.ok);
    EXPECT_EQ(error, t.error);
    EXPECT_EQ(testsupport::ReadFileBytes(path), t.after);
  }
}

TEST(RecordFile, AFolderThatIsNotThereIsReported) {
  int error = 0;
  EXPECT_FALSE(sys::AppendRecords("/nonexistent-folder-ormix/Packets.dat", Record('a'), kSize, kRoom,
                                  sys::kAfterWholeRecords, &error));
  EXPECT_EQ(error, ENOENT);
}

TEST(RecordFile, RecordsThatWouldTakeTheStorePastItsBoundAreRefusedWithTheFileUntouched) {
  const std::string a = Record('a'), b = Record('b'), n = Record('n');
  constexpr uint64_t kBound = 3 * kSize;
  const struct {
    const char* what;
    std::string before;
    std::string bytes;
    uint64_t from;
    bool ok;
    std::string after;
  } cases[] = {
      {"up to the bound exactly", a + b, n, sys::kAfterWholeRecords, true, a + b + n},
      {"one record past it", a + b + n, n, sys::kAfterWholeRecords, false, a + b + n},
      {"two records of which one would fit", a + b, n + n, sys::kAfterWholeRecords, false, a + b},
      {"a partial record does not count", a + b + "xy", n, sys::kAfterWholeRecords, true, a + b + n},
      {"in place within the bound", a + b + n, b, kSize, true, a + b + n},
      {"in place running past it", a + b + n, b + b + b, kSize, false, a + b + n},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    testsupport::TempDir dir;
    const std::string path = dir.File("Packets.dat");
    testsupport::WriteFileBytes(path, t.before);
    int error = -1;
    EXPECT_EQ(sys::AppendRecords(path, t.bytes, kSize, kBound, t.from, &error), t.ok);
    EXPECT_EQ(error, t.ok ? 0 : EFBIG);
    EXPECT_EQ(testsupport::ReadFileBytes(path), t.after);
  }
  EXPECT_EQ(sys::RecordStoreFullText("/data/Packets.dat", size_t{256} << 20),
            "Файл /data/Packets.dat достиг предела 256 МБ: новые записи в него не добавляются");
}

struct LogCase {
  const char* what;
  std::string before;       // the log's bytes ("" with `missing`)
  bool missing;             // no log before
  std::string older;        // "<name>.1" before ("" for none)
  std::string bytes;        // what is appended
  std::string heading;      // AppendToLog's heading
  long fault_after;         // -1: a good write; n: ENOSPC after n bytes
  bool ok;
  std::string after;        // the log afterwards
  std::string older_after;  // "<name>.1" afterwards ("" for none)
};

TEST(LogFile, AppendsUpToItsBoundThenTurnsOverKeepingOneOlderFile) {
  constexpr uint64_t kBound = 20;
  const std::string ten = "0123456789";
  const LogCase cases[] = {
      {"an append below the bound", "aaaa\n", false, "", "bb\n", "", -1, true, "aaaa\nbb\n", ""},
      {"a missing log is made, with its heading", "", true, "", "bb\n", "N;V\n", -1, true, "N;V\nbb\n", ""},
      {"no heading in a log that has lines", "aaaa\n", false, "", "bb\n", "N;V\n", -1, true, "aaaa\nbb\n", ""},
      {"up to the bound exactly", ten, false, "", ten, "", -1, true, ten + ten, ""},
      {"past the bound the log turns over", ten + "12345", false, "", "abcdef", "", -1, true, "abcdef",
       ten + "12345"},
      {"an older file is replaced", ten + ten, false, "old", "x", "", -1, true, "x", ten + ten},
      {"the heading begins the new file", ten + ten, false, "", "bb\n", "N;V\n", -1, true, "N;V\nbb\n",
       ten + ten},
      {"a text longer than the bound is cut to it", "aa", false, "", ten + ten + ten, "", -1, true, ten + ten,
       "aa"},
      {"a full disk half way leaves none of the text", "aaaa\n", false, "", "bbbbbb\n", "", 3, false, "aaaa\n", ""},
  };
  for (const LogCase& t : cases) {
    SCOPED_TRACE(t.what);
    testsupport::TempDir dir;
    const std::string path = dir.File("ormix.log");
    const std::string older = sys::RotatedLogName(path);
    if (!t.missing) testsupport::WriteFileBytes(path, t.before);
    if (!t.older.empty()) testsupport::WriteFileBytes(older, t.older);
    bool ok = false;
    {
      testsupport::ScopedAppendFault fault(path, t.fault_after);
      ok = sys::AppendToLog(path, t.bytes, kBound, t.heading);
    }
    EXPECT_EQ(ok, t.ok);
    EXPECT_EQ(testsupport::ReadFileBytes(path), t.after);
    struct stat st {};
    if (t.older_after.empty()) {
      EXPECT_NE(::stat(older.c_str(), &st), 0);
    } else {
      EXPECT_EQ(testsupport::ReadFileBytes(older), t.older_after);
    }
  }
}

TEST(LogFile, AJournalFedWithoutEndNeverHoldsMoreThanTwoBounds) {
  // A peer that never stops drives a line per byte into an open journal:
  // the disk holds at most the log and its older file, the newest lines in
  // the log.
  testsupport::TempDir dir;
  const std::string path = dir.File("RS1.TXT");
  constexpr uint64_t kBound = 4096;
  sys::LogFile journal(path, kBound);
  ASSERT_TRUE(journal.Open());
  std::string last;
  for (int i = 0; i < 20000; ++i) {
    last = "12:03:07:0046:   " + std::to_string(i) + "   >\r\n";
    ASSERT_TRUE(journal.Append(last)) << i;
  }
  journal.Close();
  const std::string now = testsupport::ReadFileBytes(path);
  const std::string before = testsupport::ReadFileBytes(sys::RotatedLogName(path));
  EXPECT_LE(now.size(), kBound);
  EXPECT_LE(before.size(), kBound);
  EXPECT_GT(before.size(), kBound / 2);
  EXPECT_EQ(now.substr(now.size() - last.size()), last);
  // Every line is whole: the turn-over never splits one.
  EXPECT_EQ(now.substr(0, 15), "12:03:07:0046: ");
}

TEST(LogFile, APipeOrAFolderInTheLogsPlaceIsRefusedWithoutWaiting) {
  testsupport::TempDir dir;
  const std::string pipe = dir.File("ormix.log");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // No program reads the pipe: an open that waited for one would hang here.
  EXPECT_FALSE(sys::AppendToLog(pipe, "line\r\n"));
  EXPECT_FALSE(sys::AppendToLog(dir.path(), "line\r\n"));
  EXPECT_FALSE(sys::AppendToLog("/nonexistent-folder-ormix/ormix.log", "line\r\n"));
}

}  // namespace
