// The search window's list operations without a window: the list of found
// blocks over an older list, the serial list's next entry, and the two
// exchange settings as typed.

#include "network/found_block_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "foundation/param_sets.h"
#include "foundation/typed_number.h"
#include "network/block_description.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "support/temp_dir.h"

namespace {

// Makes a row in which the address, MAC, text and version all follow from index, so a loaded block
// can be traced back to its row. The list names a block's file after its MAC, so rows in one
// folder need different indexes. The index goes into single bytes and must stay within 255.
network::FoundBlockRow ListRow(int index, bool by_ip) {
  network::FoundBlockRow row;
  ZIB_FIND_INFO_DRBF r;
  r.Marker = 'I';
  r.Ip = StrToIp("10.1.2." + std::to_string(index));
  const uint8_t mac[6] = {0x00, 0x04, 0xA3, 0x02, 0x00, static_cast<uint8_t>(index)};
  std::copy(mac, mac + 6, r.Mac.b);
  network::SetFieldText(r.Text, 16, "Щит " + std::to_string(index), 15);
  r.VersionH = 4;
  r.VersionL = static_cast<uint8_t>(index);
  r.FlashAdrH = 0x81;
  // A row holds the block as the raw bytes of its record.
  row.record.assign(r.Bytes(), r.Bytes() + sizeof r);
  row.by_ip = by_ip;
  return row;
}

TEST(FoundBlockList, SavingOverALongerListKeepsItsLaterKeys) {
  testsupport::TempDir dir;
  const std::string find = dir.path() + "/blocks.find";
  // An older list of five blocks.
  std::vector<network::FoundBlockRow> five;
  // Indexes 11 to 15 end the MACs in 0B to 0F, apart from the 01 to 03 used next.
  for (int i = 1; i <= 5; ++i) five.push_back(ListRow(10 + i, false));
  network::SaveFoundBlockList(find, five);
  // Three blocks found now, one row without a block.
  std::vector<network::FoundBlockRow> three = {ListRow(1, true), ListRow(2, false), ListRow(3, true)};
  network::SaveFoundBlockList(find, three);
  {
    // The block closes the list file before it is loaded again below.
    TSaveParamsINI ini(find, false);
    EXPECT_EQ(ini.ReadString("List", "1", ""), "00-04-A3-02-00-01.drbf");
    EXPECT_EQ(ini.ReadString("List", "3", ""), "00-04-A3-02-00-03.drbf");
    // The shorter save rewrites keys 1 to 3 and removes none, so keys 4 and 5 still name blocks 14
    // (0E) and 15 (0F) of the older list.
    EXPECT_EQ(ini.ReadString("List", "4", ""), "00-04-A3-02-00-0E.drbf");
    EXPECT_EQ(ini.ReadString("List", "5", ""), "00-04-A3-02-00-0F.drbf");
    EXPECT_FALSE(ini.ValueExists("List", "6"));
  }
  std::vector<network::ListedBlock> loaded = network::LoadFoundBlockList(find);
  ASSERT_EQ(loaded.size(), 5u);
  EXPECT_EQ(IpToStr(loaded[0].record.Ip), "10.1.2.1");
  EXPECT_TRUE(loaded[0].by_ip);
  EXPECT_FALSE(loaded[1].by_ip);
  EXPECT_EQ(network::FieldText(loaded[2].record.Text, 16), "Щит 3");
  EXPECT_EQ(loaded[4].file, "00-04-A3-02-00-0F.drbf");

  // A list file that does not exist gives an empty list.
  EXPECT_TRUE(network::LoadFoundBlockList(dir.path() + "/missing.find").empty());
}

TEST(FoundBlockList, RowsThatCannotBeLoadedAreNamedAndTheOthersLoaded) {
  testsupport::TempDir dir;
  const std::string find = dir.File("blocks.find");
  std::vector<network::FoundBlockRow> rows;
  for (int i = 1; i <= 5; ++i) rows.push_back(ListRow(i, false));
  // Row 3 holds no block (its number is left out of the list).
  rows[2].record.clear();
  // A row without a block is no failure: the save still succeeds.
  ASSERT_TRUE(network::SaveFoundBlockList(find, rows));
  // Row 1's description is gone, row 2's is damaged.
  std::remove(dir.File("00-04-A3-02-00-01.drbf").c_str());
  testsupport::WriteFileBytes(dir.File("00-04-A3-02-00-02.drbf"), "[DATA]\r\nIp=1.2.3.4\r\nSerNum=два\r\n");
  std::vector<std::string> problems;
  const std::vector<network::ListedBlock> loaded = network::LoadFoundBlockList(find, &problems);
  // Loading goes on past the gap at number 3 and past both bad files. The gap itself is not
  // reported, so there are just two problems.
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].file, "00-04-A3-02-00-04.drbf");
  EXPECT_EQ(loaded[1].file, "00-04-A3-02-00-05.drbf");
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0], "Не найден файл: " + dir.File("00-04-A3-02-00-01.drbf"));
  EXPECT_NE(problems[1].find(dir.File("00-04-A3-02-00-02.drbf") + " не загружен"), std::string::npos) << problems[1];
  EXPECT_NE(problems[1].find("в строке 3: SerNum=два"), std::string::npos) << problems[1];
}

TEST(FoundBlockList, ResavingOnAFullDiskKeepsEveryDescriptionAndTheListLoads) {
  testsupport::TempDir dir;
  const std::string find = dir.File("site.find");
  std::vector<network::FoundBlockRow> rows = {ListRow(1, true), ListRow(2, false), ListRow(3, false)};
  ASSERT_TRUE(network::SaveFoundBlockList(find, rows));
  // Both snapshots must be taken before the fault is set, as the failed save is compared with them
  // byte for byte.
  const std::string list_before = testsupport::ReadFileBytes(find);
  const std::string first_before = testsupport::ReadFileBytes(dir.File("00-04-A3-02-00-01.drbf"));
  // The blocks changed since; every write stops half-way now.
  for (network::FoundBlockRow& row : rows) row.Block().Ip = StrToIp("10.200.0.1");
  std::string error;
  sys::SetWriteFaultHookForTests([](const std::string&) -> long { return 5; });
  const bool saved = network::SaveFoundBlockList(find, rows, &error);
  // The hook acts on the whole program, so it is taken off before any check; otherwise later
  // writes would fail too.
  sys::SetWriteFaultHookForTests(nullptr);
  EXPECT_FALSE(saved);
  // The save does not stop at the first failure: the error names each description and the list
  // itself.
  for (const char* name : {"00-04-A3-02-00-01.drbf", "00-04-A3-02-00-02.drbf", "00-04-A3-02-00-03.drbf", "site.find"})
    EXPECT_NE(error.find(dir.File(name)), std::string::npos) << name << " not named in: " << error;
  EXPECT_EQ(testsupport::ReadFileBytes(find), list_before);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("00-04-A3-02-00-01.drbf")), first_before);
  std::vector<std::string> problems;
  const std::vector<network::ListedBlock> loaded = network::LoadFoundBlockList(find, &problems);
  ASSERT_EQ(loaded.size(), 3u);
  EXPECT_EQ(IpToStr(loaded[0].record.Ip), "10.1.2.1");
  EXPECT_TRUE(loaded[0].by_ip);
  EXPECT_TRUE(problems.empty());
}

TEST(FoundBlockList, ListFileCannotNameAFileElsewhere) {
  testsupport::TempDir dir;
  const std::string find = dir.path() + "/other.find";
  network::SaveFoundBlockList(find, {ListRow(1, false)});
  {
    TSaveParamsINI ini(find, false);
    // Added by hand after a normal save, next to a good entry that must still load.
    ini.WriteString("List", "2", "../outside.drbf");
  }
  std::vector<std::string> problems;
  EXPECT_EQ(network::LoadFoundBlockList(find, &problems).size(), 1u);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("в строке 3: 2=../outside.drbf"), std::string::npos) << problems[0];
}

// The topmost capital N followed by a number above zero gives the last number used. "N0", a
// lower-case n, a bare N and the N of "NAME" are passed over, while spaces before the digits are
// allowed. In the MAC the number fills the last two bytes: 301 is 0x012D, hence 01-2D. Without
// such a line the number is 0 and the list comes back unchanged.
TEST(SerialList, NextEntryGoesOnTopOfTheFirstNumberedLine) {
  struct Case {
    std::string list;
    int family, want;
    int lines_before;  // lines kept above the new entry
    std::string line;
  };
  const std::string when = "13.12.2026 10:11:12";
  const Case cases[] = {
      {"01.12.2026 9:00:00 Петров  N 41 MAC: 00-04-A3-02-00-29 ORMIX\r\nold N 40\r\n", 2, 42, 0,
       "13.12.2026 10:11:12 Иванов  N 42 MAC: 00-04-A3-02-00-2A ORMIX"},
      {"header without numbers\r\nN0 zero\r\nN   300 spaced\r\n", 1, 301, 2,
       "13.12.2026 10:11:12 Иванов  N 301 MAC: 00-04-A3-00-01-2D ORMIX"},
      {"NAME N5\n", 3, 6, 0, "13.12.2026 10:11:12 Иванов  N 6 MAC: 00-04-A3-03-00-06 ORMIX"},
      {"nothing here\r\nn 5 lower case\r\nN\r\n", 2, 0, 0, ""},
      {"", 2, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    // The list is kept in code page 1251 while the name is passed in UTF-8, so the expected line
    // is converted before comparing.
    const std::string list = cp::Utf8ToCp1251(c.list);
    // Starts at a value no case expects, so a call that never sets the number is noticed.
    int number = -1;
    const std::string out = network::InsertNextSerial(list, c.family, when, "Иванов", number);
    EXPECT_EQ(number, c.want);
    if (c.want == 0) {
      EXPECT_EQ(out, list);
      continue;
    }
    size_t start = 0;
    // Steps past one whole line each time, to the place where the new entry must stand.
    for (int k = 0; k < c.lines_before; ++k) start = list.find('\n', start) + 1;
    EXPECT_EQ(out, list.substr(0, start) + cp::Utf8ToCp1251(c.line) + "\r\n" + list.substr(start));
  }
}

// An unknown family such as 4 is refused by the return value.
TEST(SerialList, FilesOfEachFamily) {
  network::SerialListFiles f;
  ASSERT_TRUE(network::SerialListFilesOf(2, f));
  EXPECT_EQ(f.remote, "prochivki/LBN-E/Lbn-E.txt");
  EXPECT_EQ(f.backup, "Lbn-E.bak");
  ASSERT_TRUE(network::SerialListFilesOf(3, f));
  EXPECT_EQ(f.local, "ЗДТ-2Е.TXT");
  EXPECT_FALSE(network::SerialListFilesOf(4, f));
}

// The typed attempts (1..100) and UDP time-out (50..60000 ms): a good value
// is taken; anything else is refused with its range, never replaced by a
// default (0 is not 10) or clamped (500 is not 100, 20 is not 50).
TEST(ExchangeSettings, TypedAttemptsAndTimeOut) {
  EXPECT_EQ(network::AttemptsFromText("7"), 7);
  // Spaces around the number are allowed, and both ends of the range belong to it.
  EXPECT_EQ(network::AttemptsFromText(" 100 "), 100);
  EXPECT_EQ(network::AttemptsFromText("1"), 1);
  EXPECT_EQ(network::UdpTimeOutFromText("1500"), 1500);
  EXPECT_EQ(network::UdpTimeOutFromText("50"), 50);
  EXPECT_EQ(network::UdpTimeOutFromText("60000"), 60000);
  for (const char* text : {"abc", "7x", "0", "-1", "101", "500", "7,5", ""}) {
    SCOPED_TRACE(text);
    // A fresh string for each text, so a message left by the one before cannot pass the check.
    std::string refusal;
    EXPECT_FALSE(network::AttemptsFromText(text, &refusal).has_value());
    EXPECT_TRUE(foundation::HoldsFieldRangeMessage(refusal)) << refusal;
    EXPECT_NE(refusal.find("от 1 до 100"), std::string::npos) << refusal;
  }
  // 49 and 60001 lie just outside the limits. "1500ms" shows that a good number at the start is
  // not enough.
  for (const char* text : {"abc", "1500ms", "0", "20", "49", "60001", "90000", "2,5", ""}) {
    SCOPED_TRACE(text);
    std::string refusal;
    EXPECT_FALSE(network::UdpTimeOutFromText(text, &refusal).has_value());
    EXPECT_TRUE(foundation::HoldsFieldRangeMessage(refusal)) << refusal;
    EXPECT_NE(refusal.find("от 50 до 60000"), std::string::npos) << refusal;
  }
}

}  // namespace
