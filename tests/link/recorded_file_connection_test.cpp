// The recorded-file connection (kind 7): rows, device states and link
// statistics answered from a file of 10-byte records, and every other
// controller operation refused with error 55.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <unistd.h>

#include "link/controller_connection.h"
#include "link/recorded_file_connection.h"
#include "site/controller_records.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFileBytes;

// Record i: ADDR 10+i, TYPE 1, STATE 0x10|i, TEMP -5, ADD 0x0F, LEFT 7,
// RIGHT 8+i, statistics value 200-i, count 0x1234+i.
std::string Record(int i) {
  // The count takes two bytes and is stored low byte first: record 1 has 0x1235, written as 0x35,
  // 0x12.
  const uint16_t count = static_cast<uint16_t>(0x1234 + i);
  // The casts keep only the low eight bits, so long files wrap: record 250 would have ADDR 260,
  // which is stored as 4. STATE uses just the low four bits of i and repeats after 16 records.
  const char bytes[10] = {static_cast<char>(10 + i), 1, static_cast<char>(0x10 | (i & 0x0F)),
                          static_cast<char>(-5),     0x0F, 7, static_cast<char>(8 + i),
                          static_cast<char>(200 - i), static_cast<char>(count & 0xFF),
                          static_cast<char>(count >> 8)};
  // The length is given explicitly because the array has no terminator and a record may contain
  // zero bytes, as ADDR does for record 246.
  return std::string(bytes, 10);
}

// The tail adds bytes after the last whole record, to build files whose size is not a multiple of
// 10.
std::string Records(int n, const std::string& tail = std::string()) {
  std::string s;
  for (int i = 0; i < n; ++i) s += Record(i);
  return s + tail;
}

class RecordedFileTest : public ::testing::Test {
 protected:
  // A connected connection on a file with these bytes.
  std::unique_ptr<TFILEConnection> Connected(const std::string& bytes) {
    // The file must be written before Connect, which fails on a path that does not exist.
    WriteFileBytes(path_, bytes);
    auto c = std::make_unique<TFILEConnection>(path_);
    // These are EXPECT checks because the ASSERT macros return without a value and cannot be used
    // in a function that returns the connection.
    EXPECT_TRUE(c->Connect());
    EXPECT_EQ(c->GetLastError(), 0);
    return c;
  }

  // The path below is built from this directory, and members are initialized in the order of
  // declaration, so the directory has to stay first.
  TempDir dir_;
  std::string path_ = dir_.File("statistics.dat");
};

// The size is 2 * 10 + 5 = 25 bytes. Only whole records count, so the five bytes left over give no
// third row and no error.
TEST_F(RecordedFileTest, TwentyFiveBytesGiveTwoRows) {
  auto c = Connected(Records(2, "\x01\x02\x03\x04\x05"));
  EXPECT_EQ(c->kind(), 7);
  EXPECT_TRUE(c->connected());

  int32_t count = -1;
  ASSERT_TRUE(c->ReadDeviceCount(&count));
  EXPECT_EQ(count, 2);

  SZvdRow rows[5];
  int32_t n = -1;
  ASSERT_TRUE(c->ReadTable(rows, 0, 5, &n, true));
  ASSERT_EQ(n, 2);  // the read stops at the end of the records, no error
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].number, i);
    EXPECT_EQ(rows[i].ADDR, 10 + i);
    EXPECT_EQ(rows[i].TYPE, 1);
    EXPECT_EQ(rows[i].STATE, 0x10 | i);
    EXPECT_EQ(rows[i].TEMP, -5);
    EXPECT_EQ(rows[i].ADD, 0x0F);
    EXPECT_EQ(rows[i].LEFT, 7);
    EXPECT_EQ(rows[i].RIGHT, 8 + i);
  }
  EXPECT_EQ(rows[2].TYPE, kTypeEmpty);  // untouched

  // Each device state takes three bytes, STATE, TEMP and ADD, so four devices need 12. Starting at
  // record 1 leaves a single device: 0x11, 0xFB (-5 as a byte) and 0x0F. The byte after them stays
  // 0.
  uint8_t states[3 * 4] = {};
  ASSERT_TRUE(c->ReadDeviceStates(states, 1, 4, &n, false));
  ASSERT_EQ(n, 1);
  EXPECT_EQ(states[0], 0x11);
  EXPECT_EQ(states[1], static_cast<uint8_t>(-5));
  EXPECT_EQ(states[2], 0x0F);
  EXPECT_EQ(states[3], 0);

  SLinkStatRecord entries[4];
  // The file holds no time, so the entries get the time of the read. Times are counted in days,
  // which makes the tolerance below 5 seconds out of 86400.
  const double before = site::NowDateTime();
  ASSERT_TRUE(c->ReadLinkStatistics(entries, 4, &n, false));
  ASSERT_EQ(n, 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries[i].row, i);
    EXPECT_EQ(entries[i].quality, 200 - i);
    // The unary plus hands EXPECT_EQ a value instead of a reference to the field.
    EXPECT_EQ(+entries[i].failures, 0x1234 + i);
    EXPECT_NEAR(double(entries[i].time), before, 5.0 / 86400);
  }
  EXPECT_EQ(double(entries[0].time), double(entries[1].time));  // one date-time for the whole read
  EXPECT_EQ(c->GetLastError(), 0);
}

TEST_F(RecordedFileTest, ReadsStartAtTheirRowAndStopAtTheCount) {
  // 300 records are enough to go past 255, where the eight-bit row number and ADDR can no longer
  // follow the record position.
  auto c = Connected(Records(300));
  int32_t count = 0;
  ASSERT_TRUE(c->ReadDeviceCount(&count));
  EXPECT_EQ(count, 300);

  // Row numbers are the low byte of the record position.
  SZvdRow rows[10];
  int32_t n = 0;
  // The ten rows cross the wrap: record 255 has number 255 and record 256 has number 0. ADDR has
  // wrapped already, with 260 stored as 4 in the first row.
  ASSERT_TRUE(c->ReadTable(rows, 250, 10, &n, false));
  ASSERT_EQ(n, 10);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(rows[i].number, static_cast<uint8_t>(250 + i));
    EXPECT_EQ(rows[i].ADDR, static_cast<uint8_t>(10 + 250 + i));
  }
  // The last record read alone, and a count of 0.
  ASSERT_TRUE(c->ReadTable(rows, 299, 1, &n, false));
  EXPECT_EQ(n, 1);
  // The number is 299 - 256 = 43, so a caller who needs the real position has to count from the
  // start row it asked for.
  EXPECT_EQ(rows[0].number, static_cast<uint8_t>(299));
  // Asking for nothing from a valid start row is a success with 0 rows, unlike a start row beyond
  // the end, which fails.
  ASSERT_TRUE(c->ReadTable(rows, 5, 0, &n, false));
  EXPECT_EQ(n, 0);

  // Statistics always start with record 0.
  SLinkStatRecord entries[3];
  ASSERT_TRUE(c->ReadLinkStatistics(entries, 3, &n, false));
  ASSERT_EQ(n, 3);
  EXPECT_EQ(entries[2].row, 2);
  EXPECT_EQ(entries[2].quality, 198);
}

// A start row is valid from 0 to the record count minus 1. With two records, 2 is the first value
// refused, although it is just the end of the file.
TEST_F(RecordedFileTest, AReadFromBeyondTheLastRecordFails) {
  auto c = Connected(Records(2));
  SZvdRow rows[2];
  uint8_t states[6];
  // The list takes the edge, values far beyond it and a negative one. INT32_MAX times the record
  // size of 10 does not fit in 32 bits, so a byte offset has to be worked out with care.
  for (int32_t first : {2, 3, 1000, INT32_MAX, -1}) {
    SCOPED_TRACE(first);
    int32_t n = 9;
    EXPECT_FALSE(c->ReadTable(rows, first, 2, &n, false));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(c->GetLastError(), zvderr::kUndefined) << "a failed read never reads as ОК";
    // ReadTable has just left 0 here, so the start value is set again to show that
    // ReadDeviceStates clears the count by itself.
    n = 9;
    EXPECT_FALSE(c->ReadDeviceStates(states, first, 2, &n, false));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(c->GetLastError(), zvderr::kUndefined);
  }
}

TEST_F(RecordedFileTest, ShortAndEmptyFilesHaveNoRows) {
  // The sizes are 0, 1 and 9 bytes, the last one byte short of a record.
  for (const std::string& bytes : {std::string(), std::string("\xFF", 1), std::string(9, '\x55')}) {
    SCOPED_TRACE(bytes.size());
    auto c = Connected(bytes);
    int32_t count = -1;
    ASSERT_TRUE(c->ReadDeviceCount(&count));
    EXPECT_EQ(count, 0);
    SZvdRow rows[2];
    int32_t n = 9;
    EXPECT_FALSE(c->ReadTable(rows, 0, 2, &n, false));
    EXPECT_EQ(n, 0);
    SLinkStatRecord entries[2];
    n = 9;
    // The two reads differ on a file without records. ReadTable is asked for row 0, which does not
    // exist, and fails. The statistics take no start row, so they succeed with 0 entries.
    EXPECT_TRUE(c->ReadLinkStatistics(entries, 2, &n, false));
    EXPECT_EQ(n, 0);
  }
}

TEST_F(RecordedFileTest, AFileThatShrinksWhileOpenEndsTheReadsQuietly) {
  auto c = Connected(Records(5));
  int32_t count = 0;
  ASSERT_TRUE(c->ReadDeviceCount(&count));
  ASSERT_EQ(count, 5);
  // Another program cuts the file in the middle of record 2.
  ASSERT_EQ(::truncate(path_.c_str(), 25), 0);
  SZvdRow rows[5];
  int32_t n = 0;
  // The count is the old 5 from before the cut, as a caller would still hold it. The 25 bytes left
  // have two whole records, and the read returns those instead of failing on the broken third.
  ASSERT_TRUE(c->ReadTable(rows, 0, count, &n, false));
  EXPECT_EQ(n, 2);
  SLinkStatRecord entries[5];
  ASSERT_TRUE(c->ReadLinkStatistics(entries, count, &n, false));
  EXPECT_EQ(n, 2);
  // And grows again: the new records are read at the next call.
  WriteFileBytes(path_, Records(4));
  // The same connection sees the new size without another Connect, so the record count must not be
  // remembered between calls.
  ASSERT_TRUE(c->ReadDeviceCount(&count));
  EXPECT_EQ(count, 4);
  // Row 3 is now the last of four records, so five asked give one.
  ASSERT_TRUE(c->ReadTable(rows, 3, 5, &n, false));
  EXPECT_EQ(n, 1);
}

// The start row and the count are valid here, so the null buffer alone makes the reads fail.
TEST_F(RecordedFileTest, NullBuffersAreRefused) {
  auto c = Connected(Records(2));
  int32_t n = 9;
  EXPECT_FALSE(c->ReadTable(nullptr, 0, 2, &n, false));
  EXPECT_EQ(n, 0);
  EXPECT_FALSE(c->ReadDeviceStates(nullptr, 0, 2, &n, false));
  EXPECT_FALSE(c->ReadLinkStatistics(nullptr, 2, &n, false));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(c->GetLastError(), zvderr::kUndefined);
  // Out counts are optional.
  SZvdRow rows[2];
  EXPECT_TRUE(c->ReadTable(rows, 0, 2, nullptr, false));
  EXPECT_TRUE(c->ReadDeviceCount(nullptr));
}

TEST_F(RecordedFileTest, ConnectNeedsAnExistingFile) {
  TFILEConnection missing(dir_.File("none.dat"));
  EXPECT_FALSE(missing.Connect());
  EXPECT_FALSE(missing.connected());
  EXPECT_EQ(missing.GetLastError(), 54);
  EXPECT_EQ(missing.GetLastErrorText(), "Ошибка открытия файла со статистикой ФНВ");
  // Nothing was created.
  EXPECT_NE(::access(dir_.File("none.dat").c_str(), F_OK), 0);

  // A directory exists, and POSIX lets it be opened for reading, so existence alone is not enough:
  // Connect has to refuse it with the same error 54.
  TFILEConnection folder(dir_.path());
  EXPECT_FALSE(folder.Connect());
  EXPECT_EQ(folder.GetLastError(), 54);

  TFILEConnection no_path("");
  EXPECT_FALSE(no_path.Connect());
  EXPECT_EQ(no_path.GetLastError(), 54);

  // Without a connection there are no records.
  int32_t count = -1;
  // The call succeeds with 0, just as for an empty file. A caller has to look at the result of
  // Connect or at connected() to tell the two apart.
  EXPECT_TRUE(missing.ReadDeviceCount(&count));
  EXPECT_EQ(count, 0);
}

TEST_F(RecordedFileTest, OpenClosePingChangeNothing) {
  auto c = Connected(Records(2));
  EXPECT_TRUE(c->Open());
  EXPECT_TRUE(c->Ping());
  // Close does not let go of the file either: the count below is still answered without a new
  // Connect.
  EXPECT_TRUE(c->Close());
  EXPECT_TRUE(c->connected());  // Close leaves the connected flag
  int32_t count = 0;
  ASSERT_TRUE(c->ReadDeviceCount(&count));
  EXPECT_EQ(count, 2);
  // Others may read and write the file while it is open.
  WriteFileBytes(path_, Records(3));
  ASSERT_TRUE(c->ReadDeviceCount(&count));
  EXPECT_EQ(count, 3);
}

TEST_F(RecordedFileTest, ASecondConnectOpensTheFileAfresh) {
  auto c = Connected(Records(2));
  const std::string other = dir_.File("other.dat");
  WriteFileBytes(other, Records(6));
  // SetPortString gives the path for the next Connect. The count of 6 instead of 2 then shows that
  // the reads have moved to the other file.
  ASSERT_TRUE(c->SetPortString(other));
  ASSERT_TRUE(c->Connect());
  int32_t count = 0;
  ASSERT_TRUE(c->ReadDeviceCount(&count));
  EXPECT_EQ(count, 6);
  // A reconnect that fails leaves no half-open connection.
  ASSERT_TRUE(c->SetPortString(dir_.File("gone.dat")));
  // The earlier file still exists with its six records, but the failed Connect has already given
  // it up. The count is therefore 0, not a leftover 6.
  EXPECT_FALSE(c->Connect());
  EXPECT_FALSE(c->connected());
  EXPECT_EQ(c->GetLastError(), 54);
  ASSERT_TRUE(c->ReadDeviceCount(&count));
  EXPECT_EQ(count, 0);
}

TEST(RecordedFilePath, SetPortStringKeepsAtMost259Characters) {
  TFILEConnection c("first.dat");
  EXPECT_EQ(c.path(), "first.dat");
  // An empty path is refused here and the old one is kept. The constructor does accept an empty
  // path, and the error then comes from Connect.
  EXPECT_FALSE(c.SetPortString(""));
  EXPECT_EQ(c.path(), "first.dat");
  // A path that is too long is cut, not refused. The call returns true, so the caller gets no sign
  // that the end is missing.
  ASSERT_TRUE(c.SetPortString(std::string(300, 'a')));
  EXPECT_EQ(c.path(), std::string(259, 'a'));
  // Characters, not bytes.
  std::string cyrillic;
  // The letter takes two bytes in UTF-8, so 259 characters make 518 bytes. A limit counted in
  // bytes would keep fewer letters and could split one in the middle.
  for (int i = 0; i < 300; ++i) cyrillic += "ф";
  ASSERT_TRUE(c.SetPortString(cyrillic));
  EXPECT_EQ(c.path().size(), 259u * 2);
}

TEST_F(RecordedFileTest, WhatAFileCannotAnswerGivesError55) {
  auto c = Connected(Records(3));
  // The calls get the connection as a base class reference and the count as a pointer. That way
  // each case runs on a fresh count and the closures capture only the buffers.
  struct Case {
    const char* name;
    std::function<bool(TZVDConnection&, int32_t*)> call;
    bool has_count;
  };
  uint8_t buffer[64] = {};
  SZvdRow rows[2];
  SOhrZoneItem items[2];
  SJurRecord journal[2];
  SLinkStatRecord entry;
  std::vector<uint8_t> legends;
  uint16_t a1 = 0, a2 = 0;
  // ReadDeviceCount, ReadTable, ReadDeviceStates and ReadLinkStatistics are left out on purpose,
  // because the file has the data to answer them.
  const std::vector<Case> cases = {
      {"ReadBlock", [&](TZVDConnection& k, int32_t*) { return k.ReadBlock(5, buffer, 6, 1); }, false},
      {"WriteBlock", [&](TZVDConnection& k, int32_t*) { return k.WriteBlock(9, buffer, 6, 1); }, false},
      {"Transact", [&](TZVDConnection& k, int32_t*) { return k.Transact(buffer, 2, buffer + 8, 2, 1); }, false},
      {"DirectLineCommand",
       [&](TZVDConnection& k, int32_t*) { return k.DirectLineCommand(1, 2, 3, &a1, &a2); }, false},
      {"WriteTable", [&](TZVDConnection& k, int32_t* n) { return k.WriteTable(rows, 2, n, false); }, true},
      {"ReadZoneItems", [&](TZVDConnection& k, int32_t* n) { return k.ReadZoneItems(items, 0, 2, n, false); }, true},
      {"WriteZoneItems", [&](TZVDConnection& k, int32_t* n) { return k.WriteZoneItems(items, 2, n, false); }, true},
      {"ReadZoneStates", [&](TZVDConnection& k, int32_t* n) { return k.ReadZoneStates(buffer, 0, 2, n, false); }, true},
      {"ReadLinkRecords",
       [&](TZVDConnection& k, int32_t* n) { return k.ReadLinkRecords(0, 2, buffer, n, true, false); }, true},
      {"WriteLinkRecords",
       [&](TZVDConnection& k, int32_t* n) { return k.WriteLinkRecords(0, 2, buffer, n, false, false); }, true},
      {"ReadLegends", [&](TZVDConnection& k, int32_t* n) { return k.ReadLegends(0, 8, buffer, n); }, true},
      {"WriteLegends", [&](TZVDConnection& k, int32_t* n) { return k.WriteLegends(0, 8, buffer, n); }, true},
      {"ReadLegendsR", [&](TZVDConnection& k, int32_t* n) { return k.ReadLegendsR(0, 8, &legends, n); }, true},
      {"WriteLegendsR", [&](TZVDConnection& k, int32_t* n) { return k.WriteLegendsR(0, 8, buffer, n); }, true},
      {"ReadJournal", [&](TZVDConnection& k, int32_t* n) { return k.ReadJournal(0, 2, journal, n, false); }, true},
      {"ReadLinkStatisticsEntry",
       [&](TZVDConnection& k, int32_t*) { return k.ReadLinkStatisticsEntry(&entry, 0); }, false},
      {"LineExchangeList",
       [&](TZVDConnection& k, int32_t*) { return k.LineExchangeList(3, 0, buffer, 2, buffer + 16, 1, 1); }, false},
      {"PollDevices", [&](TZVDConnection& k, int32_t* n) { return k.PollDevices(buffer, 2, buffer + 16, n, false); }, true},
      {"AdapterReadChecked",
       [&](TZVDConnection& k, int32_t*) { return k.AdapterReadChecked(3, 0, buffer, 3, 1, 1, true); }, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // A new count for every case starts at 7, so the 0 expected below must come from the refused
    // operation itself.
    int32_t n = 7;
    EXPECT_FALSE(test.call(*c, &n));
    EXPECT_EQ(c->GetLastError(), zvderr::kNotSupported);
    EXPECT_EQ(c->GetLastErrorText(), "Данная функция не поддерживается");
    if (test.has_count) {
      EXPECT_EQ(n, 0);
    }
  }
  // The file is still there for the reads that it answers.
  int32_t count = 0;
  // The refusals above, writes included, have neither closed the file nor changed its length.
  EXPECT_TRUE(c->ReadDeviceCount(&count));
  EXPECT_EQ(count, 3);
}

}  // namespace
