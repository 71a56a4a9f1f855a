// Records written into a file of fixed-size records: whole or not at all,
// always from a record boundary, the file cut back on a full disk.

#include "platform/record_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/temp_dir.h"
#include "support/write_fault.h"

namespace {

constexpr size_t kSize = 10;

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
      ok = sys::AppendRecords(path, t.bytes, kSize, t.from, &error);
    }
    EXPECT_EQ(ok, t.ok);
    EXPECT_EQ(error, t.error);
    EXPECT_EQ(testsupport::ReadFileBytes(path), t.after);
  }
}

TEST(RecordFile, AFolderThatIsNotThereIsReported) {
  int error = 0;
  EXPECT_FALSE(sys::AppendRecords("/nonexistent-folder-ormix/Packets.dat", Record('a'), kSize,
                                  sys::kAfterWholeRecords, &error));
  EXPECT_EQ(error, ENOENT);
}

}  // namespace
