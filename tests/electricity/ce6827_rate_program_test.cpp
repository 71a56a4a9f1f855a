// The CE6827 tariff program: day schedules with their limits and stored
// bytes, special dates, and the texts.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "electricity/ce6827_rate_program.h"

namespace {

namespace rp = electricity::RateProgramCe6827;

// Takes the tariff schedule and the special dates through edits, then into their stored bytes and
// back. A list answers null to an edit it refuses, while an out-of-range value or key throws
// MyException. RateEncoded fills its buffer with 0xEE before Encode, so a byte left unwritten
// shows up in the comparison. First and Next share a cursor kept in the list, so each walk begins
// with First.
std::array<uint8_t, 12> RateEncoded(rp::RatePoints& points) {
  std::array<uint8_t, 12> bytes{};
  bytes.fill(0xEE);
  points.Encode(bytes.data());
  return bytes;
}

TEST(Ce6827RateProgram, SchedulesEncodeAndDecode) {
  rp::RatePoints points;
  EXPECT_EQ(RateEncoded(points), (std::array<uint8_t, 12>{}));
  ASSERT_NE(points.SetPoint(0, rp::RatePoint(0, 1)), nullptr);
  ASSERT_NE(points.Add(rp::RatePoint(46, 2)), nullptr);
  ASSERT_NE(points.Add(rp::RatePoint(14, 1)), nullptr);
  const std::array<uint8_t, 12> bytes = RateEncoded(points);
  // The top two bits hold the rate index and the rest the half-hour number: 46 with rate 2 gives
  // 0x80 + 0x2E = 0xAE. Points go out in time order, not in the order added; then the first byte
  // is repeated and zeros fill the rest.
  EXPECT_EQ(bytes, (std::array<uint8_t, 12>{0x40, 0x4E, 0xAE, 0x40, 0, 0, 0, 0, 0, 0, 0, 0}));

  // Decoded, the 00:00 point is T1 whatever its byte says; 0xFF is skipped.
  std::array<uint8_t, 12> stored = bytes;
  // None of bytes 3 to 11 may add a point: neither the repeated 0x40, nor the zeros, nor this
  // 0xFF.
  stored[5] = 0xFF;
  rp::RatePoints decoded;
  decoded.Decode(stored.data());
  ASSERT_EQ(decoded.Count(), 3u);
  const rp::RatePoint* p = decoded.First();
  EXPECT_EQ(p->TimeText() + " " + p->RateText(), "0:00 Т1");
  p = decoded.Next();
  EXPECT_EQ(p->TimeText() + " " + p->RateText(), "7:00 Т2");
  p = decoded.Next();
  EXPECT_EQ(p->TimeText() + " " + p->RateText(), "23:00 Т3");
  EXPECT_EQ(decoded.Next(), nullptr);
}

TEST(Ce6827RateProgram, ScheduleLimits) {
  rp::RatePoints points;
  EXPECT_EQ(points.Add(rp::RatePoint(0, 1)), nullptr);
  ASSERT_NE(points.Add(rp::RatePoint(14, 1)), nullptr);
  EXPECT_EQ(points.Add(rp::RatePoint(14, 2)), nullptr);
  EXPECT_EQ(points.SetPoint(0, rp::RatePoint(14, 1)), nullptr);
  EXPECT_EQ(points.SetPoint(20, rp::RatePoint(21, 1)), nullptr);  // no such point
  ASSERT_NE(points.SetPoint(0, rp::RatePoint(0, 2)), nullptr);
  EXPECT_EQ(points.First()->rate(), 2);
  // Half-hours 0 and 14 are already held, so 1 to 10 bring the count to twelve.
  for (int h = 1; points.Count() < 12; ++h) {
    if (h == 14) continue;
    ASSERT_NE(points.Add(rp::RatePoint(h, 0)), nullptr);
  }
  // Half-hour 40 is still free, so it is the full list that refuses it.
  EXPECT_EQ(points.Add(rp::RatePoint(40, 0)), nullptr);
  std::array<uint8_t, 12> bytes = RateEncoded(points);
  EXPECT_EQ(bytes[0], 0x80);   // 00:00 T3
  EXPECT_EQ(bytes[11], 0x4E);  // the twelfth point (07:00 T2), no repeated first
  // The argument is a half-hour number, not a position: twelve points have no position 14.
  points.Remove(14);
  EXPECT_EQ(points.Count(), 11u);
  EXPECT_THROW(points.Remove(48), rp::MyException);
  EXPECT_THROW(rp::RatePoint(48, 0), rp::MyException);
  EXPECT_THROW(rp::RatePoint(1, 3), rp::MyException);
  EXPECT_EQ(rp::RatePoint(15, 0).TimeText(), "7:30");
  EXPECT_EQ(rp::RatePoint(47, 0).TimeText(), "23:30");
}

TEST(Ce6827RateProgram, SpecialDates) {
  rp::SpecialDates dates;
  ASSERT_NE(dates.Add(rp::SpecialDate(25, 0)), nullptr);
  ASSERT_NE(dates.Add(rp::SpecialDate(1, 2)), nullptr);
  EXPECT_EQ(dates.Add(rp::SpecialDate(25, 1)), nullptr);
  uint8_t bytes[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  dates.Encode(bytes);
  // The type takes the top two bits and the day the rest: 2 * 64 + 1 = 0x81. Dates are sorted by
  // day, and unused slots become zero.
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{0x81, 0x19, 0x00, 0x00}));
  ASSERT_NE(dates.Add(rp::SpecialDate(3, 1)), nullptr);
  ASSERT_NE(dates.Add(rp::SpecialDate(4, 1)), nullptr);
  EXPECT_EQ(dates.Add(rp::SpecialDate(5, 1)), nullptr);
  // Day 4 is taken, so day 3 cannot move onto it and stays in place for the next call.
  EXPECT_EQ(dates.SetDate(3, rp::SpecialDate(4, 0)), nullptr);
  ASSERT_NE(dates.SetDate(3, rp::SpecialDate(30, 0)), nullptr);

  rp::SpecialDates decoded;
  const uint8_t stored[4] = {0x81, 0x00, 0x19, 0xC5};  // 0: no date; 0xC5: type 3
  decoded.Decode(stored);
  ASSERT_EQ(decoded.Count(), 2u);
  EXPECT_EQ(decoded.First()->DayText() + " " + decoded.First()->TypeText(), "1 Воскресенье");
  const rp::SpecialDate* second = decoded.Next();
  EXPECT_EQ(second->DayText() + " " + second->TypeText(), "25 Рабочий день");
  EXPECT_THROW(decoded.Remove(0), rp::MyException);
  EXPECT_THROW(rp::SpecialDate(32, 0), rp::MyException);
}

}  // namespace
