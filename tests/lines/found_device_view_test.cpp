// The line search window's texts and the reading of "find.csv".

#include "lines/found_device_view.h"
#include "lines/line_test_conventions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "site/equipment_table.h"
#include "site/found_device_list.h"
#include "support/temp_dir.h"

namespace {

SRufDevice Device(uint8_t address, uint8_t kind) {
  SRufDevice d;
  d.address = address;
  d.kind = kind;
  return d;
}

void AddRow(TZVDList* table, uint8_t address, uint8_t type) { ASSERT_TRUE(table->AddDevice(type, address, 0, 0)); }

TEST(FoundDeviceView, TableMarks) {
  TZVDList table(256);
  AddRow(&table, 3, 22);
  AddRow(&table, 4, 5);
  AddRow(&table, 4, 7);  // a second row of one address does not count
  AddRow(&table, 6, 31);
  struct Case {
    uint8_t address, kind;
    bool by_table;
    const char* text;
  } cases[] = {
      {3, 29, true, "2"},                    // row type 22 stands for kind 29
      {3, 22, true, "2"},                    // equal
      {3, 30, true, "2 тип не совпадает !"},
      {4, 7, true, "2 тип не совпадает !"},  // the first row of address 4 has type 5
      {4, 5, true, "2"},
      {6, 3, true, "2"},                     // 31 and 3
      {9, 5, true, "2 новый!"},
      {9, 5, false, "2"},                    // without a table: plain
      {0, 5, true, "2"},                     // address 0: plain
  };
  for (const auto& c : cases)
    EXPECT_EQ(lines::TableMarkText(2, Device(c.address, c.kind), c.by_table, &table), c.text)
        << int(c.address) << "/" << int(c.kind);
  // Every pair of row type and kind that names one device.
  const int pairs[][2] = {{22, 29}, {21, 31}, {23, 30}, {27, 24}, {31, 3}, {29, 40}, {30, 34}, {32, 39}};
  for (const auto& p : pairs) {
    EXPECT_TRUE(lines::TableTypeMatches(static_cast<uint8_t>(p[0]), static_cast<uint8_t>(p[1])));
    EXPECT_FALSE(lines::TableTypeMatches(static_cast<uint8_t>(p[1]), static_cast<uint8_t>(p[0])));
  }
}

TEST(FoundDeviceView, CellTextsAndCaption) {
  SRufDevice d;
  d.id = 45;
  d.version = 4660;
  EXPECT_EQ(lines::VersionCellText(d), "4660   (18.52)");
  EXPECT_EQ(lines::IdCellText(d), "45");
  d.version = 200;
  EXPECT_EQ(lines::VersionCellText(d), "200");
  d.version = 256;
  EXPECT_EQ(lines::VersionCellText(d), "256   (1.0)");
  d.sub_variant2 = 7;
  EXPECT_EQ(lines::IdCellText(d), "45   (0.7)");
  EXPECT_EQ(lines::SearchCaption(2, true, 17), "Поиск: 2 устройств [из 17]");
  EXPECT_EQ(lines::SearchCaption(2, false, 17), "Поиск: 2 устройств");
  struct Case {
    const char* text;
    int32_t value;
  } numbers[] = {{"12 новый!", 12}, {"  -3", -3}, {"+4x", 4}, {"", 0}, {"Да", 0}, {"4660   (18.52)", 4660}};
  for (const auto& c : numbers) EXPECT_EQ(lines::LeadingNumber(c.text), c.value) << c.text;
}

TEST(FoundDeviceView, LowestFreeAddressIsProposed) {
  struct Case {
    std::vector<uint8_t> used;
    int proposal;
  } cases[] = {{{2, 1, 3}, 4}, {{2, 5}, 1}, {{}, 1}, {{0, 1}, 2}};
  for (const auto& c : cases) {
    TRUFSearchList list(260);
    for (uint8_t a : c.used) ASSERT_TRUE(list.Add(Device(a, 5)));
    EXPECT_EQ(lines::LowestFreeAddress(list), c.proposal);
  }
  TRUFSearchList full(260);
  for (int a = 0; a < 256; ++a) ASSERT_TRUE(full.Add(Device(static_cast<uint8_t>(a), 5)));
  EXPECT_EQ(lines::LowestFreeAddress(full), 256);
}

TEST(FoundDeviceView, FileLoadRefusesADamagedLineAndKeepsLinesUpToTheLimit) {
  testsupport::TempDir dir;
  TRUFSearchList list(260);
  std::string reason;
  // A file that exists but cannot be read is refused with the reason.
  std::filesystem::create_directory(dir.File("unreadable.csv"));
  EXPECT_FALSE(lines::LoadFoundDeviceFile(dir.File("unreadable.csv"), &list, &reason));
  EXPECT_FALSE(reason.empty());

  // A line that is no device line refuses the file naming it; the list
  // shown stays.
  ASSERT_TRUE(list.Add(Device(9, 5)));
  for (const char* damaged : {"garbage line", "1;2;3;4;5;6;7", "46;7x;5;200;1;- --", "46;7;5;200;1;300-0001"}) {
    {
      std::ofstream out(dir.File("find.csv"), std::ios::binary);
      out << "45;3;5;4660;0;- --;0;0\r\n" << damaged << "\r\n";
    }
    EXPECT_FALSE(lines::LoadFoundDeviceFile(dir.File("find.csv"), &list, &reason)) << damaged;
    EXPECT_EQ(reason, "Файл " + dir.File("find.csv") + " не загружен: неверное значение в строке 2: " + damaged);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list[0].address, 9);
  }
  {
    std::ofstream out(dir.File("find.csv"), std::ios::binary);
    out << "45;3;5;4660;0;- --;0;0\r\n"
        << "46;7;5;200;1;- --\r\n";     // six fields
    for (int i = 0; i < 300; ++i) out << "50;" << (i % 250) + 1 << ";5;1;0;- --;0;0\r\n";
  }
  ASSERT_TRUE(lines::LoadFoundDeviceFile(dir.File("find.csv"), &list, &reason));
  ASSERT_EQ(list.count(), 260);
  EXPECT_EQ(list[0].id, 45);
  EXPECT_EQ(static_cast<int>(list[0].version), 4660);
  EXPECT_EQ(list[1].address, 7);
  EXPECT_EQ(list[1].search_mode, 1);
  EXPECT_EQ(list[2].id, 50);
}

// A site whose folder does not exist yet, or that was never searched, has
// no list: reading it gives an empty list, and saving makes the folder.
TEST(FoundDeviceView, MissingListIsEmptyAndItsFolderIsMadeOnSave) {
  testsupport::TempDir dir;
  TRUFSearchList list(260);
  ASSERT_TRUE(list.Add(Device(9, 5)));
  std::filesystem::create_directory(dir.File("site"));  // a folder without a list
  for (const std::string& folder : {dir.File("site"), dir.File("new/site")}) {
    const std::string path = folder + "/find.csv";
    std::string reason;
    EXPECT_TRUE(lines::LoadFoundDeviceFile(path, &list, &reason)) << path << ": " << reason;
    EXPECT_EQ(list.count(), 0);
  }
  const std::string path = dir.File("new/site") + "/find.csv";
  const std::string line = Device(20, 41).FormatLine() + "\r\n";
  int error = 0;
  ASSERT_TRUE(lines::SaveFoundDeviceFile(path, line, &error)) << std::strerror(error);
  std::string reason;
  ASSERT_TRUE(lines::LoadFoundDeviceFile(path, &list, &reason));
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list[0].address, 20);
  // A folder that cannot be made (a file stands in its place) is an error
  // with its reason, not a silent success.
  { std::ofstream(dir.File("file")) << "x"; }
  EXPECT_FALSE(lines::SaveFoundDeviceFile(dir.File("file") + "/site/find.csv", line, &error));
  EXPECT_NE(error, 0);
}

}  // namespace
