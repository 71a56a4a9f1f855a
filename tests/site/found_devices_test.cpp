// Found-device lists: the "find.csv" line form, the additional-parameter
// file "object.id" and the identity file "id.dat" against hand-made golden
// files, and a table made from found devices.

#include "site/found_device_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/saved_file_check.h"
#include "outside_tools.h"
#include "platform/codepage.h"
#include "site/controller_identity.h"
#include "site/equipment_table.h"
#include "support/source_files.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;

std::string FoundDevicesFixture(const std::string& name) { return testsupport::SourceFile("tests/site/data/" + name); }

// The serial number is given as text and goes through ParseSerialNumber, whose result is not
// checked. An empty text stands for a serial that was not read.
SRufDevice Device(uint8_t id, uint8_t address, uint8_t kind, uint16_t version, uint8_t mode, const char* serial,
                  uint8_t sub1 = 0, uint8_t sub2 = 0) {
  SRufDevice d;
  d.id = id;
  d.address = address;
  d.kind = kind;
  d.version = version;
  d.search_mode = mode;
  ParseSerialNumber(d.serial, serial);
  d.sub_variant1 = sub1;
  d.sub_variant2 = sub2;
  return d;
}

// Compares every byte of the record, including the computed check byte of the serial. This works
// because the record is packed and has no padding with undefined contents.
bool Same(const SRufDevice& a, const SRufDevice& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(FoundDeviceFile, GoldenRoundTrip) {
  TRUFSearchList list(260);
  list.Add(Device(8, 1, 8, 300, 1, "12-0345"));
  list.Add(Device(26, 2, 26, 412, 0, ""));  // serial not read: "- --"
  list.Add(Device(3, 17, 3, 1, 0, "01-0002", 5, 6));
  TempDir dir;
  ASSERT_TRUE(site::SaveFoundDevices(dir.File("find.csv"), list));
  // The comparison is by bytes, so a change in separators, line ends or the form of an unread
  // serial fails here even if the reader would still accept it.
  EXPECT_EQ(ReadFileBytes(dir.File("find.csv")), ReadFileBytes(FoundDevicesFixture("find.csv")));
  const std::string hex = sitetest::XxdHex(dir.File("find.csv"));
  // 48 hex digits are 24 bytes: the first device's whole line, with both sub-variants written as
  // 0, and the CR that follows.
  EXPECT_EQ(hex.substr(0, 48), "383b313b383b3330303b313b31322d303334353b303b300d");
  EXPECT_TRUE(sitetest::HexLinesEndCrLf(hex));

  TRUFSearchList back(260);
  ASSERT_TRUE(site::LoadFoundDevices(FoundDevicesFixture("find.csv"), &back));
  ASSERT_EQ(back.count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Same(back[i], list[i])) << i;
  EXPECT_EQ(back[0].serial[3], 154);  // the check byte is computed, not read
  SRufDevice found;
  EXPECT_TRUE(back.FindByAddress(17, &found));
  EXPECT_EQ(found.sub_variant2, 6);
  EXPECT_FALSE(back.FindByAddress(99, &found));
  EXPECT_FALSE(site::LoadFoundDevices(dir.File("missing.csv"), &back));
  // The list held three devices before this call; a file that cannot be opened empties it as well
  // as returning false.
  EXPECT_EQ(back.count(), 0);
}

// The two sub-variants come together or not at all, which is why six and eight fields read but
// seven do not.
TEST(FoundDeviceFile, LineFieldCountsAndLimit) {
  struct Case {
    const char* line;
    bool ok;
  };
  const Case cases[] = {
      {"1;2;3;4;1;05-0006", true},            // six fields
      {"1;2;3;4;1;05-0006;7;8", true},        // eight fields
      {"1;2;3;4;1;05-0006;7", false},         // seven
      {"1;2;3;4;1;05-0006;7;8;9", false},     // nine
      {"1;2;3;4;1", false},                   // five
      {"1;2;3;70000;1;05-0006", false},       // version above 16 bits
      {"1;2;x;4;1;05-0006", false},           // not a number
      {"1;2;3;4", false},                     // too short
      {"1;2;3;4;1;05-0006\r\n", true},        // the line end is cut
  };
  for (const Case& c : cases) {
    SRufDevice d;
    EXPECT_EQ(d.ParseLine(c.line), c.ok) << c.line;
  }
  SRufDevice six;
  ASSERT_TRUE(six.ParseLine("9;2;3;4;1;05-0006"));
  // The two fields that the short form lacks read as 0.
  EXPECT_EQ(six.sub_variant1, 0);
  EXPECT_EQ(static_cast<int>(six.version), 4);  // a packed field: read by value

  std::string file;
  for (int i = 0; i < 5; ++i) file += "1;" + std::to_string(i) + ";3;4;1;- --;0;0\r\n";
  TRUFSearchList small(3);
  {
    // A line that does not read refuses the file, naming it; the list stays.
    const std::string damaged = file + "1;2;3;4;1;- --;0\r\n";
    foundation::SavedFileCheck check("find.csv", damaged);
    EXPECT_FALSE(site::ParseFoundDevices(damaged, &small, check));
    EXPECT_EQ(check.error(), "Файл find.csv не загружен: неверное значение в строке 6: 1;2;3;4;1;- --;0");
    EXPECT_EQ(small.count(), 0);
  }
  foundation::SavedFileCheck check("find.csv", file);
  ASSERT_TRUE(site::ParseFoundDevices(file, &small, check));
  EXPECT_EQ(small.count(), 3);  // the limit holds
  // The lines carry addresses 0 to 4; the first three are kept and the rest dropped without an
  // error.
  EXPECT_EQ(small[2].address, 2);
}

// A device that both searches found is listed once per pass; each pass's
// record is found by its address and pass.
TEST(FoundDeviceList, RecordByAddressAndPass) {
  TRUFSearchList list(8);
  ASSERT_TRUE(list.Add(Device(45, 3, 23, 0x0304, 1, "")));
  ASSERT_TRUE(list.Add(Device(55, 7, 25, 0x0102, 0, "")));
  // Same address as the first record but from the other pass, with another version, so a search by
  // address alone could return the wrong one.
  ASSERT_TRUE(list.Add(Device(45, 3, 23, 0x0305, 0, "")));
  EXPECT_EQ(site::FindFoundDevice(list, 3, 1), 0);
  // The result is an index into the list, or -1 when the address was not found in that pass, even
  // if the other pass has it.
  EXPECT_EQ(site::FindFoundDevice(list, 3, 0), 2);
  EXPECT_EQ(site::FindFoundDevice(list, 7, 0), 1);
  EXPECT_EQ(site::FindFoundDevice(list, 7, 1), -1);
  EXPECT_EQ(site::FindFoundDevice(list, 9, 0), -1);
}

TEST(FoundDeviceTable, KindsBecomeRowTypes) {
  TRUFSearchList list(10);
  list.Add(Device(8, 1, 8, 0, 0, ""));    // ФНВ
  list.Add(Device(26, 2, 26, 0, 0, ""));  // ФНВ-Т: no row
  list.Add(Device(3, 3, 3, 0, 0, ""));    // ЛБН
  list.Add(Device(2, 4, 2, 0, 0, ""));    // ЕГЗ2
  list.Add(Device(9, 5, 40, 0, 0, ""));
  list.Add(Device(9, 6, 45, 0, 0, ""));
  TZVDList table(300);
  ASSERT_TRUE(list.MakeTable(&table));
  ASSERT_EQ(table.count(), 5);
  // Six devices make five rows, since kind 26 is skipped. Kinds 8, 3 and 2 keep their number as
  // the type, 40 becomes 29, and 45 becomes 0.
  const int types[] = {8, 3, 2, 29, 0};
  for (int i = 0; i < 5; ++i) {
    SZvdRow row;
    ASSERT_TRUE(table.GetRow(i, &row)) << i;
    EXPECT_EQ(row.TYPE, types[i]) << i;
    EXPECT_EQ(row.STATE, 0x10);
    // Only type 2 starts with links set, 64 (0x40) in both bytes; the other rows start with none.
    EXPECT_EQ(row.LEFT, types[i] == 2 ? 64 : 0);
    EXPECT_EQ(row.RIGHT, types[i] == 2 ? 64 : 0);
  }
  SZvdRow row;
  table.GetRow(1, &row);
  // Rows are numbered without gaps: the skipped device at address 2 leaves no hole, so row 1 is
  // the device at address 3.
  EXPECT_EQ(row.ADDR, 3);
  TRUFSearchList controllers(2);
  controllers.Add(Device(26, 2, 26, 0, 0, ""));
  // A list that yields no row at all is a failure, as is a null table.
  EXPECT_FALSE(controllers.MakeTable(&table));
  EXPECT_FALSE(list.MakeTable(nullptr));
}

TEST(DeviceInfoFile, GoldenRoundTripAndSkippedLines) {
  TDatchikInfoList list(1);  // grows
  SDatchikInfo a;
  a.row = 0;
  a.status = 1;
  const uint8_t flags[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  std::memcpy(a.flags, flags, 8);
  a.value = 65535;
  // Only row and value are set; the golden file's second line therefore also pins what a fresh
  // record holds for status and flags.
  SDatchikInfo b;
  b.row = 12;
  b.value = 7;
  ASSERT_TRUE(list.Add(a));
  ASSERT_TRUE(list.Add(b));
  TempDir dir;
  ASSERT_TRUE(list.SaveToFile(dir.File("object.id")));
  EXPECT_EQ(ReadFileBytes(dir.File("object.id")), ReadFileBytes(FoundDevicesFixture("object.id")));
  EXPECT_TRUE(sitetest::HexLinesEndCrLf(sitetest::XxdHex(dir.File("object.id"))));

  TDatchikInfoList back(300);
  // Lines that do not fit are passed over and the load still succeeds, unlike "find.csv", where
  // one such line refuses the whole file. A '#' also ends the data within a line, so "9#c" reads
  // as 9.
  ASSERT_TRUE(back.LoadFromBytes(ReadFileBytes(FoundDevicesFixture("object.id")) +
                                 "# comment\r\n"
                                 "1;2;00.00.00.00.00.00.00;5\r\n"      // a flag byte missing
                                 "1;2;00.00.00.00.00.00.00.0;5\r\n"    // 28 characters
                                 "3;4;0A.0B.0C.0D.0E.0F.10.11;9#c\r\n"));
  // Two records from the golden file and the last of the added lines.
  ASSERT_EQ(back.count(), 3);
  EXPECT_EQ(back.at(0).value, 65535);
  EXPECT_EQ(back.at(0).flags[7], 0xEF);
  // The flag bytes are hexadecimal without a prefix, so "0A" is 10.
  EXPECT_EQ(back.at(2).flags[0], 0x0A);
  EXPECT_EQ(back.at(2).value, 9);
}

TEST(IdentityFile, ReadsRecordsAndTheListLimit) {
  TRUF47IDList list(1024);
  ASSERT_TRUE(list.LoadFromFile(FoundDevicesFixture("id.dat")));
  ASSERT_EQ(list.count(), 2);  // the comment and the short line are skipped
  EXPECT_EQ(list.at(0).numbers[3], 4);
  // The record keeps its texts in CP1251, the encoding of the file, so they are converted before
  // being compared with the UTF-8 literals.
  EXPECT_EQ(cp::Cp1251ToUtf8(list.at(0).Text1()), "ЕГЗ 2");
  EXPECT_EQ(cp::Cp1251ToUtf8(list.at(0).Text2()), "Блок контроля вход");
  EXPECT_EQ(list.at(1).numbers[0], 5);
  EXPECT_EQ(cp::Cp1251ToUtf8(list.at(1).Text2()), "адрес");
  // Decodes the fixture by a second route, so an error in the program's own conversion cannot hide
  // a wrongly encoded file.
  EXPECT_EQ(sitetest::IconvToUtf8(FoundDevicesFixture("id.dat"), "CP1251").find("ЕГЗ 2") != std::string::npos, true);

  TRUF47IDList small(1);
  ASSERT_TRUE(small.LoadFromFile(FoundDevicesFixture("id.dat")));
  // Reaching the limit is no failure: the load returns true and the second record is dropped.
  EXPECT_EQ(small.count(), 1);
  // A text that fills its field has no terminating 0.
  TRUF47IDList full(2);
  // The numbers take 8 characters, the first text 150 and the comma 1, which leaves 499 - 159 =
  // 340 for the second text. That is still more than its field of 300, so both fields are filled
  // to the last byte and Text1 and Text2 must stop at the field's size instead of looking for a 0.
  ASSERT_TRUE(full.LoadFromBytes("1,2,3,4," + std::string(150, 'a') + "," + std::string(350, 'b') + "\r\n"));
  ASSERT_EQ(full.count(), 1);
  EXPECT_EQ(full.at(0).Text1(), std::string(100, 'a'));
  EXPECT_EQ(full.at(0).Text2(), std::string(300, 'b'));  // the line's first 499 characters hold 340
  EXPECT_FALSE(full.LoadFromFile("/nonexistent/id.dat"));
}

}  // namespace
