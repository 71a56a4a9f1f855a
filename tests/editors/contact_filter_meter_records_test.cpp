// Water-meter value records: scaled readings and the daily record's text.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "editors/contact_filter_meter_records.h"

namespace {

// Puts the value low byte first into bytes 11 to 14 and the unit code into byte 15. The 0xEE
// filling makes a read from a wrong offset show up as a wrong value.
std::array<uint8_t, 16> Current(uint32_t value, uint8_t unit) {
  std::array<uint8_t, 16> r{};
  r.fill(0xEE);
  for (int i = 0; i < 4; ++i) r[static_cast<size_t>(11 + i)] = static_cast<uint8_t>(value >> (8 * i));
  r[15] = unit;
  return r;
}

TEST(MeterRecords, CurrentReadingScaledByUnitCode) {
  struct Case {
    uint8_t unit;
    // Code 0 means thousandths and each step up to 5 multiplies by ten, so 123456 runs from
    // 123.456 to 12345600. The unknown code 9 gives the value unscaled, as code 3 does.
    double expected;
  } cases[] = {{0, 123.456}, {1, 1234.56}, {2, 12345.6}, {3, 123456}, {4, 1234560}, {5, 12345600}, {9, 123456}};
  for (const Case& c : cases) {
    const auto r = Current(123456, c.unit);
    EXPECT_DOUBLE_EQ(AkronScaledValue(r.data()), c.expected) << static_cast<int>(c.unit);
  }
  const auto r = Current(123456, 0);
  EXPECT_EQ(AkronScaledValue(r.data(), 15), 0.0);  // short record
}

TEST(MeterRecords, DailyRecordText) {
  std::array<uint8_t, 8> day{};
  // Code 1 in byte 4 means hundredths, so 1500 reads as 15.000; bytes 5 to 7 hold day, month and
  // year as BCD.
  day[0] = 1500 & 0xFF;
  day[1] = 1500 >> 8;
  day[4] = 1;
  day[5] = 0x31;
  day[6] = 0x12;
  day[7] = 0x24;
  EXPECT_EQ(FormatAkronDayRecord(day.data()), "31/12/2024 15.000");
  EXPECT_DOUBLE_EQ(editors::AkronDayValue(day.data()), 15.0);
  day[4] = 0;
  day[0] = 7;
  day[1] = 0;
  EXPECT_EQ(FormatAkronDayRecord(day.data()), "31/12/2024 0.007");
  // A day byte of 0xFF alone makes the record count as absent, although its value and the other
  // date bytes are still good.
  day[5] = 0xFF;
  EXPECT_EQ(FormatAkronDayRecord(day.data()), "нет");
  EXPECT_EQ(FormatAkronDayRecord(day.data(), 7), "нет");
  EXPECT_EQ(FormatAkronDayRecord(nullptr, 0), "нет");
}

}  // namespace
