// The channel-tree tables and their files: round trips, refusals, the dated
// copy in "old/", free numbers and channel names.

#include "channels/channel_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/write_fault.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// L1 to L4 build one record of their level from its numbers and name. The tests keep the result in
// a variable, because Put takes a record it can write to and fills in a number given as 0.
SConfigA1 L1(uint16_t a1, const char* name) {
  SConfigA1 r;
  r.A1 = a1;
  channels::SetRecordName(r, name);
  return r;
}
SConfigA2 L2(uint16_t a1, uint16_t a2, const char* name) {
  SConfigA2 r;
  r.A1 = a1;
  r.A2 = a2;
  channels::SetRecordName(r, name);
  return r;
}
SConfigA3 L3(uint16_t a1, uint16_t a2, uint16_t a3, const char* name) {
  SConfigA3 r;
  r.A1 = a1;
  r.A2 = a2;
  r.A3 = a3;
  channels::SetRecordName(r, name);
  return r;
}
SConfigA4 L4(uint16_t a1, uint16_t a2, uint16_t a3, uint16_t a4, const char* name, uint8_t dtype = 11) {
  SConfigA4 r;
  r.A1 = a1;
  r.A2 = a2;
  r.A3 = a3;
  r.A4 = a4;
  r.DTYPE = dtype;
  channels::SetRecordName(r, name);
  return r;
}

// Lists a folder without "." and "..", in whatever order readdir gives, so tests with several
// files sort the result. A folder that cannot be opened gives an empty list.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

// Every test gets four new global tables, A1List to A4List, and frees them afterwards, so no
// record, changed flag or refusal passes from one test to the next.
class ChannelTree : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeChannelTreeLists();
    CreateChannelTreeLists();
    // The copy into "old/" is made at the first save of a run, and all tests share one process.
    // Without this reset just the first test to save a table would see its copy.
    channels::ResetFirstWriteFlags();
  }
  void TearDown() override { FreeChannelTreeLists(); }

  void FillSample() {
    SConfigA1 a = L1(3, "P");
    SConfigA1 b = L1(1, "Корпус 1");
    SConfigA2 e = L2(1, 1, "Этаж");
    SConfigA3 c = L3(3, 9, 1, "Q");
    SConfigA3 d = L3(1, 1, 1, "Подвал");
    SConfigA4 f = L4(3, 9, 1, 2, "R");
    SConfigA4 g = L4(1, 1, 1, 7, "Дверь 1");
    g.subsystem = 6;
    g.paramType = 1;
    g.reserved = 0x01020304;  // kept as given
    ASSERT_TRUE(A1List->Put(a) && A1List->Put(b) && A2List->Put(e) && A3List->Put(c) && A3List->Put(d) &&
                A4List->Put(f) && A4List->Put(g));
  }
};

TEST_F(ChannelTree, AllFourTablesRoundTripByteEqual) {
  TempDir dir;
  FillSample();
  // The save writes the tables that are marked as changed and clears the mark when the file is
  // written.
  ASSERT_TRUE(SaveChannelTreeLists(dir.path()));
  EXPECT_FALSE(A4List->changed());
  // A record has one byte of structID, two for each number and the name: 1 + 2 + 50 = 53 at level
  // 1, and two more at each of the next two levels. A channel record takes 106.
  const std::vector<std::pair<const char*, size_t>> files = {
      {"A1.DAT", 2 * 53}, {"A2.DAT", 55}, {"A3.DAT", 2 * 57}, {"A4_2.DAT", 2 * 106}};
  std::vector<std::string> written;
  for (const auto& [name, size] : files) {
    written.push_back(ReadFileBytes(dir.File(name)));
    EXPECT_EQ(written.back().size(), size) << name;
  }
  // The channel record as the server lays it out: structID, numbers, type,
  // subsystem, parameter type, name in code page 1251.
  const std::string& a4 = written[3].substr(106);
  EXPECT_EQ(static_cast<uint8_t>(a4[0]), 34);
  EXPECT_EQ(static_cast<uint8_t>(a4[1]), 1);
  // Each number takes two bytes from offset 1 on, so A1, A2, A3 and A4 lie at 1, 3, 5 and 7, and
  // the type follows at 9.
  EXPECT_EQ(static_cast<uint8_t>(a4[7]), 7);
  EXPECT_EQ(static_cast<uint8_t>(a4[9]), 11);
  EXPECT_EQ(static_cast<uint8_t>(a4[10]), 6);
  EXPECT_EQ(static_cast<uint8_t>(a4[14]), 1);
  EXPECT_EQ(a4.substr(18, 8), std::string("\xC4\xE2\xE5\xF0\xFC 1\0", 8));
  // The lowest byte of the reserved value 0x01020304, which is stored low byte first.
  EXPECT_EQ(static_cast<uint8_t>(a4[99]), 4);

  // With true the tables are emptied before the load. Since a load adds to what is there, the
  // counts would otherwise be 4 and not 2.
  ASSERT_TRUE(LoadChannelTreeLists(dir.path(), true));
  EXPECT_EQ(A1List->Count(), 2);
  EXPECT_EQ(A4List->Count(), 2);
  EXPECT_FALSE(A4List->changed());
  TempDir again;
  // A load leaves the tables unmarked and a save passes over unmarked ones, so they are marked by
  // hand to be written a second time.
  A1List->SetChanged(true);
  A2List->SetChanged(true);
  A3List->SetChanged(true);
  A4List->SetChanged(true);
  ASSERT_TRUE(SaveChannelTreeLists(again.path()));
  for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(ReadFileBytes(again.File(files[i].first)), written[i]);
  SConfigA4 kept;
  ASSERT_TRUE(A4List->FindByAddress(SData(1, 1, 1, 7), &kept));
  EXPECT_EQ(+kept.reserved, 0x01020304);
  EXPECT_EQ(channels::RecordName(kept), "Дверь 1");
}

TEST_F(ChannelTree, LoadRefusesBadSizesSkipsZeroNumbersAndAppends) {
  TempDir dir;
  // 54 bytes is no whole number of level-1 records: refused, table unchanged.
  SConfigA1 existing = L1(5, "five");
  ASSERT_TRUE(A1List->Put(existing));
  WriteFileBytes(dir.File("A1.DAT"), std::string(54, '\x07'));
  // No bytes at all make a whole number of records, zero, so an empty file loads well and adds
  // nothing.
  WriteFileBytes(dir.File("A2.DAT"), "");
  EXPECT_FALSE(A1List->LoadFromFile(dir.path()));
  EXPECT_EQ(A1List->Count(), 1);
  EXPECT_TRUE(A2List->LoadFromFile(dir.path()));
  EXPECT_EQ(A2List->Count(), 0);
  // A missing file fails that table only; the others still load.
  EXPECT_FALSE(LoadChannelTreeLists(dir.path(), false));
  EXPECT_EQ(A1List->Count(), 1);

  // Records with a 0 number are skipped; loading twice doubles the rest.
  SConfigA1 zero = L1(0, "zero");
  SConfigA1 one = L1(1, "one");
  SConfigA4 no_a4 = L4(1, 1, 1, 0, "no A4");
  SConfigA4 ok = L4(1, 1, 1, 2, "ok");
  // The file images are made from the records' own bytes, which is the layout the tables read and
  // write.
  std::string a1(reinterpret_cast<const char*>(&zero), sizeof zero);
  a1.append(reinterpret_cast<const char*>(&one), sizeof one);
  std::string a4(reinterpret_cast<const char*>(&no_a4), sizeof no_a4);
  a4.append(reinterpret_cast<const char*>(&ok), sizeof ok);
  WriteFileBytes(dir.File("A1.DAT"), a1);
  WriteFileBytes(dir.File("A4_2.DAT"), a4);
  // Removes the record 5, so that the count of 1 below can come from the file alone.
  A1List->Clear();
  ASSERT_TRUE(A1List->LoadFromFile(dir.path()));
  ASSERT_TRUE(A4List->LoadFromFile(dir.path()));
  EXPECT_EQ(A1List->Count(), 1);
  EXPECT_EQ(A4List->Count(), 1);
  // Loading adds records without comparing keys, unlike Put, which replaces a record with the same
  // numbers.
  ASSERT_TRUE(A4List->LoadFromFile(dir.path()));
  EXPECT_EQ(A4List->Count(), 2);
}

TEST_F(ChannelTree, FirstSaveInARunKeepsTheOldFileInOldFolder) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.File("old").c_str(), 0755), 0);
  // One record's length of zero bytes is easy to tell from the new file, which has the same size.
  WriteFileBytes(dir.File("A2.DAT"), std::string(55, '\0'));
  SConfigA2 r = L2(1, 1, "x");
  ASSERT_TRUE(A2List->Put(r));
  ASSERT_TRUE(A2List->SaveToFile(dir.path(), SData()));
  std::vector<std::string> kept = FilesIn(dir.File("old"));
  ASSERT_EQ(kept.size(), 1u);
  // "DD_MM_YY HH_MM A2.DAT"
  EXPECT_EQ(kept[0].size(), std::string("05_03_24 14_07 A2.DAT").size());
  // Picks out the separators of the date and time: "_" at 2 and 5, a blank at 8 and "_" at 11. The
  // file name starts at 15, after the blank that follows the minutes.
  EXPECT_EQ(kept[0].substr(2, 1) + kept[0].substr(5, 1) + kept[0].substr(8, 1) + kept[0].substr(11, 1), "__ _");
  EXPECT_EQ(kept[0].substr(15), "A2.DAT");
  EXPECT_EQ(ReadFileBytes(dir.File("old/" + kept[0])), std::string(55, '\0'));
  EXPECT_EQ(ReadFileBytes(dir.File("A2.DAT")).size(), 55u);
  // Both files are 55 bytes long, so the size alone would not prove that the new record was
  // written.
  EXPECT_NE(ReadFileBytes(dir.File("A2.DAT")), std::string(55, '\0'));
  // The second save of the run writes without another copy.
  ASSERT_EQ(std::remove(dir.File("old/" + kept[0]).c_str()), 0);
  ASSERT_TRUE(A2List->SaveToFile(dir.path(), SData()));
  EXPECT_TRUE(FilesIn(dir.File("old")).empty());
  // The numbers are day, month, year, hour and minute, and the year is cut to two digits.
  EXPECT_EQ(channels::OldFolderName("/data/A4_2.DAT", 5, 3, 2024, 14, 7), "/data/old/05_03_24 14_07 A4_2.DAT");
}

// A table file that is there but cannot be taken (a stray byte, a file that
// cannot be read) leaves its level read-only: nothing the table holds
// replaces it until the operator starts the level anew, and the save after
// that first keeps the refused file in "old/", which it makes; without that
// copy nothing is written. A missing file refuses nothing.
TEST_F(ChannelTree, ARefusedFileKeepsItsLevelReadOnlyUntilStartedAnew) {
  TempDir dir;
  SConfigA1 home = L1(1, "Дом");
  WriteFileBytes(dir.File("A1.DAT"), std::string(reinterpret_cast<const char*>(&home), sizeof home));
  std::string a2;
  for (uint16_t n = 1; n <= 40; ++n) {
    const SConfigA2 r = L2(1, n, "Этаж");
    a2.append(reinterpret_cast<const char*>(&r), sizeof r);
  }
  // Forty records of 55 bytes make 2200, and this byte makes 2201, the size named in the reason
  // below.
  a2.push_back('\x01');
  WriteFileBytes(dir.File("A2.DAT"), a2);
  // A folder under the file's name gives a read error even when the tests run as root, where
  // taking away the permissions would not.
  ASSERT_EQ(mkdir(dir.File("A3.DAT").c_str(), 0755), 0);  // there, but no file to read

  EXPECT_FALSE(LoadChannelTreeLists(dir.path(), true));
  const std::vector<channels::RefusedTable> refused = channels::RefusedTables();
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(refused[0].level, 2);
  EXPECT_EQ(refused[0].path, dir.File("A2.DAT"));
  EXPECT_EQ(refused[0].reason, "размер 2201 байт не кратен длине записи 55 байт");
  EXPECT_EQ(refused[1].level, 3);
  // The beginning alone is compared, since the system's own error text follows.
  EXPECT_EQ(refused[1].reason.rfind("ошибка чтения: ", 0), 0u) << refused[1].reason;
  EXPECT_FALSE(A4List->Refused()) << "a missing file";

  // Read-only: no edit, no save.
  SConfigA2 floor = L2(1, 41, "Новый");
  EXPECT_FALSE(A2List->Put(floor));
  EXPECT_FALSE(A2List->Delete(SData(1, 0, 0, 0)));
  EXPECT_EQ(A2List->EditAll([](SConfigA2&) { return true; }), 0);
  EXPECT_EQ(A2List->Count(), 0);
  // The refused edits left the table unmarked, so the mark is set by hand to make the save try
  // this level and fail.
  A2List->SetChanged(true);
  EXPECT_FALSE(SaveChannelTreeLists(dir.path()));
  EXPECT_EQ(ReadFileBytes(dir.File("A2.DAT")), a2);

  // Started anew: edits are taken; the refused file must be kept first.
  channels::StartTableAnew(2);
  EXPECT_FALSE(A2List->Refused());
  EXPECT_TRUE(A3List->Refused());
  ASSERT_TRUE(A2List->Put(floor));
  // A plain file named "old" keeps the folder from being made, so there can be no copy and A2.DAT
  // must stay as it is.
  WriteFileBytes(dir.File("old"), "not a folder");
  EXPECT_FALSE(A2List->SaveToFile(dir.path(), SData()));
  EXPECT_EQ(ReadFileBytes(dir.File("A2.DAT")), a2);
  ASSERT_EQ(std::remove(dir.File("old").c_str()), 0);
  SConfigA1 yard = L1(2, "Двор");
  ASSERT_TRUE(A1List->Put(yard));
  // Succeeds although level 3 is still refused, because that table is unmarked and has nothing to
  // write.
  EXPECT_TRUE(SaveChannelTreeLists(dir.path()));
  EXPECT_TRUE(A3List->Refused()) << "level 3 was not started anew";
  std::vector<std::string> kept = FilesIn(dir.File("old"));
  // Sorted by the name behind the 15 characters of date and time, as the two copies may fall into
  // different minutes.
  std::sort(kept.begin(), kept.end(), [](const std::string& a, const std::string& b) { return a.substr(15) < b.substr(15); });
  ASSERT_EQ(kept.size(), 2u) << "the refused A2.DAT and, at the first save of the run, A1.DAT";
  EXPECT_EQ(kept[0].substr(15), "A1.DAT");
  EXPECT_EQ(ReadFileBytes(dir.File("old/" + kept[0])), std::string(reinterpret_cast<const char*>(&home), sizeof home));
  EXPECT_EQ(kept[1].substr(15), "A2.DAT");
  EXPECT_EQ(ReadFileBytes(dir.File("old/" + kept[1])), a2);
  // The new file holds the one new record; none of the forty from the refused file had been taken
  // into the table.
  EXPECT_EQ(ReadFileBytes(dir.File("A2.DAT")), std::string(reinterpret_cast<const char*>(&floor), sizeof floor));
  EXPECT_EQ(ReadFileBytes(dir.File("A1.DAT")).size(), 2 * sizeof(SConfigA1));

  // The tables taken over by the server are not refused; a load from the
  // files judges them anew.
  ClearChannelTreeLists();
  EXPECT_TRUE(channels::RefusedTables().empty());
  // A3.DAT is still a folder and is refused again, while A2.DAT was replaced by a file of whole
  // records and now loads.
  EXPECT_FALSE(LoadChannelTreeLists(dir.path(), true));
  ASSERT_EQ(channels::RefusedTables().size(), 1u);
  EXPECT_EQ(channels::RefusedTables()[0].level, 3);
}

TEST_F(ChannelTree, FailedSaveKeepsFileAndChangedFlag) {
  TempDir dir;
  WriteFileBytes(dir.File("A1.DAT"), std::string(53, '\0'));
  SConfigA1 r = L1(4, "four");
  ASSERT_TRUE(A1List->Put(r));
  {
    // The fault strikes after 10 bytes, in the middle of the 53-byte record. The old file must
    // survive whole, and the changed flag must stay so that a later save tries again.
    testsupport::ScopedWriteFault fault(dir.File("A1.DAT"), 10);
    EXPECT_FALSE(A1List->SaveToFile(dir.path(), SData()));
  }
  EXPECT_TRUE(A1List->changed());
  EXPECT_EQ(ReadFileBytes(dir.File("A1.DAT")), std::string(53, '\0'));
}

// Every table a save could not write is named with its reason: a full disk,
// a refused file, and a level started anew whose old file cannot be kept in
// "old/". The files stay as they were and the tables stay changed.
TEST_F(ChannelTree, SaveListsTheTablesItCouldNotWriteWithTheirReasons) {
  TempDir dir;
  // Two records and one byte, 111 bytes, so level 2 is refused at the load below.
  const std::string floors(2 * sizeof(SConfigA2) + 1, '\x02');
  WriteFileBytes(dir.File("A2.DAT"), floors);
  WriteFileBytes(dir.File("A4_2.DAT"), std::string(53, '\0'));
  EXPECT_FALSE(LoadChannelTreeLists(dir.path(), true));
  SConfigA1 home = L1(1, "Дом");
  ASSERT_TRUE(A1List->Put(home));
  A4List->SetChanged(true);  // marked before its file was refused
  const std::string refused_a4 =
      "файл не прочитан (размер 53 байт не кратен длине записи 106 байт), уровень открыт только для чтения";

  std::vector<channels::TableSaveFailure> failures;
  {
    testsupport::ScopedWriteFault fault(dir.File("A1.DAT"), 10);
    EXPECT_FALSE(SaveChannelTreeLists(dir.path(), &failures));
  }
  // Level 2 is refused as well but holds no changes, so the save does not try it and does not list
  // it.
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0].level, 1);
  EXPECT_EQ(failures[0].path, dir.File("A1.DAT"));
  EXPECT_EQ(failures[0].reason, std::string("ошибка записи: ") + std::strerror(ENOSPC));
  EXPECT_EQ(failures[1].level, 4);
  EXPECT_EQ(failures[1].path, dir.File("A4_2.DAT"));
  EXPECT_EQ(failures[1].reason, refused_a4);
  // There was no A1.DAT before, and the failed save must not leave a partial one behind.
  EXPECT_NE(::access(dir.File("A1.DAT").c_str(), F_OK), 0);
  EXPECT_TRUE(A1List->changed());
  EXPECT_EQ(ReadFileBytes(dir.File("A4_2.DAT")), std::string(53, '\0'));

  // Level 2 started anew, but "old" is a file: the refused A2.DAT cannot be
  // kept, so it is not replaced.
  channels::StartTableAnew(2);
  SConfigA2 floor = L2(1, 1, "Этаж");
  ASSERT_TRUE(A2List->Put(floor));
  WriteFileBytes(dir.File("old"), "not a folder");
  // Emptied so that the next count covers the second save alone.
  failures.clear();
  EXPECT_FALSE(SaveChannelTreeLists(dir.path(), &failures));
  // Level 1 gets through in spite of the blocked "old", because it has no earlier file that would
  // need a copy.
  ASSERT_EQ(failures.size(), 2u) << "A1.DAT is written now";
  EXPECT_EQ(failures[0].level, 2);
  EXPECT_EQ(failures[0].path, dir.File("A2.DAT"));
  // The copy's name contains the current date and time, so the comparison ends at the folder.
  EXPECT_EQ(failures[0].reason.rfind("копия прежнего файла в папке old не сохранена: " + dir.File("old/"), 0), 0u)
      << failures[0].reason;
  // The system reports "not a directory" because "old", used as a folder in the path, is a plain
  // file.
  EXPECT_NE(failures[0].reason.find(std::strerror(ENOTDIR)), std::string::npos) << failures[0].reason;
  EXPECT_EQ(failures[1].level, 4);
  EXPECT_EQ(ReadFileBytes(dir.File("A2.DAT")), floors);
  EXPECT_TRUE(A2List->changed());
  EXPECT_EQ(ReadFileBytes(dir.File("A1.DAT")).size(), sizeof(SConfigA1));
  EXPECT_FALSE(A1List->changed());
}

TEST_F(ChannelTree, PutChoosesFreeNumbersAndReplacesByKey) {
  for (uint16_t n : {1, 2, 4}) {
    SConfigA1 r = L1(n, "n");
    ASSERT_TRUE(A1List->Put(r));
  }
  // The lowest gap is chosen, 3 between 2 and 4, and not the number after the highest.
  EXPECT_EQ(A1List->FindFreeNumber(SData()), 3);
  channels::TA1List empty;
  EXPECT_EQ(empty.FindFreeNumber(SData()), 1);

  SConfigA4 c1 = L4(7, 1, 3, 1, "a");
  SConfigA4 c2 = L4(7, 1, 3, 2, "b");
  // Has the number 3 under another group, 7.1.4, and so must not stand in the way of a 3 in 7.1.3.
  SConfigA4 other = L4(7, 1, 4, 3, "elsewhere");
  SConfigA4 fresh = L4(7, 1, 3, 0, "c");
  ASSERT_TRUE(A4List->Put(c1) && A4List->Put(c2) && A4List->Put(other));
  ASSERT_TRUE(A4List->Put(fresh));
  // An A4 of 0 asks for a free number, and Put writes the chosen one back into the caller's
  // record.
  EXPECT_EQ(+fresh.A4, 3);
  SConfigA4 replaced = L4(7, 1, 3, 1, "renamed", 6);
  ASSERT_TRUE(A4List->Put(replaced));
  // Three records and the newly numbered one; the renamed channel took the place of its
  // predecessor.
  EXPECT_EQ(A4List->Count(), 4);
  std::string name;
  EXPECT_TRUE(A4List->GetName(SData(7, 1, 3, 1), &name));
  EXPECT_EQ(name, "renamed");
  EXPECT_FALSE(A4List->GetName(SData(7, 1, 3, 9), &name));
  // A failed lookup still sets the name, to "*", so the earlier "renamed" does not stay in it.
  EXPECT_EQ(name, "*");

  SConfigA2 orphan = L2(0, 5, "no parent");
  A2List->SetChanged(false);
  // A 0 is filled in for the record's own number but not for its parent's: a level 2 record
  // without A1 is refused, and the table stays unmarked.
  EXPECT_FALSE(A2List->Put(orphan));
  EXPECT_EQ(A2List->Count(), 0);
  EXPECT_FALSE(A2List->changed());

  // The limit equals the present count, so the next new key must be turned away.
  A4List->SetCapacityLimitForTests(4);
  SConfigA4 too_many = L4(9, 9, 9, 9, "x");
  EXPECT_FALSE(A4List->Put(too_many));
  EXPECT_EQ(A4List->Count(), 4);
}

TEST_F(ChannelTree, DeleteSortAndMaskedSave) {
  SConfigA4 a = L4(2, 1, 1, 5, "a", 13);
  SConfigA4 b = L4(1, 2, 1, 1, "b");
  SConfigA4 c = L4(1, 1, 1, 1, "c", 11);
  SConfigA4 d = L4(1, 1, 1, 1, "d", 10);
  ASSERT_TRUE(A4List->Put(a) && A4List->Put(b) && A4List->Put(c));
  A4List->Sort();
  SConfigA4 first;
  ASSERT_TRUE(A4List->GetAt(0, &first));
  EXPECT_EQ(+first.A2, 1);
  EXPECT_EQ(+first.A1, 1);
  TempDir dir;
  // A 0 in the mask matches any number: of the three channels the two under A1 = 1 are written.
  ASSERT_TRUE(A4List->SaveToFile(dir.path(), SData(1, 0, 0, 0)));
  EXPECT_EQ(ReadFileBytes(dir.File("A4_2.DAT")).size(), 2 * 106u);
  EXPECT_TRUE(A4List->Delete(SData(1, 0, 0, 0)));
  EXPECT_EQ(A4List->Count(), 1);
  EXPECT_FALSE(A4List->Delete(SData(1, 0, 0, 0)));
  (void)d;
}

TEST_F(ChannelTree, ChannelNamesWithAndWithoutFallback) {
  SConfigA1 p = L1(3, "P");
  SConfigA3 q = L3(3, 9, 1, "Q");
  SConfigA4 r = L4(3, 9, 1, 2, "R");
  ASSERT_TRUE(A1List->Put(p) && A3List->Put(q) && A4List->Put(r));
  // Two numbers share one value, the lower in the low 16 bits: 3 and 9 give 0x00090003.
  const uint32_t a12 = 3u | (9u << 16);
  const uint32_t a34 = 1u | (2u << 16);
  // Level 2 has no record here. With the fallback its place is taken by "A2=9"; without it the
  // level drops out together with its dot, which leaves "PQ.R".
  EXPECT_EQ(BuildChannelName(a12, a34, 15, true), "P.A2=9.Q.R");
  EXPECT_EQ(BuildChannelName(a12, a34, 15, false), "PQ.R");
  EXPECT_EQ(GetChannelDisplayName(SData(3, 9, 1, 2)), "Q.R");
  // With A4 = 0 no channel can be found, and the numbers stand in for the missing names of levels
  // 2 and 4.
  EXPECT_EQ(GetChannelDisplayName(SData(3, 9, 1, 0)), "A2=9.Q.A4=0");
  FreeChannelTreeLists();
  // Without the tables the result is empty, even though the fallback is asked for.
  EXPECT_EQ(BuildChannelName(a12, a34, 15, true), "");
}

TEST(ChannelRecords, NamesAreCutAndTypePositionsConvert) {
  SConfigA4 r;
  channels::SetRecordName(r, std::string(100, 'x'));
  // One byte of the name field is kept for the terminator: 79 of 80 for a channel, 49 of 50 at
  // level 1.
  EXPECT_EQ(channels::RecordName(r).size(), 79u);
  SConfigA1 g;
  channels::SetRecordName(g, std::string(60, 'y'));
  EXPECT_EQ(channels::RecordName(g).size(), 49u);
  // A name that fills its field without a 0 ends at the field's end.
  std::memset(g.name, 'z', sizeof g.name);
  EXPECT_EQ(channels::RecordName(g), std::string(50, 'z'));
  // Positions 0 and 25 give the type one higher, 1 and 26; the last two entries jump to 254 and
  // 255. Both directions are tested at the edges of these ranges.
  for (const auto& [position, dtype] : std::vector<std::pair<int, int>>{{0, 1}, {25, 26}, {26, 254}, {27, 255}}) {
    EXPECT_EQ(channels::ListPositionToDtype(position), dtype);
    EXPECT_EQ(channels::DtypeToListPosition(dtype), position);
  }
}

}  // namespace
