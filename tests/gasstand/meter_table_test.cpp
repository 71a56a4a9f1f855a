// The table of gas meters heard by radio: sorted insertion, refresh, the
// replacement serial, a full table, expiry and the range filter.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gasstand/meter_table.h"

namespace {

using namespace gasstand;

// Checks how the meter table changes as packets are stored, ticks pass and filters run, each test
// starting from a fresh heap-allocated table. Serials are built as year in the upper 16 bits and
// number in the lower, so 10-00005 is 10 * 65536 + 5 and plain integer order sorts by year, then
// number. Records stay packed from index 0, which lets the tests address entries by their sorted
// position. The grid test passes a table through FillMeterSerialGrid into a recording grid that
// keeps what was written.
uint32_t TableSerial(int year, int number) { return static_cast<uint32_t>(year) << 16 | static_cast<uint32_t>(number); }

// The marker sits in byte 25, the last of the 26 kept, so finding it in LastPacket shows that the
// copy reaches the end of that range.
std::vector<uint8_t> Packet(uint8_t marker) {
  std::vector<uint8_t> p(30, 0);
  p[0] = 30;
  p[1] = 'g';
  p[25] = marker;
  p[27] = 0xEE;  // past the 26 bytes kept
  return p;
}

std::vector<std::string> Serials(const METER_TABLE& table) {
  std::vector<std::string> texts;
  for (int i = 0; i < CountMeterRecords(table); ++i) texts.push_back(FormatGasMeterSerial(table.Records[i].Serial));
  return texts;
}

// The steps share one table, so their order matters. The result is true only when a new entry is
// made: the repeated 10-00005 refreshes its record and serial 0 is refused, both giving false.
TEST(MeterTable, StoreKeepsTheTableSortedAndRefreshes) {
  auto table = std::make_unique<METER_TABLE>();
  TTDVE info;
  const struct {
    uint32_t serial;
    bool made;
    std::vector<std::string> after;
  } steps[] = {
      {TableSerial(10, 5), true, {"10-00005"}},
      {TableSerial(10, 2), true, {"10-00002", "10-00005"}},
      {TableSerial(10, 9), true, {"10-00002", "10-00005", "10-00009"}},
      {TableSerial(10, 5), false, {"10-00002", "10-00005", "10-00009"}},
      {0, false, {"10-00002", "10-00005", "10-00009"}},
  };
  for (const auto& step : steps) {
    info.Level = static_cast<uint8_t>(step.serial);
    EXPECT_EQ(StoreMeterRecord(*table, step.serial, Packet(static_cast<uint8_t>(step.serial)), info), step.made);
    EXPECT_EQ(Serials(*table), step.after);
  }
  // Values a refresh must treat differently: the lifetime goes back from 7 to 120, while the
  // replacement serial has to survive.
  table->Records[1].Lifetime = 7;
  table->Records[1].ReplacementSerial = TableSerial(11, 1);
  info.Level = 55;
  EXPECT_FALSE(StoreMeterRecord(*table, TableSerial(10, 5), Packet(5), info));
  EXPECT_EQ(table->Records[1].Lifetime, 120) << "refreshed";
  EXPECT_EQ(table->Records[1].ReplacementSerial, TableSerial(11, 1)) << "left as it is";
  EXPECT_EQ(table->Records[1].LastPacket[25], 5);
  EXPECT_EQ(table->Records[1].Info.Level, 55);
  EXPECT_EQ(FindMeterRecord(*table, TableSerial(10, 9)), 2);
  EXPECT_EQ(FindMeterRecord(*table, TableSerial(10, 3)), -1);
  EXPECT_EQ(FormatGasMeterSerial(TableSerial(7, 42)), "07-00042");
}

TEST(MeterTable, TheReplacementSerialTakesOverTheOldEntry) {
  auto table = std::make_unique<METER_TABLE>();
  const TTDVE info;
  StoreMeterRecord(*table, TableSerial(10, 1), Packet(1), info);
  StoreMeterRecord(*table, TableSerial(12, 5), Packet(2), info);
  // Storing 11-00001 now matches this field of 10-00001, so the old entry gives way instead of a
  // third one appearing, and the new entry starts with no replacement of its own.
  table->Records[0].ReplacementSerial = TableSerial(11, 1);
  EXPECT_TRUE(StoreMeterRecord(*table, TableSerial(11, 1), Packet(3), info));
  EXPECT_EQ(Serials(*table), (std::vector<std::string>{"11-00001", "12-00005"}));
  EXPECT_EQ(table->Records[0].Lifetime, 120);
  EXPECT_EQ(table->Records[0].ReplacementSerial, 0u);
}

TEST(MeterTable, AFullTableLosesItsLastEntry) {
  auto table = std::make_unique<METER_TABLE>();
  const TTDVE info;
  // Even numbers from 100 to 100 + 2 * 255 = 610 fill all 256 places and leave odd gaps, so 101
  // can later go in at index 1 and push 610 off the end.
  for (int i = 0; i < 256; ++i) StoreMeterRecord(*table, TableSerial(10, 100 + 2 * i), Packet(0), info);
  ASSERT_EQ(CountMeterRecords(*table), 256);
  EXPECT_FALSE(StoreMeterRecord(*table, TableSerial(10, 60000), Packet(0), info)) << "larger than all: not stored";
  EXPECT_EQ(table->Records[255].Serial, TableSerial(10, 610));
  EXPECT_TRUE(StoreMeterRecord(*table, TableSerial(10, 101), Packet(0), info));
  EXPECT_EQ(table->Records[1].Serial, TableSerial(10, 101));
  EXPECT_EQ(table->Records[255].Serial, TableSerial(10, 608)) << "the entry in place 255 was lost";
  EXPECT_EQ(FindMeterRecord(*table, TableSerial(10, 610)), -1);
}

TEST(MeterTable, ExpiryOnThe121stTickAtMostOnePerTick) {
  auto table = std::make_unique<METER_TABLE>();
  const TTDVE info;
  for (int n : {1, 2, 3}) StoreMeterRecord(*table, TableSerial(10, n), Packet(0), info);
  for (int tick = 1; tick <= 120; ++tick) ASSERT_FALSE(ExpireMeterRecord(*table)) << tick;
  EXPECT_EQ(CountMeterRecords(*table), 3) << "still listed after 120 ticks";
  // All three lifetimes ran out together, yet ticks 121, 122 and 123 each remove a single record.
  const int expected_counts[] = {2, 1, 0};
  for (int count : expected_counts) {
    EXPECT_TRUE(ExpireMeterRecord(*table));
    EXPECT_EQ(CountMeterRecords(*table), count);
  }
  EXPECT_FALSE(ExpireMeterRecord(*table));
}

TEST(MeterTable, RangeFilterRemovesEveryMeterOutside) {
  auto table = std::make_unique<METER_TABLE>();
  const TTDVE info;
  // Numbers 1 and 2 are neighbours below the range, so a pass that stepped on after closing a gap
  // would miss the second.
  for (int n : {1, 2, 1500, 3000}) StoreMeterRecord(*table, TableSerial(10, n), Packet(0), info);
  EXPECT_EQ(RemoveMetersOutsideRange(*table, TableSerial(10, 1000), TableSerial(10, 2000)), 3);
  EXPECT_EQ(Serials(*table), (std::vector<std::string>{"10-01500"}));
  EXPECT_EQ(table->Records[1].Serial, 0u);
}

// A new row count resets each cell to "?" and -1, so a cell written as empty differs from one
// never written. It must come before the cells, because at() throws for a row outside the count.
struct RecordingGrid : MeterSerialGrid {
  void SetRowCount(int n) override {
    rows = n;
    texts.assign(static_cast<size_t>(n), "?");
    objects.assign(static_cast<size_t>(n), -1);
  }
  void SetSerialCell(int row, const std::string& text, intptr_t object) override {
    texts.at(static_cast<size_t>(row)) = text;
    objects.at(static_cast<size_t>(row)) = object;
  }
  int rows = 0;
  std::vector<std::string> texts;
  std::vector<intptr_t> objects;
};

TEST(MeterTable, SerialGridHasAtLeastEightRows) {
  auto table = std::make_unique<METER_TABLE>();
  const TTDVE info;
  for (int n = 1; n <= 3; ++n) StoreMeterRecord(*table, TableSerial(10, n), Packet(0), info);
  RecordingGrid grid;
  FillMeterSerialGrid(*table, grid);
  EXPECT_EQ(grid.rows, 8);
  EXPECT_EQ(grid.texts[2], "10-00003");
  EXPECT_EQ(grid.objects[2], 120);
  // Rows past the three meters are written as blank text with 0, not left untouched.
  EXPECT_EQ(grid.texts[7], "");
  EXPECT_EQ(grid.objects[7], 0);
  for (int n = 4; n <= 12; ++n) StoreMeterRecord(*table, TableSerial(10, n), Packet(0), info);
  FillMeterSerialGrid(*table, grid);
  EXPECT_EQ(grid.rows, 12);
  EXPECT_EQ(grid.texts[11], "10-00012");
}

}  // namespace
