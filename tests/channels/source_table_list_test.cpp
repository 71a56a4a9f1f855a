// The collector source table: its head lines (collector name, threshold,
// heading) in both code pages, the row split, the row checks and the column
// readers.

#include "channels/source_table_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "support/temp_dir.h"
#include "platform/safe_file.h"

namespace {

// One table line: the 14 columns joined by tabs (UTF-8).
std::string SourceLine(std::vector<std::string> cells) {
  // Missing cells become empty ones, so a test lists the columns up to the last one it needs and
  // the line still has its 13 tabs.
  cells.resize(14);
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) line += (i ? "\t" : "") + cells[i];
  return line;
}

// A device row: number, address, type code, column 7, marks and channel code.
std::string DeviceLine(int number, int address, const std::string& type, const std::string& c7 = "",
                       const std::string& c8 = "", const std::string& c9 = "", const std::string& c10 = "") {
  // The position decides the meaning. Counted from 1, the number is column 2, the name column 4,
  // the address column 5 and the type column 6; columns 1 and 3 stay empty.
  return SourceLine({"", std::to_string(number), "", "Устройство " + std::to_string(number), std::to_string(address),
                     type, c7, c8, c9, c10});
}

// The default head has an unrelated first line, then the collector, the threshold and the heading.
// The rows start after the heading, so a different head changes what the loader sees before them.
std::string SourceFile(const std::vector<std::string>& rows, const std::string& head =
                                                                  "Объект\r\nКОЛЛЕКТОР: Корпус 2\r\nПОРОГ = 40\r\n"
                                                                  "Борт\tНомер\tТип\r\n") {
  std::string text = head;
  for (const std::string& r : rows) text += r + "\r\n";
  return text;
}

TEST(SourceTableLoad, HeadLinesInBothCodePages) {
  const std::string text = SourceFile({DeviceLine(1, 5, "ЛБН-С")});
  // The same text is encoded both ways, and the flag passed to the loader must match the encoding.
  // All results are compared in UTF-8, so they may not depend on the code page.
  for (bool oem : {false, true}) {
    TVirovList list;
    const std::string bytes = oem ? cp::Utf8ToCp866(text) : cp::Utf8ToCp1251(text);
    EXPECT_TRUE(list.LoadFromBytes(bytes, oem)) << list.errorText;
    // The collector name comes back in capitals: the file has "Корпус 2".
    EXPECT_EQ(list.collectorName, "КОРПУС 2");
    EXPECT_EQ(list.threshold, 40);
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(RowDeviceKind(list.rows[0]), 29);
    EXPECT_EQ(RowName(list.rows[0]), "Устройство 1");
    // Lines are counted from the first one after the heading, so the four head lines do not add to
    // the number.
    EXPECT_EQ(list.lineNumber, 1);
  }
}

TEST(SourceTableLoad, HeadErrors) {
  struct HeadCase {
    const char* head;
    bool ok;
    const char* error;
  };
  // A threshold of 0 is treated like a missing one, and a name of dashes like no name. The fifth
  // head lacks the colon and the equals sign, yet the complaint is about the heading, so its name
  // and threshold were accepted.
  const std::vector<HeadCase> cases = {
      {"КОЛЛЕКТОР: К1\r\nПОРОГ\r\nТип\r\n", false, "Значение порога ЗВД не найдено"},
      {"КОЛЛЕКТОР: К1\r\nПОРОГ = 0\r\nТип\r\n", false, "Значение порога ЗВД не найдено"},
      {"КОЛЛЕКТОР: ---\r\nПОРОГ = 5\r\nТип\r\n", false, "Название коллектора не найдено"},
      {"Объект\r\n", false, "Название коллектора не найдено"},
      {"КОЛЛЕКТОР К1\r\nПОРОГ -7\r\n", false, "Заголовок таблицы не найден"},
      {"\r\nНомер\tТип\r\n", true, ""},  // the heading first: a table without a head
  };
  for (const HeadCase& c : cases) {
    TVirovList list;
    EXPECT_EQ(list.LoadFromBytes(cp::Utf8ToCp1251(c.head), false), c.ok) << c.head;
    EXPECT_EQ(list.errorText, c.error) << c.head;
  }
  // With the heading on the very first line the load passes with an empty name and threshold 0,
  // although a written "ПОРОГ = 0" is refused above.
  TVirovList list;
  EXPECT_TRUE(list.LoadFromBytes(cp::Utf8ToCp1251("Номер\tТип\r\n"), false));
  EXPECT_EQ(list.collectorName, "");
  EXPECT_EQ(list.threshold, 0);
  EXPECT_FALSE(list.LoadFromFile("/nonexistent/object.txt", false));
  EXPECT_EQ(list.errorText, "Ошибка открытия файла: /nonexistent/object.txt");
}

TEST(SourceTableLoad, ShortLinesAreSkippedButCounted) {
  TVirovList list;
  // The limit lies between 11 and 12 characters. The second line has no tabs at all and still
  // becomes a row, so two rows are kept out of three lines.
  const std::string text = SourceFile({"12345678901", "123456789012", DeviceLine(1, 5, "ЛБН-С")});
  EXPECT_TRUE(list.LoadFromBytes(cp::Utf8ToCp1251(text), false));
  EXPECT_EQ(list.count, 2);  // the 11-character line is not a row
  EXPECT_EQ(list.lineNumber, 3);
}

TEST(SourceTableRows, DuplicateAddressesAndControllerRows) {
  TVirovList list;
  const std::string text = SourceFile({
      DeviceLine(1, 12, "У"),
      DeviceLine(2, 12, "У"),               // line 2: the duplicate, kept
      DeviceLine(3, 30, "ФНВ", "3"),        // a controller with 3 rows of its own
      DeviceLine(4, 12, "ЛБН-С"),           // its rows are not checked
      SourceLine({"", "", "", "Датчик", "", "Д"}),  // kind 255: not counted
      DeviceLine(5, 12, "ЛБН-С"),
      DeviceLine(6, 40, "ЛБН-С"),
      DeviceLine(7, 41, "ЛБН-С"),           // the first row checked again
      DeviceLine(8, 40, "ЛБН-С"),           // not compared with the controller's rows
  });
  // A duplicate makes the load fail but does not stop it: all nine rows are kept, the duplicate
  // and the sensor row among them. The message names the second line after the heading.
  EXPECT_FALSE(list.LoadFromBytes(cp::Utf8ToCp1251(text), false));
  EXPECT_EQ(list.errorText, "Неверный адрес устройства: 12 в строке 2");
  EXPECT_EQ(list.count, 9);
  // The controller's rows were not compared with the earlier rows, and the
  // later rows not with them: a second load without the first duplicate passes.
  TVirovList clean;
  const std::string text2 = SourceFile({
      DeviceLine(1, 12, "У"), DeviceLine(3, 30, "ФНВ", "3"), DeviceLine(4, 12, "ЛБН-С"),
      DeviceLine(5, 12, "ЛБН-С"), DeviceLine(6, 40, "ЛБН-С"), DeviceLine(7, 40, "ЛБН-С"), DeviceLine(8, 41, "Е1", "", "9", "9")});
  EXPECT_TRUE(clean.LoadFromBytes(cp::Utf8ToCp1251(text2), false)) << clean.errorText;
  // The controller row set the count to 3, and its three device rows used it up. Address 40 in row
  // 7 therefore passes, although row 6, the last of the three, has it too.
  EXPECT_EQ(clean.skipCount, 0);
}

TEST(SourceTableRows, EgzThresholdsAreReportedWithoutFailing) {
  TVirovList list;
  const std::string text = SourceFile({DeviceLine(7, 5, "О", "", "5", "9"), DeviceLine(8, 6, "О", "", "3", "2")});
  // The result is true while the error text is filled, so a caller that looks at the result alone
  // misses the message. The 7 comes from the number column, the 1 from the position of the row.
  EXPECT_TRUE(list.LoadFromBytes(cp::Utf8ToCp1251(text), false));
  EXPECT_EQ(list.errorText, "Неверные пороги ЕГЗ №7 в строке 1");  // the first error only
}

TEST(SourceTableRows, KindsOfTypeCodes) {
  struct KindCase {
    const char* type;
    const char* c10;
    int device;
    int sensor;
  };
  // 255 means "not of this sort". Column 10 can turn a device into a sensor: "УО-1" is device 16
  // when it is empty or "V", but sensor 8 with "2". "Л4" with "2" is neither. Small letters are
  // read like capitals.
  const std::vector<KindCase> cases = {
      {"нет", "", 0, 255},     {"e1", "", 1, 255},      {"Е1", "", 1, 255},     {"к", "", 3, 255},
      {"K", "3", 255, 3},      {"ЛМ", "", 3, 255},      {"ТУО-Н", "", 4, 255},  {"увл", "", 6, 255},
      {"ФНВ", "", 8, 255},     {"У", "", 9, 255},       {"ЕГЗ5", "", 24, 255},  {"Л4", "", 20, 255},
      {"Л4", "2", 255, 255},   {"УО1", "", 16, 255},    {"УО-1", "V", 16, 255}, {"УО-1", "2", 255, 8},
      {"АОЗ-Р", "", 22, 255},  {"ТУО-Р", "", 32, 255},  {"ФНВ-МЕ", "", 33, 255}, {"КУВ", "", 255, 2},
      {"Т", "", 255, 4},       {"Д", "", 255, 5},       {"ИРО", "", 255, 6},    {"УП", "", 255, 7},
      {"З", "", 255, 9},       {"ИП", "", 255, 10},     {"XYZ", "", 255, 255},
  };
  for (const KindCase& c : cases) {
    TVirovRow row;
    ASSERT_TRUE(ParseRow(row, cp::Utf8ToCp1251(SourceLine({"", "", "", "N", "", c.type, "", "", "", c.c10}))));
    EXPECT_EQ(RowDeviceKind(row), c.device) << c.type << " " << c.c10;
    EXPECT_EQ(RowSensorKind(row), c.sensor) << c.type << " " << c.c10;
  }
}

TEST(SourceTableRows, ColumnReaders) {
  TVirovRow row;
  // One row with awkward cells: spaces around values, a letter right after a number, two numbers
  // in column 7, both marks in one cell, and a tab inside the last cell.
  const std::string line = SourceLine({"b", "-12", "  12г ", "Имя", "7", "Е4", "3 17", "уе", "9", " in ",
                                       " 1,2,,4 ", "", "", "остаток\tещё"});
  // The line end is added here to show that it does not become part of the last column.
  ASSERT_TRUE(ParseRow(row, cp::Utf8ToCp1251(line + "\r\n")));
  EXPECT_EQ(RowNumber(row), -12);
  EXPECT_EQ(RowColumn3Number(row), 12);
  EXPECT_EQ(RowHasG(row), 1);
  EXPECT_EQ(RowDeviceAddress(row), 7);
  EXPECT_EQ(RowColumn7Number(row), 3);
  EXPECT_EQ(RowColumn7SecondNumber(row), 17);
  EXPECT_EQ(RowHasMarkU(row), 1);
  EXPECT_EQ(RowHasMarkE(row), 1);
  EXPECT_EQ(RowChannelCode(row), 4);
  EXPECT_EQ(RowEgz4Mode(row), 40);
  uint16_t a[4];
  // The empty part between the commas becomes 0 and keeps its place, so the 4 stays the fourth
  // number.
  EXPECT_TRUE(RowAddress(row, &a[0], &a[1], &a[2], &a[3]));
  EXPECT_EQ(std::vector<uint16_t>(a, a + 4), (std::vector<uint16_t>{1, 2, 0, 4}));
  // The tab ends column 14, and the text behind it is dropped.
  EXPECT_EQ(cp::Cp1251ToUtf8(row.Column(14)), "остаток");
  EXPECT_EQ(RowColour(row), 0xA7C4FEu);

  struct SecondCase {
    const char* c7;
    int second;
  };
  // A space, a comma or a semicolon may separate the second number, and reading stops at the next
  // separator: "5 8,9" gives 8. With a single number the second is 0.
  for (const SecondCase& c : std::vector<SecondCase>{{"5", 0}, {"5,6", 6}, {"5;7", 7}, {"5 8,9", 8}}) {
    ASSERT_TRUE(ParseRow(row, SourceLine({"", "", "", "Name", "", "", c.c7})));
    EXPECT_EQ(RowColumn7SecondNumber(row), c.second) << c.c7;
  }
  struct CodeCase {
    const char* c10;
    int code;
  };
  // The words and signs stand for fixed codes, a digit stands for itself, and an empty cell gives
  // 0, the same as "V".
  for (const CodeCase& c : std::vector<CodeCase>{{"V", 0}, {"^", 2}, {"OUT", 5}, {"in", 4}, {"6", 6}, {"", 0}}) {
    ASSERT_TRUE(ParseRow(row, SourceLine({"", "", "", "Name", "", "", "", "", "", c.c10})));
    EXPECT_EQ(RowChannelCode(row), c.code) << c.c10;
  }
  // Too short a line leaves the row untouched; cells are cut to their width.
  TVirovRow kept;
  ASSERT_TRUE(ParseRow(kept, SourceLine({"", "", "", std::string(200, 'n'), "", "ТООООООЛЛЛЛЛ"})));
  EXPECT_EQ(RowName(kept).size(), 149u);
  // The type was passed in UTF-8, two bytes for a letter. The cut counts bytes, so 9 of its 24
  // remain.
  EXPECT_EQ(std::string(kept.Column(6)).size(), 9u);
  EXPECT_FALSE(ParseRow(kept, "1\t2\t3\r\n"));
  EXPECT_EQ(RowName(kept).size(), 149u);
}

TEST(SourceTableLoad, FromFileAndReloadClears) {
  testsupport::TempDir dir;
  const std::string path = dir.path() + "/object.txt";
  ASSERT_TRUE(sys::WriteFileAtomically(path, cp::Utf8ToCp1251(SourceFile({DeviceLine(1, 5, "ФНВ", "9")}))));
  TVirovList list;
  // A value left from before, to show that loading clears the counters.
  list.counters[3] = 7;
  EXPECT_TRUE(list.LoadFromFile(path, false));
  EXPECT_EQ(list.count, 1);
  // The controller announces 9 rows and none follow, so the whole count is left over when the file
  // ends.
  EXPECT_EQ(list.skipCount, 9);
  EXPECT_EQ(list.counters[3], 0);
  // The next load starts afresh: the controller's rows do not carry over.
  ASSERT_TRUE(sys::WriteFileAtomically(path, cp::Utf8ToCp1251(SourceFile({DeviceLine(1, 5, "У"), DeviceLine(2, 5, "У")}))));
  // With the 9 still in force, both rows would pass as the controller's own and their common
  // address 5 would go unnoticed.
  EXPECT_FALSE(list.LoadFromFile(path, false));
  EXPECT_EQ(list.count, 2);
}

}  // namespace
