// Auto-read job files, the journal merge into "zvd.jur" and the timed start.

#include "autoread/zadan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "autoread/auto_read_runner.h"
#include "foundation/program_globals.h"
#include "platform/codepage.h"
#include "support/data_folder.h"
#include "support/source_files.h"
#include "support/temp_dir.h"
#include "support/write_fault.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::ScopedDataFolder;
using testsupport::TempDir;
using testsupport::WriteFileBytes;


// A job file built byte by byte: the name, the masks little-endian.
std::string JobBytes(const std::string& cp1251_name, const std::vector<std::pair<int, uint32_t>>& masks) {
  std::string bytes(352, '\0');
  std::memcpy(bytes.data(), cp1251_name.data(), cp1251_name.size());
  for (const auto& [site, mask] : masks)
    for (int b = 0; b < 4; ++b) bytes[100 + static_cast<size_t>(site) * 4 + b] = static_cast<char>(mask >> (8 * b));
  return bytes;
}

TEST(Zadan, FilesLoadSaveAndCount) {
  TempDir data;
  ScopedDataFolder scope(data.path());
  // No files: ten empty jobs.
  ZadanJobs[3].masks[0] = 5;
  LoadAllZadans();
  for (const SZadan& job : ZadanJobs) {
    EXPECT_EQ(autoread::ZadanName(job), "");
    EXPECT_EQ(CountZadanSites(job, 38), 0);
  }
  EXPECT_EQ(autoread::ZadanFilePath(10), data.File("ZADAN10.DAT"));

  // Job 2 from its file: site index 3 with table and checksums.
  WriteFileBytes(data.File("ZADAN2.DAT"), JobBytes(cp::Utf8ToCp1251("Ночное"), {{3, 0x81}, {37, 0x40}}));
  LoadAllZadans();
  const SZadan& job = ZadanJobs[1];
  EXPECT_EQ(autoread::ZadanName(job), "Ночное");
  EXPECT_EQ(job.masks[3], 0x81u);
  EXPECT_EQ(CountZadanSites(job, 38), 2);
  EXPECT_EQ(CountZadanSites(job, 10), 1);

  // Saved and read back equal, byte for byte.
  SZadan edited = job;
  edited.masks[0] = kStepJournal | kStepClock;
  autoread::SetZadanName(edited, "Утро");
  ASSERT_TRUE(SaveZadan(edited, data.File("ZADAN2.DAT")));
  const std::string bytes = ReadFileBytes(data.File("ZADAN2.DAT"));
  ASSERT_EQ(bytes.size(), 352u);
  EXPECT_EQ(bytes.substr(100, 4), std::string("\x42\0\0\0", 4));
  SZadan reloaded;
  ASSERT_TRUE(LoadZadan(reloaded, data.File("ZADAN2.DAT")));
  EXPECT_EQ(std::memcmp(&reloaded, &edited, sizeof edited), 0);
}

// Names are cut to 99 characters; a short or missing file changes nothing;
// a name without its terminator ends at the field's last byte.
TEST(Zadan, BadFilesAndLongNames) {
  TempDir data;
  SZadan job;
  autoread::SetZadanName(job, std::string(150, 'x'));
  EXPECT_EQ(autoread::ZadanName(job), std::string(99, 'x'));
  job.masks[5] = 3;

  WriteFileBytes(data.File("short.dat"), JobBytes("abc", {{0, 1}}).substr(0, 351));
  EXPECT_FALSE(LoadZadan(job, data.File("short.dat")));
  EXPECT_FALSE(LoadZadan(job, data.File("missing.dat")));
  EXPECT_EQ(job.masks[5], 3u);
  EXPECT_EQ(autoread::ZadanName(job), std::string(99, 'x'));

  WriteFileBytes(data.File("full.dat"), std::string(100, 'y') + JobBytes("", {{0, 1}}).substr(100));
  ASSERT_TRUE(LoadZadan(job, data.File("full.dat")));
  EXPECT_EQ(autoread::ZadanName(job), std::string(99, 'y'));
  EXPECT_EQ(job.masks[0], 1u);
  EXPECT_FALSE(SaveZadan(job, data.File("no/such/folder/ZADAN1.DAT")));
}

SJurRecord Record(int n) {
  SJurRecord record;
  record.type = 200;
  record.address = static_cast<uint8_t>(n);
  record.value = static_cast<uint8_t>(n >> 8);
  return record;
}

std::string Bytes(const std::vector<SJurRecord>& records) {
  return std::string(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(SJurRecord));
}

// The merge looks for the controller's first record in the file's last
// 30000 bytes and writes from there; the file is never shortened.
TEST(MergeJournal, WritesFromTheFirstRecordFoundOrAtTheEnd) {
  TempDir dir;
  const std::string path = dir.File("zvd.jur");
  std::vector<SJurRecord> file;
  for (int i = 0; i < 100; ++i) file.push_back(Record(i));
  WriteFileBytes(path, Bytes(file));

  // Five records whose first is the one 40 records before the end.
  std::vector<SJurRecord> read;
  for (int i = 60; i < 65; ++i) read.push_back(Record(i == 60 ? 60 : 1000 + i));
  ASSERT_TRUE(autoread::MergeJournal(path, read.data(), read.size()));
  std::vector<SJurRecord> expected(file.begin(), file.begin() + 60);
  expected.insert(expected.end(), read.begin(), read.end());
  expected.insert(expected.end(), file.begin() + 65, file.end());
  EXPECT_EQ(ReadFileBytes(path), Bytes(expected));

  // Not found: appended.
  const std::vector<SJurRecord> fresh{Record(5000), Record(5001)};
  ASSERT_TRUE(autoread::MergeJournal(path, fresh.data(), fresh.size()));
  expected.insert(expected.end(), fresh.begin(), fresh.end());
  EXPECT_EQ(ReadFileBytes(path), Bytes(expected));

  // A record more than 30000 bytes before the end is not looked at.
  std::vector<SJurRecord> big;
  for (int i = 0; i < 3100; ++i) big.push_back(Record(i));
  WriteFileBytes(path, Bytes(big));
  const std::vector<SJurRecord> old{Record(10)};
  ASSERT_TRUE(autoread::MergeJournal(path, old.data(), old.size()));
  EXPECT_EQ(ReadFileBytes(path).size(), 3101u * sizeof(SJurRecord));

  // A missing file is created; a folder that is not there fails.
  ASSERT_TRUE(autoread::MergeJournal(dir.File("new.jur"), fresh.data(), fresh.size()));
  EXPECT_EQ(ReadFileBytes(dir.File("new.jur")), Bytes(fresh));
  EXPECT_FALSE(autoread::MergeJournal(dir.File("none/zvd.jur"), fresh.data(), fresh.size()));
}

// A full disk during the merge leaves the journal with the whole records it
// had; a partial record at its end (an older torn write) is neither searched
// nor kept in front of the new records, so every record stays in step.
TEST(MergeJournal, AFullDiskOrATornEndLeavesOnlyWholeRecords) {
  std::vector<SJurRecord> file;
  for (int i = 0; i < 3000; ++i) file.push_back(Record(i));
  const std::vector<SJurRecord> fresh{Record(7000), Record(7001), Record(7002)};
  const std::vector<SJurRecord> resumed{Record(2995), Record(8000), Record(8001), Record(8002), Record(8003),
                                        Record(8004), Record(8005)};
  auto with = [&](size_t keep, const std::vector<SJurRecord>& tail) {
    std::vector<SJurRecord> all(file.begin(), file.begin() + static_cast<long>(keep));
    all.insert(all.end(), tail.begin(), tail.end());
    return Bytes(all);
  };
  struct Case {
    const char* what;
    std::string torn_end;          // bytes after the whole records
    const std::vector<SJurRecord>* read;
    long fault_after;              // -1: no fault
    bool ok;
    std::string after;
  } cases[] = {
      {"appended", "", &fresh, -1, true, with(3000, fresh)},
      {"a full disk inside a new record", "", &fresh, 14, false, Bytes(file)},
      // The records inside the file were written; the one that would have
      // made it longer was not.
      {"a full disk past the old end", "", &resumed, 62, false,
       with(2995, std::vector<SJurRecord>(resumed.begin(), resumed.begin() + 5))},
      {"after a torn end", "\x01\x02", &fresh, -1, true, with(3000, fresh)},
      {"found before a torn end", "\x01\x02", &resumed, -1, true, with(2995, resumed)},
      {"a full disk after a torn end", "\x01\x02", &fresh, 5, false, Bytes(file)},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    TempDir dir;
    const std::string path = dir.File("zvd.jur");
    WriteFileBytes(path, Bytes(file) + t.torn_end);
    bool ok = false;
    {
      testsupport::ScopedAppendFault fault(path, t.fault_after);
      ok = autoread::MergeJournal(path, t.read->data(), t.read->size());
    }
    EXPECT_EQ(ok, t.ok);
    const std::string after = ReadFileBytes(path);
    EXPECT_EQ(after.size(), t.after.size());
    EXPECT_TRUE(after == t.after);
  }
}

// Set to 03:00 with the window opened at 10:00: nothing that day, the start
// at 03:00:01 the next day, once.
TEST(TimedStart, PassedTimeWaitsForTheNextDay) {
  autoread::TimedStart timer;
  const int set = 3 * 3600;
  int starts = 0;
  int start_at = -1;
  for (int day = 0; day < 2; ++day) {
    for (int second = (day == 0 ? 10 * 3600 : 0); second < 24 * 3600; ++second) {
      if (timer.Tick(second, set, true, true)) {
        ++starts;
        start_at = day * 86400 + second;
      }
    }
  }
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(start_at, 86400 + set + 1);
  // Not armed without the toggle or a job.
  autoread::TimedStart other;
  EXPECT_FALSE(other.Tick(100, 200, true, true));
  EXPECT_FALSE(other.Tick(300, 200, false, true));
  EXPECT_FALSE(other.Tick(100, 200, true, true));
  EXPECT_FALSE(other.Tick(300, 200, true, false));
}

TEST(ProgressLine, TimeThenThreeBlanks) {
  // 2026-12-13 07:05:09 as a day number with its fraction.
  const double value = 46369.0 + (7 * 3600 + 5 * 60 + 9) / 86400.0;
  EXPECT_EQ(autoread::ProgressLineText(value, "ОК."), "7:05:09   ОК.");
}

}  // namespace
