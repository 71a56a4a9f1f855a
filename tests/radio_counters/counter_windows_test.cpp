// The data of the counters window's tool windows without the windows: the
// counter table's columns and sort, the parameter monitor's rows and
// autosave file, the link test's levels and results lines, the full report
// and the state reader's records and XML document.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "radio/counters/counter_read.h"
#include "radio/counters/counter_reports.h"
#include "radio/counters/counter_table.h"
#include "radio/counters/link_test.h"
#include "radio/counters/meter_tile.h"
#include "radio/counters/par_monitor.h"
#include "radio/levels.h"
#include "support/temp_dir.h"
#include "support/write_fault.h"

namespace {

using radio_counters::CounterTableRow;

// Builds a packet for the monitor from a header and a sparse list of (byte index, value) pairs.
// The indexes count from the start of the packet, not of the payload, and are not checked, so a
// pair could also overwrite the header.
BUFFER_PACKET MonitorPacket(uint8_t type, uint16_t number, uint8_t year, std::initializer_list<std::pair<int, uint8_t>> bytes,
                            uint8_t level = 80) {
  BUFFER_PACKET p;
  p.Packet[0] = 40;
  p.Packet[1] = type;
  p.Packet[2] = static_cast<uint8_t>(number & 0xFF);
  p.Packet[3] = static_cast<uint8_t>(number >> 8);
  p.Packet[4] = year;
  for (const auto& [at, value] : bytes) p.Packet[at] = value;
  p.Info.Level = level;
  return p;
}

// ---- counter table ----

TEST(CounterTable, DefaultMasksShowNumberIdentifierVersionAndType) {
  // Mask 15 has its four lowest bits set, one for each of the four titles.
  EXPECT_EQ(radio_counters::CounterTableTitles(15, 0),
            (std::vector<std::string>{"№", "Идентификатор", "Версия ПО", "Тип"}));
  // The vector is indexed from 0 while parameters count from 1, so entry 13 is parameter 14.
  std::vector<bool> ticked(49, false);
  ticked[13] = true;  // parameter 14
  ticked[42] = true;  // parameter 43, in the second mask
  uint32_t a0 = 0, a1 = 0;
  radio_counters::CounterTableMasks(ticked, a0, a1);
  EXPECT_EQ(radio_counters::CounterTableParams(a0, a1), (std::vector<int>{14, 43}));
  // Bit 0 is set although nothing ticked it, and CounterTableParams does not list it among the
  // parameters.
  EXPECT_EQ(a0 & 1u, 1u);
}

// The title decides how a cell turns into a number. Temperatures are scaled by 10000 and accept a
// decimal comma, so "1,5" gives 15000. Identifiers become year * 65536 + number, and text columns
// use the code of the first character.
TEST(CounterTable, SortKeysOfCells) {
  struct Case {
    const char* title;
    const char* cell;
    int32_t hours;
    double key;
  } cases[] = {
      {"Темпер. 1", "", 0, radio_counters::kCounterTableEmptyKey},
      {"Темпер. 1", "-5", 0, -50000},
      {"Темпер. 1", "12", 0, 120000},
      {"Темпер. 1", "1,5", 0, 15000},
      {"Ур.сигнала", "-беск.", 0, -1000000},
      {"Идентификатор", "№ 21-123", 0, 123 + 21 * 65536},
      {"Наработка", "1 год 0 дн 1 ч", 8761, 8761},
      {"Наработка", "", 8761, radio_counters::kCounterTableEmptyKey},
      {"Тип", "A", 0, 'A'},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(radio_counters::CounterTableSortKey(c.title, c.cell, c.hours), c.key) << c.cell;
  // Cyrillic initials (bytes above 127) sort below Latin ones.
  EXPECT_LT(radio_counters::CounterTableSortKey("Тип", "ТДВ-К", 0), radio_counters::CounterTableSortKey("Тип", "O-VK", 0));
}

// Reads the first cell of the rows in their present order, so that a whole sort result can be
// compared at once.
std::vector<std::string> Column(const std::vector<CounterTableRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.cells[0]);
  return out;
}

TEST(CounterTable, SortAscendingThenDescendingWithEmptyCellsSmallest) {
  std::vector<CounterTableRow> rows;
  for (const char* t : {"12", "", "-5", "3"}) rows.push_back(CounterTableRow{nullptr, {t}, {0}});
  // The column number counts from 1, so column 1 sorts by cells[0].
  radio_counters::SortCounterTableRows(rows, 1, "Темпер. 1", true);
  EXPECT_EQ(Column(rows), (std::vector<std::string>{"", "-5", "3", "12"}));
  // Descending order is the full reverse, so the empty cell moves to the end instead of staying
  // first.
  radio_counters::SortCounterTableRows(rows, 1, "Темпер. 1", false);
  EXPECT_EQ(Column(rows), (std::vector<std::string>{"12", "3", "-5", ""}));
}

// The two rows with "1" differ only in their second cell. The sort has to be stable, or a table
// sorted again could shuffle rows that look equal.
TEST(CounterTable, EqualKeysKeepTheirOrder) {
  std::vector<CounterTableRow> rows;
  for (const char* t : {"1", "1", "0"}) rows.push_back(CounterTableRow{nullptr, {t, std::string("r") + t}, {0, 0}});
  rows[1].cells[1] = "second";
  radio_counters::SortCounterTableRows(rows, 1, "x", true);
  EXPECT_EQ(rows[1].cells[1], "r1");
  EXPECT_EQ(rows[2].cells[1], "second");
}

// Cyrillic initials take their code-page-1251 codes: "Ё" (0xA8) first, then
// "А".."я" in alphabet order, all below the Latin letters.
TEST(CounterTable, CyrillicInitialsSortInAlphabetOrder) {
  struct Case {
    const char* cell;
    int key;
  };
  // The keys are code-page-1251 bytes read as signed: "А" is 0xC0, 192 - 256 = -64, and "я" is
  // 0xFF, or -1. Small "ё" is 0xB8, or -72, so it also comes before "А".
  const Case cases[] = {{"Ёлка", -88}, {"Адрес", -64}, {"Борисов", -63}, {"Яша", -33},
                        {"ёж", -72},   {"аб", -32},    {"я", -1},       {"Z", 'Z'}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(radio_counters::CounterTableSortKey("Адрес", c.cell, 0), c.key) << c.cell;
  std::vector<CounterTableRow> rows;
  for (const char* t : {"Вокзал", "Zeta", "Аптека", "Школа", "Ёлка", "Баня"})
    rows.push_back(CounterTableRow{nullptr, {t}, {0}});
  radio_counters::SortCounterTableRows(rows, 1, "Адрес", true);
  EXPECT_EQ(Column(rows), (std::vector<std::string>{"Ёлка", "Аптека", "Баня", "Вокзал", "Школа", "Zeta"}));
}

// ---- parameter monitor ----

TEST(ParMonitor, GasMeterPacketsAppendAutosaveLinesWithoutTitles) {
  testsupport::TempDir dir;
  // Starts as kind 2 for block 10-123. The identifier gives the file name and also decides which
  // packets become rows.
  radio_counters::ParMonitorRows monitor(2, 123 + (10u << 16));
  EXPECT_EQ(monitor.FileName(), "Monitor 10-123.csv");
  const std::string path = dir.File(monitor.FileName());
  const BUFFER_PACKET g = MonitorPacket('G', 123, 10, {{16, 36}, {18, 2}, {19, 5}, {22, 7}});
  ASSERT_TRUE(monitor.AddPacket(g, 45000.5));
  EXPECT_EQ(monitor.kind(), 1);  // the gas meter packet sets its kind
  EXPECT_EQ(monitor.Titles()[6], "Нар.,ч");
  ASSERT_TRUE(radio_counters::AppendParMonitorRow(path, monitor.rows().back()));
  ASSERT_TRUE(monitor.AddPacket(g, 45000.75));
  ASSERT_TRUE(radio_counters::AppendParMonitorRow(path, monitor.rows().back()));
  // Another block's packet is no row.
  EXPECT_FALSE(monitor.AddPacket(MonitorPacket('G', 124, 10, {}), 45001));
  // The file is written in code page 1251 while the cells in memory are UTF-8, so the text is
  // converted before the two are compared.
  const std::string text = cp::Cp1251ToUtf8(testsupport::ReadFileBytes(path));
  std::vector<std::string> lines;
  // A line counts only with its CR LF, so an unfinished last line fails the test here instead of
  // being read as a whole one.
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(lines.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const auto& row = monitor.rows()[i];
    std::string expected;
    // The last cell is followed by a semicolon too, which makes ten of them for ten cells.
    for (const auto& cell : row) expected += cell + ";";
    EXPECT_EQ(lines[i], expected);
    EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), ';'), 10);
  }
  EXPECT_EQ(monitor.rows()[0][0], "1");
  EXPECT_EQ(monitor.rows()[1][0], "2");
  // Bytes 19 and 22 of the packet arrive in columns 6 and 7.
  EXPECT_EQ(monitor.rows()[0][6], "5");
  EXPECT_EQ(monitor.rows()[0][7], "7");
  EXPECT_EQ(monitor.rows()[0][9], "ДА");
  // Times are day numbers with the day's fraction: 45000 is 15.03.2023 and .5 is noon.
  EXPECT_EQ(monitor.rows()[0][1], "15.03.2023");
  EXPECT_EQ(monitor.rows()[0][2], "12:00:00");
  EXPECT_EQ(text.find("№"), std::string::npos);  // no title line
}

TEST(ParMonitor, AutosaveThatCannotBeWrittenLeavesTheFileWhole) {
  testsupport::TempDir dir;
  radio_counters::ParMonitorRows monitor(3, 5);
  ASSERT_TRUE(monitor.AddPacket(MonitorPacket('1', 5, 0, {{10, 1}}), 45000));
  const std::string path = dir.File(monitor.FileName());
  ASSERT_TRUE(radio_counters::AppendParMonitorRow(path, monitor.rows().back()));
  // The bytes after the first good append are the reference: a failed append must report false and
  // leave no part of its line behind.
  const std::string before = testsupport::ReadFileBytes(path);
  {
    testsupport::ScopedAppendFault fault(path, 3);
    // The row already exists in memory; the failure concerns just its line in the file.
    EXPECT_FALSE(radio_counters::AppendParMonitorRow(path, monitor.rows().back()));
  }
  EXPECT_EQ(testsupport::ReadFileBytes(path), before);
}

TEST(ParMonitor, CounterBlockPacketsFillTheirColumns) {
  radio_counters::ParMonitorRows monitor(3, 77);
  // Values are read low byte first: 0x10, 0x27 is 0x2710 = 10000. A '1' packet fills columns 4 and
  // 5 and a '2' packet columns 6 and 7, where bytes 0, 1 give 256. Columns a packet says nothing
  // about stay blank rather than zero.
  ASSERT_TRUE(monitor.AddPacket(MonitorPacket('1', 77, 0, {{10, 0x10}, {11, 0x27}, {14, 5}}), 45000));
  ASSERT_TRUE(monitor.AddPacket(MonitorPacket('2', 77, 0, {{10, 9}, {14, 0}, {15, 1}}), 45000));
  // This reference is used again after a third packet is added, so rows() has to give the
  // monitor's own list and not a copy.
  const auto& r = monitor.rows();
  EXPECT_EQ(r[0][4], "10000");
  EXPECT_EQ(r[0][5], "5");
  EXPECT_EQ(r[0][6], "");
  EXPECT_EQ(r[0][7], "");
  EXPECT_EQ(r[1][4], "");
  EXPECT_EQ(r[1][6], "9");
  EXPECT_EQ(r[1][7], "256");
  EXPECT_EQ(monitor.StatusText(), "Тип: ТДВ-К");
  EXPECT_EQ(monitor.Titles()[7], "Объем 4");
  // 'T': temperatures with the half degree from byte 17.
  ASSERT_TRUE(monitor.AddPacket(MonitorPacket('T', 77, 0, {{10, 0xFB}, {11, 20}, {17, 1}}), 45000));
  // The decimal separator is taken from the text itself, so the test does not depend on the one in
  // use. Byte 0xFB is -5 as a signed value, and bit 0 of byte 17 adds the half degree to the first
  // temperature alone.
  const std::string sep = r[2][8].substr(2, 1);
  EXPECT_EQ(r[2][8], "-5" + sep + "5");
  EXPECT_EQ(r[2][9], "20" + sep + "0");
}

// Follows one monitor through a series of packets: 'G' switches kind 2 to 1, while 'g' is accepted
// as a row under either kind and leaves it alone.
TEST(ParMonitor, ImpulsePacketsNeverChangeTheKind) {
  radio_counters::ParMonitorRows monitor(2, 9);
  ASSERT_TRUE(monitor.AddPacket(MonitorPacket('g', 9, 0, {{24, 2}}), 45000));
  EXPECT_EQ(monitor.kind(), 2);
  EXPECT_EQ(monitor.rows()[0][9], "ДА");
  EXPECT_EQ(monitor.rows()[0][5], "");
  ASSERT_TRUE(monitor.AddPacket(MonitorPacket('G', 9, 0, {}), 45000));
  EXPECT_EQ(monitor.kind(), 1);
  ASSERT_TRUE(monitor.AddPacket(MonitorPacket('g', 9, 0, {}), 45000));
  EXPECT_EQ(monitor.kind(), 1);
  // A Mercury answer of kind 0xDD is no row; 0xDC sets Mercury 203.
  EXPECT_FALSE(monitor.AddPacket(MonitorPacket('5', 9, 0, {{10, 0xDD}}), 45000));
  // Byte 10 selects the meter model. With byte 16 at 0xFF, columns 3 and 4 are left blank.
  ASSERT_TRUE(monitor.AddPacket(MonitorPacket('5', 9, 0, {{10, 0xDC}, {16, 0xFF}}), 45000));
  EXPECT_EQ(monitor.kind(), 5);
  EXPECT_EQ(monitor.rows().back()[3], "");
  EXPECT_EQ(monitor.rows().back()[4], "");
  EXPECT_EQ(monitor.Titles()[8], "Сер.номер");
}

TEST(ParMonitor, DeletingARowMovesTheLaterOnesUp) {
  radio_counters::ParMonitorRows monitor(3, 1);
  for (uint8_t v = 1; v <= 5; ++v) ASSERT_TRUE(monitor.AddPacket(MonitorPacket('1', 1, 0, {{10, v}}), 45000));
  // The row index counts from 0, so this removes the row holding 3, and the values left are 1, 2,
  // 4, 5. Column 0 keeps counting by position, so the row with value 4 now reads number 3.
  monitor.DeleteRow(2);
  ASSERT_EQ(monitor.rows().size(), 4u);
  EXPECT_EQ(monitor.rows()[2][4], "4");
  EXPECT_EQ(monitor.rows()[3][4], "5");
  EXPECT_EQ(monitor.rows()[2][0], "3");  // the numbers stay
  double t = 0;
  // The reverse of the date and time cells: noon on 15.03.2023 gives 45000.5 again. A date without
  // its year is refused.
  EXPECT_TRUE(radio_counters::MonitorRowTime("15.03.2023", "12:00:00", t));
  EXPECT_DOUBLE_EQ(t, 45000.5);
  EXPECT_FALSE(radio_counters::MonitorRowTime("13.03", "12:00:00", t));
}

// ---- link test ----

TEST(LinkTest, AnswersStoreBothLevelsUpToTheCount) {
  // The levels go in as sent, then received, followed by the wanted count, whether that count
  // limits the block, and the time of the answer.
  radio_counters::BLOCKTEST t;
  EXPECT_TRUE(radio_counters::StoreLevels(t, 60, 90, 2, true, 1.0));
  EXPECT_TRUE(radio_counters::StoreLevels(t, 61, 91, 2, true, 2.0));
  // A refused answer changes nothing: the count and the time of the last answer stay those of the
  // second one.
  EXPECT_FALSE(radio_counters::StoreLevels(t, 62, 92, 2, true, 3.0));
  EXPECT_EQ(t.Count, 2);
  EXPECT_EQ(t.TxLevels[1], 61);
  EXPECT_EQ(t.RxLevels[1], 91);
  EXPECT_DOUBLE_EQ(t.LastAnswer, 2.0);
  // Without the limit a block still holds 256 levels at most.
  t.Count = 256;
  EXPECT_FALSE(radio_counters::StoreLevels(t, 1, 1, 2, false, 4.0));
}

TEST(LinkTest, BatteryOutsideTwoToSixVoltsConvertsAsThreeSix) {
  struct Case {
    float volts;
    double used;
  } cases[] = {{7.0f, 3.6}, {1.5f, 3.6}, {2.0f, 2.0}, {6.0f, 6.0}, {0.0f, 3.6}};
  // The ends of the range belong to it: 2.0 and 6.0 are used as they are, while 1.5, 7.0 and an
  // unset 0 fall back to 3.6.
  for (const Case& c : cases) {
    radio_counters::BLOCKTEST t;
    t.Battery = c.volts;
    EXPECT_DOUBLE_EQ(radio_counters::LinkTestBattery(t), c.used) << c.volts;
    radio_counters::StoreLevels(t, 50, 80, 10, true, 0);
    // A second block is given the substituted voltage outright. Equal texts show that the
    // conversion of sent levels goes through the same fallback and does not read the raw battery
    // value.
    radio_counters::BLOCKTEST ref;
    ref.Battery = static_cast<float>(c.used);
    radio_counters::StoreLevels(ref, 50, 80, 10, true, 0);
    EXPECT_EQ(radio_counters::LinkTestTxListText(t, true), radio_counters::LinkTestTxListText(ref, true));
  }
}

TEST(LinkTest, ResultLineFieldsAndEnergyMeans) {
  radio_counters::BLOCKTEST t;
  t.Id = BLOCK_ID::FromValue(123 + (21u << 16));
  t.Battery = 3.6f;
  radio_counters::StoreLevels(t, 100, 113, 10, true, 0);  // rx 113: 45 x 79/79 - 97 = -52 dB
  radio_counters::StoreLevels(t, 100, 113, 10, true, 0);
  const std::string line = radio_counters::LinkTestResultLine(3, "12:34", t, "кухня", false);
  // rfind with position 0 matches at the start of the line only, so this checks the leading fields
  // and their order.
  EXPECT_EQ(line.rfind("3;12:34;№ 21-123;кухня;", 0), 0u);
  EXPECT_EQ(radio_counters::LinkTestRxMeanLogText(t), "-52.000");
  EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
  radio_counters::BLOCKTEST none;
  // A block without answers has no mean and gives empty text, not a number that could pass for a
  // level.
  EXPECT_EQ(radio_counters::LinkTestRxMeanLogText(none), "");
  // The ФНВ-ПК-RF receiver's curve in place of the standard conversion.
  EXPECT_EQ(radio_counters::LinkTestRxListText(t, true, true), radio::RssiCurveToText(113, true, false) + ";" +
                                                                   radio::RssiCurveToText(113, true, false) + ";");
  EXPECT_NE(radio_counters::LinkTestRxListText(t, true, true), radio_counters::LinkTestRxListText(t, true, false));
}

// ---- reports ----

TEST(CounterReports, FullReportTurnsPointsIntoCommasButKeepsTheDate) {
  radio_counters::MeterTile tile;
  tile.SetBlockId(5 + (20u << 16));
  // The battery is held in tenths of a volt: 125 is shown as 12.5, and the report turns the point
  // into a comma.
  tile.Battery = 125;
  tile.BatteryValid = 1;
  tile.LastHeard = 45000.5;
  EXPECT_EQ(radio_counters::FullReportCell(tile, 19), "12,5 B");
  // Parameter 8 is the date, where the points are part of the format and have to survive.
  EXPECT_EQ(radio_counters::FullReportCell(tile, 8), tile.ParamText(8));
  radio_counters::FullReportHeading heading;
  heading.now = 45000.5;
  heading.version = "v1";
  heading.connection = "COM1";
  // True gives the semicolon form and false, used further down, the tab-separated one.
  const std::string csv = radio_counters::FullReportText({&tile}, true, heading);
  EXPECT_NE(csv.find(";12,5 B;"), std::string::npos);
  EXPECT_NE(csv.find("\r\nИдентификатор;Версия ПО;Тип;"), std::string::npos);
  EXPECT_NE(csv.find(";" + tile.ParamText(8) + ";"), std::string::npos);
  // The address line is left out until the heading gets an address.
  EXPECT_EQ(csv.find("ТДВ-Э:"), std::string::npos);
  heading.tdve_address = 17;
  EXPECT_NE(radio_counters::FullReportText({&tile}, false, heading).find("ТДВ-Э:\t17"), std::string::npos);
}

// Tiles are passed out of order and must come out by identifier. The year weighs more than the
// number, so 20-300 precedes 21-7 and 21-9. Numbers are padded to five digits.
TEST(CounterReports, ReportByNumbersListsTilesInIdentifierOrder) {
  radio_counters::MeterTile a, b, c;
  a.SetBlockId(9 + (21u << 16));
  b.SetBlockId(7 + (21u << 16));
  c.SetBlockId(300 + (20u << 16));
  const std::string text = radio_counters::CounterReportText(1, {&a, &b, &c}, 45000.0, 45001.0 + 1.0 / 24);
  const size_t pc = text.find("1.\t20-00300"), pb = text.find("2.\t21-00007"), pa = text.find("3.\t21-00009");
  EXPECT_NE(pc, std::string::npos);
  EXPECT_LT(pc, pb);
  EXPECT_LT(pb, pa);
  EXPECT_NE(text.find("Время приема: 01:00:00\t"), std::string::npos);  // 25 hours wrap to 1
  EXPECT_NE(text.find("\tУровень,дб\r\n"), std::string::npos);
  // Making the report also writes into the tiles: the place in the order, counted from 0, so the
  // third tile gets 2.
  EXPECT_EQ(a.ReportOrder, 2);
}

TEST(CounterReports, AFailedSaveLeavesTheOldReport) {
  testsupport::TempDir dir;
  const std::string path = dir.File("Report.txt");
  testsupport::WriteFileBytes(path, "old");
  {
    // The fault lasts for the inner block, so the same save succeeds right after it.
    testsupport::ScopedWriteFault fault(path, 2);
    EXPECT_FALSE(radio_counters::SaveCounterReport(path, "Таблица счетчиков\r\n"));
  }
  EXPECT_EQ(testsupport::ReadFileBytes(path), "old");
  ASSERT_TRUE(radio_counters::SaveCounterReport(path, "Таблица счетчиков\r\n"));
  EXPECT_EQ(cp::Cp1251ToUtf8(testsupport::ReadFileBytes(path)), "Таблица счетчиков\r\n");
}

// ---- state reader ----

std::vector<uint8_t> RecordPacket(uint16_t index, uint8_t type_bits, uint8_t status0 = 1, uint8_t status2 = 7) {
  std::vector<uint8_t> p(44, 0);
  p[0] = 44;
  p[1] = 2;
  p[10] = static_cast<uint8_t>(index);
  p[11] = static_cast<uint8_t>(index >> 8);
  p[12] = 123;
  p[14] = 21;
  const float v = 12.5f;
  std::memcpy(&p[16], &v, 4);
  std::memcpy(&p[24], &v, 4);
  p[32] = status0;
  p[34] = status2;
  // The type shares its byte with other flags. 0x28 sets bits 3 and 5, so type 1 travels as 0x29
  // and the parser has to mask it; a type of 0 must still read as no block although the byte is
  // not zero.
  p[40] = static_cast<uint8_t>(type_bits | 0x28);
  p[41] = 36;
  return p;
}

TEST(CounterRead, KnownTotalStopsAfterTheLastRecordWithoutAskingMore) {
  // The total is known to be 3, so reading ends by count and the requests run 0, 1, 2.
  radio_counters::CounterReading reading(3);
  for (uint16_t n = 0; n < 3; ++n) {
    ASSERT_EQ(reading.NextRequest(), std::optional<uint16_t>(n));
    auto record = radio_counters::ParseCounterRecord(RecordPacket(n, 1));
    ASSERT_TRUE(record);
    EXPECT_TRUE(reading.Take(*record));
    // A repeat of the record just taken is dropped.
    EXPECT_FALSE(reading.Take(*record));
  }
  EXPECT_EQ(reading.NextRequest(), std::nullopt);
  EXPECT_TRUE(reading.stopped());
}

TEST(CounterRead, UnknownTotalStopsAtTheRecordWithoutABlock) {
  radio_counters::CounterReading reading(0);
  ASSERT_TRUE(reading.Take(*radio_counters::ParseCounterRecord(RecordPacket(0, 1))));
  // The record without a block is itself accepted, and taking it ends the reading.
  ASSERT_TRUE(reading.Take(*radio_counters::ParseCounterRecord(RecordPacket(1, 0))));
  EXPECT_TRUE(reading.stopped());
  EXPECT_EQ(reading.NextRequest(), std::nullopt);
}

TEST(CounterRead, ShortOrForeignPacketsAreNoRecords) {
  std::vector<uint8_t> p = RecordPacket(0, 1);
  // The last byte a record needs is byte 41, the battery, so 42 bytes are enough and 41 are not.
  EXPECT_FALSE(radio_counters::ParseCounterRecord(std::span(p).first(41)));
  EXPECT_TRUE(radio_counters::ParseCounterRecord(std::span(p).first(42)));
  // The character '2' is 50, not the value 2 that marks a record answer.
  p[1] = '2';
  EXPECT_FALSE(radio_counters::ParseCounterRecord(p));
  EXPECT_FALSE(radio_counters::ParseCounterRecord({}));
}

TEST(CounterRead, XmlKeepsItsElementOrderAndLeavesOutRecordsWithoutABlock) {
  std::vector<radio_counters::CounterRecordAnswer> records = {
      *radio_counters::ParseCounterRecord(RecordPacket(0, 1)),
      *radio_counters::ParseCounterRecord(RecordPacket(1, 0)),
  };
  // The quantity 2 comes from the heading, not from the number of Counter elements written, which
  // is one here.
  const std::string xml = radio_counters::CounterReadXml({2, "01.02.2024", "10:11:12", "10.0.0.5"}, records);
  EXPECT_EQ(std::count(xml.begin(), xml.end(), '\n') > 5, true);
  const char* order[] = {"<CntData Q=\"2\" ReadDate=\"01.02.2024\" ReadTime=\"10:11:12\" Ip=\"10.0.0.5\">",
                         "<Counter>", "<Id>21-123</Id>", "<Type>1</Type>", "<Date>-</Date>", "<Time>-</Time>",
                         "<Batt>36</Batt>", "<InTamp>1</InTamp>", "<ExTamp>0</ExTamp>", "<Clap>", "<Open>1</Open>",
                         "<Sab>0</Sab>", "</Clap>", "<Cnt0>", "<Value>", "<Sab>0</Sab>", "</Cnt0>", "<Cnt2>",
                         "<Sab>2</Sab>", "</Cnt2>", "</Counter>", "</CntData>"};
  // The search position moves past each part found, so the list checks order as well as presence,
  // and the repeated "<Sab>0</Sab>" has to match two separate places.
  size_t at = 0;
  for (const char* part : order) {
    const size_t found = xml.find(part, at);
    ASSERT_NE(found, std::string::npos) << part;
    at = found + std::strlen(part);
  }
  // Counter 1 has a zero status byte and is left out, while 0 and 2 have status 1 and 7.
  EXPECT_EQ(xml.find("<Cnt1>"), std::string::npos);
  EXPECT_EQ(xml.find("<Counter>", xml.find("<Counter>") + 1), std::string::npos);  // the type-0 record left out
  testsupport::TempDir dir;
  const std::string path = dir.File("cnt.xml");
  testsupport::WriteFileBytes(path, xml);
  // The check for well-formed XML runs where xmllint is installed; elsewhere it is skipped without
  // failing the test.
  if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
  }
}

}  // namespace
