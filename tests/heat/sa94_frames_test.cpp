// The SA-94/2M bytes: the wake-up of a number, the meter's floats and the
// cell texts of the rows.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "heat/sa94_frames.h"

namespace {

TEST(Sa94Frames, WakeUpCarriesTheNumberInSevenBitGroups) {
  // The number is cut into seven-bit groups, highest first, and the first byte also carries 0xC0:
  // 123456 splits into 7, 0x44 and 0x40, so the first byte is 0xC7.
  EXPECT_EQ(heat::Sa94WakeUp(123456), (std::array<uint8_t, 3>{0xC7, 0x44, 0x40}));
  EXPECT_EQ(heat::Sa94WakeUp(0), (std::array<uint8_t, 3>{0xC0, 0x00, 0x00}));
  EXPECT_EQ(heat::Sa94WakeUp(999999), (std::array<uint8_t, 3>{0xFD, 0x04, 0x3F}));
}

TEST(Sa94Frames, FloatsInTheMeterFormat) {
  struct Case {
    std::array<uint8_t, 4> bytes;
    double value;
  };
  // The first byte is an exponent biased by 0x80; the rest is a fraction from 0.5 up whose top bit
  // is implied, its place taken by the sign. So 0x84, 0x20 is 0.625 * 16 = 10, and 0x81, 0x80 is
  // -0.5 * 2 = -1.
  const Case cases[] = {
      {{0x80, 0x00, 0x00, 0x00}, 0.5},  {{0x81, 0x00, 0x00, 0x00}, 1.0},  {{0x00, 0x00, 0x00, 0x00}, 0.0},
      {{0x81, 0x80, 0x00, 0x00}, -1.0}, {{0x84, 0x20, 0x00, 0x00}, 10.0}, {{0x82, 0x40, 0x00, 0x00}, 3.0},
  };
  for (const Case& c : cases) {
    const std::optional<double> value = heat::Sa94Float(c.bytes);
    ASSERT_TRUE(value.has_value());
    EXPECT_DOUBLE_EQ(*value, c.value) << int(c.bytes[0]) << " " << int(c.bytes[1]);
  }
  const std::array<uint8_t, 3> three{0x81, 0, 0};
  EXPECT_FALSE(heat::Sa94Float(three).has_value());
}

TEST(Sa94Frames, RowsAskedAndTheirTexts) {
  std::vector<int> codes;
  for (int row = 0; row <= 17; ++row)
    if (const auto code = heat::Sa94RowCode(row)) codes.push_back(*code);
  // Of the 18 rows tried three have no code; the other fifteen run from 0x80 to 0x8F with 0x8D
  // left out.
  ASSERT_EQ(codes.size(), 15u);
  EXPECT_EQ(codes.front(), 0x80);
  EXPECT_EQ(codes.back(), 0x8F);
  for (const int code : codes) EXPECT_NE(code, 0x8D);
  EXPECT_STREQ(heat::Sa94RowName(14), "");
  EXPECT_STREQ(heat::Sa94RowName(4), "Tемпература теплоносителя в обратном трубопроводе (°С)");

  // 0.01 t/s shows as 36 t/h in the flow rows.
  const std::array<uint8_t, 4> flow{0x7A, 0x23, 0xD7, 0x0A};
  EXPECT_EQ(heat::Sa94ValueText(1, flow), "36");
  EXPECT_EQ(heat::Sa94ValueText(2, flow), "36");
  const std::array<uint8_t, 4> half{0x80, 0, 0, 0};
  EXPECT_EQ(heat::Sa94ValueText(3, half), "0.5");
  // Clock and date are packed decimal, two digits a byte from the second byte on; the first byte
  // is not shown.
  const std::array<uint8_t, 4> clock{0x00, 0x12, 0x34, 0x56};
  EXPECT_EQ(heat::Sa94ValueText(11, clock), "12:34:56");
  EXPECT_EQ(heat::Sa94ValueText(12, clock), "12/34/56");
  EXPECT_EQ(heat::Sa94ValueText(5, std::span<const uint8_t>(clock).first(2)), "");
}

}  // namespace
