// Controller records, BCD stamps, program and poll-parameter checksums, and
// the small text helpers of the records.

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "site/controller_records.h"
#include "site/equipment_table.h"

namespace {

// Pins the byte-level form of the controller records and the conversions around them: defaults,
// decoding from raw bytes, BCD stamps, checksums and small text helpers. Records are compared both
// by field and as raw memory, because their layout in memory is also the layout exchanged with the
// controller. Expected checksums are rebuilt step by step with the CRC primitive, so the byte
// order that goes into them is spelled out here. The stamp repair test reads the current year from
// the clock, the others use fixed data apart from the default times.
TEST(ControllerRecords, SizesAndDefaults) {
  SFnvVersion v;
  // The unary plus passes a copy of the value, so the macro does not bind a reference to the field
  // inside the record.
  EXPECT_EQ(+v.journal_records, 810);
  EXPECT_EQ(+v.link_count, 700);
  EXPECT_EQ(+v.program_length, 500);
  EXPECT_EQ(+v.legend_bytes, 10000);
  EXPECT_EQ(+v.memory_size, 0);
  EXPECT_EQ(+v.version_number, 0);
  // The wire form is little-endian, in field order.
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&v);
  // 810 is 0x032A, stored as 2A 03 at the start; 10000 is 0x2710, stored as 10 27 at offset 6.
  EXPECT_EQ(b[0], 0x2A);
  EXPECT_EQ(b[1], 0x03);
  EXPECT_EQ(b[6], 0x10);
  EXPECT_EQ(b[7], 0x27);

  SFnvVersion m = MakeFnvVersion(65123);
  // Unlike the default constructor, this maker leaves the other fields at zero.
  EXPECT_EQ(+m.journal_records, 0);
  EXPECT_EQ(+m.legend_bytes, 0);
  EXPECT_EQ(+m.version_number, 65123);

  SFnvParams p;
  const uint8_t defaults[16] = {1, 8, 128, 0, 1, 2, 20, 5, 2, 70, 10, 31, 0, 201, 0, 0};
  EXPECT_EQ(0, std::memcmp(p.bytes, defaults, 16));

  SFnvChecksums c;
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(c.checksums[i], 0);
    EXPECT_EQ(double(c.changed[i]), 0.0);
  }
  SLinkStatRecord s;
  // Times are days counted from 30 December 1899, and 40000 falls in 2009, so a time left at zero
  // would fail.
  EXPECT_GT(double(s.time), 40000.0);  // set to now
  EXPECT_EQ(s.row, 0);
  EXPECT_EQ(+s.failures, 0);
  SFnvTime t;
  EXPECT_GT(double(t.time), 40000.0);
}

// The length has to match the record: 11 bytes are refused and the target keeps its default 810,
// and a null source is refused too. The last pair 2C 01 reads as 0x012C = 300.
TEST(ControllerRecords, RecordFromBytesChecksLength) {
  const uint8_t bytes[12] = {1, 0, 2, 0, 3, 0, 4, 0, 64, 0, 0x2C, 0x01};
  SFnvVersion v;
  EXPECT_FALSE(site::RecordFromBytes(bytes, 11, &v));
  EXPECT_EQ(+v.journal_records, 810);
  EXPECT_FALSE(site::RecordFromBytes<SFnvVersion>(nullptr, 12, &v));
  ASSERT_TRUE(site::RecordFromBytes(bytes, 12, &v));
  EXPECT_EQ(+v.journal_records, 1);
  EXPECT_EQ(+v.memory_size, 64);
  EXPECT_EQ(+v.version_number, 300);

  // Eight bytes of time come first, then row and quality as one byte each, then the failures with
  // the low byte first.
  const uint8_t stat[12] = {0, 0, 0, 0, 0, 0, 0, 0, 5, 200, 0x34, 0x12};
  SLinkStatRecord s;
  ASSERT_TRUE(site::RecordFromBytes(stat, 12, &s));
  EXPECT_EQ(s.row, 5);
  EXPECT_EQ(s.quality, 200);
  EXPECT_EQ(+s.failures, 0x1234);
}

// The controller sends the time before the date, 13:45:07 and then 24-02-29, while the record
// keeps year, month, day, hour, minute, second. Copying the six bytes straight across would mix
// them up.
TEST(ControllerRecords, JournalRecordFromWireOrder) {
  const uint8_t wire[10] = {3, 17, 0x80, 0x85, 0x13, 0x45, 0x07, 0x24, 0x02, 0x29};
  SJurRecord r = SJurRecord::FromControllerBytes(wire);
  EXPECT_EQ(r.type, 3);
  EXPECT_EQ(r.address, 17);
  EXPECT_EQ(r.flags, 0x80);
  EXPECT_EQ(+r.value, 0x85);
  const uint8_t stamp[6] = {0x24, 0x02, 0x29, 0x13, 0x45, 0x07};
  EXPECT_EQ(0, std::memcmp(r.stamp, stamp, 6));
}

TEST(BcdStamps, ValidInvalidAndRoundTrip) {
  const uint8_t leap[6] = {0x24, 0x02, 0x29, 0x13, 0x45, 0x00};
  double expected = 0;
  ASSERT_TRUE(site::EncodeDateTime(2024, 2, 29, 13, 45, 0, &expected));
  EXPECT_DOUBLE_EQ(BcdToDateTime(leap), expected);
  int y, m, d, h, mi, s;
  site::DecodeDateTime(BcdToDateTime(leap), &y, &m, &d, &h, &mi, &s);
  EXPECT_EQ(y, 2024);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(d, 29);
  EXPECT_EQ(h, 13);
  EXPECT_EQ(mi, 45);
  EXPECT_EQ(s, 0);

  // In turn: 29 February in a year that is not a leap year, month 13, hour 24, day 0, and a stamp
  // with no decimal digits. They all give 0.0, the value that stands for no time.
  const uint8_t invalid[][6] = {{0x23, 0x02, 0x29, 0x13, 0x45, 0x00},
                                {0x24, 0x13, 0x01, 0, 0, 0},
                                {0x24, 0x01, 0x01, 0x24, 0, 0},
                                {0x24, 0x01, 0x00, 0, 0, 0},
                                {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  for (const auto& stamp : invalid) EXPECT_EQ(BcdToDateTime(stamp), 0.0);

  // The zero date-time is 30 December 1899.
  site::DecodeDateTime(0, &y, &m, &d, &h, &mi, &s);
  EXPECT_EQ(y, 1899);
  EXPECT_EQ(m, 12);
  EXPECT_EQ(d, 30);
  double known = 0;
  ASSERT_TRUE(site::EncodeDateTime(2000, 1, 1, 0, 0, 0, &known));
  EXPECT_DOUBLE_EQ(known, 36526.0);

  uint8_t out[6] = {};
  DateTimeToBcd(out, BcdToDateTime(leap));
  EXPECT_EQ(0, std::memcmp(out, leap, 6));
  // The last second of a day is the hard case for the way back: the time is a fraction of a day,
  // and cutting it off instead of rounding could yield 58 seconds.
  const uint8_t late[6] = {0x99, 0x12, 0x31, 0x23, 0x59, 0x59};
  DateTimeToBcd(out, BcdToDateTime(late));
  EXPECT_EQ(0, std::memcmp(out, late, 6));
}

// Each command enters the CRC as its opcode and then two operands with their bytes swapped, so 1 2
// 3 4 5 goes in as 1 3 2 5 4. The sum does not depend on order: 15 for the first command and 0xF0
// for the second.
TEST(ProgramChecksums, WalkStopsAtEndCommand) {
  SProgCommand program[3];
  const uint8_t first[5] = {1, 2, 3, 4, 5};
  std::memcpy(program[0].bytes, first, 5);
  const uint8_t second[5] = {0x10, 0x20, 0x30, 0x40, 0x50};
  std::memcpy(program[1].bytes, second, 5);
  program[2].bytes[0] = 0xFF;
  // A stray byte behind the end opcode, which would show in both results if the end command were
  // counted.
  program[2].bytes[1] = 0x77;

  uint16_t crc = 0;
  for (uint8_t b : {1, 3, 2, 5, 4, 0x10, 0x30, 0x20, 0x50, 0x40}) crc = Crc16Step(b, crc);
  EXPECT_EQ(CrcProgramCommands(program, 3), crc);
  EXPECT_EQ(SumProgramCommands(program, 3), 15 + 0xF0);
  // The count limits the walk as well, so a program without an end command stops after the given
  // number.
  EXPECT_EQ(SumProgramCommands(program, 1), 15);

  SProgCommand ended[1];
  ended[0].bytes[0] = 0xFF;
  ended[0].bytes[2] = 9;
  EXPECT_EQ(CrcProgramCommands(ended, 1), 0);
  EXPECT_EQ(SumProgramCommands(ended, 1), 0);
  // A null program gives 0 whatever the count says.
  EXPECT_EQ(SumProgramCommands(nullptr, 5), 0);
}

TEST(SFnvParamsTest, CrcIgnoresBit7OfByte0AndBytes14And15) {
  SFnvParams a;
  SFnvParams b;
  // The default byte 0 is 1, so 0x81 differs from it in bit 7 alone.
  b.bytes[0] = 0x81;
  b.bytes[14] = 0x55;
  b.bytes[15] = 0xAA;
  EXPECT_EQ(a.Crc(), b.Crc());
  uint16_t crc = 0;
  // The raw bytes can be used here because bit 7 of the default byte 0 is already clear.
  for (int i = 0; i < 14; ++i) crc = Crc16Step(a.bytes[i], crc);
  EXPECT_EQ(a.Crc(), crc);
  // Byte 13 is the last one covered, so a single changed bit there has to change the CRC.
  b.bytes[13] ^= 1;
  EXPECT_NE(a.Crc(), b.Crc());
}

TEST(JournalStamp, RepairByControllerClass) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // Builds the BCD form of the two-digit year: for 2024 tm_year is 124, which gives 2 * 16 + 4 =
  // 0x24.
  const uint8_t year_bcd = static_cast<uint8_t>(((tm.tm_year % 100) / 10) * 16 + tm.tm_year % 10);

  SJurRecord r4;
  // For class 4 a zero year is filled in from the clock and the other five bytes stay as they
  // came.
  const uint8_t stamp4[6] = {0, 0x05, 0x06, 0x07, 0x08, 0x09};
  std::memcpy(r4.stamp, stamp4, 6);
  FixJournalTimeStamp(&r4, 4);
  EXPECT_EQ(r4.stamp[0], year_bcd);
  EXPECT_EQ(0, std::memcmp(r4.stamp + 1, stamp4 + 1, 5));

  SJurRecord r2;
  // For class 2 a stamp of nothing but 0xFF is replaced by one that decodes to a real time.
  std::memset(r2.stamp, 0xFF, 6);
  FixJournalTimeStamp(&r2, 2);
  EXPECT_EQ(r2.stamp[0], year_bcd);
  EXPECT_NE(BcdToDateTime(r2.stamp), 0.0);

  SJurRecord keep;
  std::memset(keep.stamp, 0xFF, 6);
  // One byte other than 0xFF is enough for the stamp to be left alone.
  keep.stamp[5] = 0x10;
  FixJournalTimeStamp(&keep, 2);
  EXPECT_EQ(keep.stamp[0], 0xFF);
  EXPECT_EQ(keep.stamp[5], 0x10);

  SJurRecord other;
  FixJournalTimeStamp(&other, 1);  // class 1: unchanged
  EXPECT_EQ(other.stamp[0], 0);
}

TEST(RecordTexts, FlagLettersTimesNumbersAndHex) {
  // Letters run from bit 7 down to bit 0: 0x21 has bits 5 and 0, so the third and the last place
  // are filled.
  EXPECT_EQ(FormatFlagLetters(0x21), "--В----П");
  EXPECT_EQ(FormatFlagLetters(0xFF), "СНВОМТКП");
  EXPECT_EQ(FormatFlagLetters(0x00), "--------");
  EXPECT_EQ(FormatFlagLetters(0xFF, 3), "СН");

  // The parts are hours, minutes and seconds, and a fourth part is ignored: 2:01:05:99 gives 7200
  // + 60 + 5 = 7265.
  EXPECT_EQ(TimeTextToSeconds("1:30"), 5400);
  EXPECT_EQ(TimeTextToSeconds("0:0:15"), 15);
  EXPECT_EQ(TimeTextToSeconds("  2:01:05:99"), 7265);
  EXPECT_EQ(TimeTextToSeconds("abc"), 0);
  EXPECT_EQ(TimeTextToSeconds(nullptr), 0);

  const uint8_t six[6] = {0x01, 0xAB, 0x00, 0xFF, 0x10, 0x9C};
  EXPECT_EQ(BytesToHex6(six), "01AB00FF109C");
  uint8_t back[6] = {};
  HexToBytes6(back, "01ab00ff109c");
  EXPECT_EQ(0, std::memcmp(back, six, 6));
  uint8_t untouched[6] = {7, 7, 7, 7, 7, 7};
  HexToBytes6(untouched, "01AB00FF109");  // 11 characters
  for (uint8_t b : untouched) EXPECT_EQ(b, 7);
  uint8_t odd[6] = {};
  // A character that is no hex digit counts as 0 in its place, so G1 gives 0x01 and zz gives 0x00.
  HexToBytes6(odd, "G1zz0A0000FF");
  EXPECT_EQ(odd[0], 0x01);
  EXPECT_EQ(odd[1], 0x00);
  EXPECT_EQ(odd[2], 0x0A);
  uint8_t twelve[12];
  for (int i = 0; i < 12; ++i) twelve[i] = static_cast<uint8_t>(i * 17);
  uint8_t twelve_back[12] = {};
  HexToBytes12(twelve_back, BytesToHex12(twelve));
  EXPECT_EQ(0, std::memcmp(twelve, twelve_back, 12));
  EXPECT_EQ(BytesToHex10(twelve).size(), 20u);
}

}  // namespace
