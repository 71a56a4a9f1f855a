// The meter archive view's core: the hourly order and hour labels, the
// record cells of the gas meter and of other meters, the check byte, the
// daily dates and the hand-over from a meter tile.

#include "gasverify/archive_view.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "foundation/number_text.h"
#include "radio/counters/meter_tile.h"

namespace gasverify {
namespace {

// One 8-byte record with its check byte (the complement of the sum of 0..6);
// `spoil` makes the check byte wrong.
std::array<uint8_t, 8> Record(uint32_t reading, uint8_t temperature, uint8_t flags, bool spoil = false) {
  // The reading goes in low byte first. Byte 6 is not zero, so a check that left it out of the sum
  // would reject these records.
  std::array<uint8_t, 8> r{static_cast<uint8_t>(reading), static_cast<uint8_t>(reading >> 8),
                           static_cast<uint8_t>(reading >> 16), static_cast<uint8_t>(reading >> 24), temperature,
                           flags, 0x5A, 0};
  uint8_t sum = 0;
  for (int i = 0; i < 7; ++i) sum = static_cast<uint8_t>(sum + r[static_cast<size_t>(i)]);
  // For reading 1, temperature 1 and flags 1 the sum is 3 + 0x5A = 0x5D, so the check byte is
  // 0xA2, or 0xA3 when spoilt.
  r[7] = static_cast<uint8_t>(~sum + (spoil ? 1 : 0));
  return r;
}

std::vector<size_t> Records(const std::vector<ArchiveRow>& rows) {
  std::vector<size_t> out;
  for (const ArchiveRow& r : rows) out.push_back(r.record);
  return out;
}

TEST(ArchiveView, HourlyRowsStartFromTheNewestRecord) {
  // The newest record is the one before the index, and the rows run backwards round the ring of
  // 24. Index 13 gives 12, 11 and so on down to 0, then 23 down to 13; index 0 wraps to 23. An
  // index out of range, such as 200, gives the same order as 0.
  const struct {
    int index;
    size_t first, second, last;
  } cases[] = {{0, 23, 22, 0}, {24, 23, 22, 0}, {1, 0, 23, 1}, {13, 12, 11, 13}, {200, 23, 22, 0}};
  for (const auto& c : cases) {
    const std::vector<size_t> records = Records(HourlyArchiveRows(c.index, 10));
    ASSERT_EQ(records.size(), 24u) << c.index;
    EXPECT_EQ(records[0], c.first) << c.index;
    EXPECT_EQ(records[1], c.second) << c.index;
    EXPECT_EQ(records[23], c.last) << c.index;
  }
  const std::vector<ArchiveRow> rows = HourlyArchiveRows(5, 0);  // at 00:40
  // The labels follow the hour passed in, not the record number: with index 5 the first row is
  // record 4, yet it reads 0:00, and the hour before wraps to 23:00.
  EXPECT_EQ(rows[0].label, "0:00");
  EXPECT_EQ(rows[1].label, "23:00");
  EXPECT_EQ(rows[2].label, "22:00");
  EXPECT_EQ(rows[0].number, "1");
  EXPECT_EQ(rows[23].number, "24");
}

TEST(ArchiveView, RecordCellsOfBothLayouts) {
  const std::string sep(1, foundation::SystemDecimalSeparator());
  const auto gas = Record(123456, 0xFE, 0x10 | 0x02 | 0x80);
  auto cells = ArchiveRecordCells(gas, 0, true);
  ASSERT_TRUE(cells);
  // The gas meter's reading is shown in thousands with three decimals and the system's separator.
  EXPECT_EQ((*cells)[0], "123" + sep + "456");
  // The temperature has a fixed comma whatever the system's separator is, and the byte 0xFE counts
  // as negative.
  EXPECT_EQ((*cells)[1], "-2,5");
  EXPECT_EQ((*cells)[2], "Саботаж");
  EXPECT_EQ((*cells)[3], "Норма");
  EXPECT_EQ((*cells)[4], "Норма");
  EXPECT_EQ((*cells)[5], "Закр");
  EXPECT_EQ((*cells)[6], "Подача");
  cells = ArchiveRecordCells(Record(0, 20, 0x60), 0, true);
  EXPECT_EQ((*cells)[1], "20,0");
  EXPECT_EQ((*cells)[4], "Обрыв");
  EXPECT_EQ((*cells)[5], "Неизв.");
  // The flag bits mean different things in the two layouts, so this record is read with the last
  // argument false; its reading is a plain signed number and it has no temperature.
  cells = ArchiveRecordCells(Record(0xFFFFFFFF, 0, 0x01 | 0x10 | 0x80 | 0x40 | 0x20), 0, false);
  ASSERT_TRUE(cells);
  EXPECT_EQ((*cells)[0], "-1");
  EXPECT_EQ((*cells)[1], "-");
  EXPECT_EQ((*cells)[2], "Саботаж");
  EXPECT_EQ((*cells)[3], "Разряжена");
  EXPECT_EQ((*cells)[4], "Открыт");
  EXPECT_EQ((*cells)[5], "Снят");
  EXPECT_EQ((*cells)[6], "Вкл");
  EXPECT_FALSE(ArchiveRecordCells(Record(1, 1, 1, true), 0, true)) << "a wrong check byte";
  // The buffer is 8 bytes long, so record 1 would start just past its end.
  EXPECT_FALSE(ArchiveRecordCells(gas, 1, true)) << "a record the buffer does not hold";
  EXPECT_EQ(ArchiveHeads(false, true)[1], "Дата");
  EXPECT_EQ(ArchiveHeads(false, false)[6], "Корпус");
  // The block id prints its second part first: {345, 12} becomes 12-345.
  EXPECT_EQ(ArchiveCaption(true, false, BLOCK_ID{345, 12}), "Часовой архив счетчика ИРБАС-УВ №12-345");
  EXPECT_EQ(ArchiveCaption(false, true, BLOCK_ID{345, 12}), "Выборка из суточного архива счетчика №12-345");
}

TEST(ArchiveView, DailyRowsAreDatedBackFromToday) {
  const std::vector<uint16_t> offsets{0, 1, 7};
  const std::vector<ArchiveRow> rows = DailySelectionRows(offsets, QDate(2026, 3, 2));
  ASSERT_EQ(rows.size(), 3u);
  // The date separator is taken from the first label itself, after the two digits of the day,
  // since it may differ between systems.
  const std::string s = rows[0].label.substr(2, 1);
  EXPECT_EQ(rows[0].label, "02" + s + "03" + s + "26");
  EXPECT_EQ(rows[1].label, "01" + s + "03" + s + "26");
  // Seven days back from 2 March 2026 crosses the end of a 28-day February.
  EXPECT_EQ(rows[2].label, "23" + s + "02" + s + "26");
  // The record is the position in the list of offsets, 2, not the offset 7.
  EXPECT_EQ(rows[2].record, 2u);
}

TEST(ArchiveView, TakesTheTileReads) {
  radio_counters::MeterTile tile;
  // The number 345 sits in the low 16 bits and 12 in the high ones.
  tile.SetBlockId(345 + 12 * 65536);
  tile.SetKind(radio_counters::kKindIrbas);
  tile.HourArchBuf.assign(192, 0);
  tile.HourArchExtra = 7;
  // Four days are listed but the count is 3, so the 9 must be dropped; the 24 bytes of records
  // below match the count.
  tile.DaySelDays = {0, 1, 7, 9};
  tile.DaySelCount = 3;
  tile.DaySelRecords.assign(24, 0);
  const ArchiveSource s = ArchiveSourceOf(tile);
  EXPECT_EQ(s.id.Value(), 345u + 12 * 65536);
  EXPECT_EQ(s.kind, kIrbasMeterKind);
  EXPECT_TRUE(s.has_hourly);
  EXPECT_EQ(s.hour_index, 7);
  EXPECT_EQ(s.day_offsets, (std::vector<uint16_t>{0, 1, 7}));
}

}  // namespace
}  // namespace gasverify
