// Electronic serial numbers: the check byte, the validity test and numbers
// made at a given moment.

#include "devkit/eser_num.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace {

using SerialBytes = std::array<uint8_t, 8>;

devkit::LocalMoment g_moment;
devkit::LocalMoment Injected() { return g_moment; }

struct MomentScope {
  explicit MomentScope(const devkit::LocalMoment& m) {
    g_moment = m;
    devkit::SetMomentSource(&Injected);
  }
  ~MomentScope() { devkit::SetMomentSource(nullptr); }
};

TEST(ESerNum, CheckByteAndValidity) {
  const uint8_t check[9] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  // The CRC-8/MAXIM check value over nine bytes, taken as seven and then
  // continued: only the first seven count.
  uint8_t seven[8] = {};
  std::memcpy(seven, check, 7);
  EXPECT_EQ(Crc8Dallas(seven), Crc8Dallas(check)) << "exactly seven bytes";

  struct Case {
    const char* what;
    SerialBytes bytes;
    bool valid;
  } cases[] = {
      {"the example", {0xC8, 0x1E, 0x14, 0x0A, 0x0E, 0x03, 0x7D, 0x35}, true},
      {"the example with a wrong check byte", {0xC8, 0x1E, 0x14, 0x0A, 0x0E, 0x03, 0x7D, 0x36}, false},
      {"eight zero bytes", {0, 0, 0, 0, 0, 0, 0, 0}, false},
      {"erased memory", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false},
      {"erased memory with its check byte", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x14}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidESerNum(c.bytes), c.valid) << c.what;
  const SerialBytes zeros{};
  EXPECT_EQ(Crc8Dallas(zeros), 0) << "0 is the check byte of seven zeros";
  const SerialBytes ones{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(Crc8Dallas(ones), 0x14);

  // Impossible date fields with a right check byte are still valid.
  SerialBytes odd{1, 2, 3, 99, 1, 0, 125, 0};
  odd[7] = Crc8Dallas(odd);
  EXPECT_TRUE(IsValidESerNum(odd));
}

// A code shorter than eight bytes (a short read of the block's memory) is
// never valid, and its texts show the missing bytes as 0, read no further.
TEST(ESerNum, ShortCodesAreInvalidAndReadOnlyAsFarAsTheyGo) {
  const SerialBytes good = {0xC8, 0x1E, 0x14, 0x0A, 0x0E, 0x03, 0x7D, 0x35};
  ASSERT_TRUE(IsValidESerNum(good));
  for (size_t n = 0; n < good.size(); ++n) {
    const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(IsValidESerNum(cut)) << n;
    std::string hex = devkit::ESerNumHexText(good, false).substr(0, 2 * n);
    hex.append(2 * (8 - n), '0');
    EXPECT_EQ(devkit::ESerNumHexText(cut, false), hex) << n;
    EXPECT_FALSE(devkit::ESerNumDateText(cut).empty()) << n;
  }
  EXPECT_EQ(devkit::ESerNumDateText(std::vector<uint8_t>{}), "00:00:00  00/00/1900");
}

TEST(ESerNum, GeneratedAtAMoment) {
  struct Case {
    devkit::LocalMoment moment;
    SerialBytes first_seven;  // byte 7 checked against the CRC
  } cases[] = {
      {{2025, 3, 14, 10, 20, 30, 456}, {0xC8, 0x1E, 0x14, 0x0A, 0x0E, 0x03, 0x7D, 0x35}},
      {{2025, 3, 14, 10, 20, 30, 300}, {44, 30, 20, 10, 14, 3, 125, 0}},
      {{2156, 1, 2, 0, 0, 0, 0}, {0, 0, 0, 0, 2, 1, 0, 0}},  // the year wraps through 0
  };
  for (const Case& c : cases) {
    MomentScope scope(c.moment);
    SerialBytes made{};
    GenerateESerNum(made);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(made[i], c.first_seven[i]) << "byte " << i << " of " << c.moment.year;
    EXPECT_EQ(made[7], Crc8Dallas(made));
    EXPECT_TRUE(IsValidESerNum(made));
  }
  // The example byte for byte, check byte included.
  MomentScope scope({2025, 3, 14, 10, 20, 30, 456});
  SerialBytes made{};
  GenerateESerNum(made);
  EXPECT_EQ(made, (SerialBytes{0xC8, 0x1E, 0x14, 0x0A, 0x0E, 0x03, 0x7D, 0x35}));
  EXPECT_EQ(devkit::ESerNumHexText(made, false), "C81E140A0E037D35");
  EXPECT_EQ(devkit::ESerNumHexText(made, true), "C8-1E140A0E037D-35");
  EXPECT_EQ(devkit::ESerNumDateText(made), "10:20:30  14/03/2025");
}

TEST(ESerNum, TheLocalClockGivesAValidNumberOfToday) {
  SerialBytes made{};
  GenerateESerNum(made);
  EXPECT_TRUE(IsValidESerNum(made));
  EXPECT_GE(made[6], 125);
  EXPECT_LE(made[1], 59);
  EXPECT_GE(made[5], 1);
  EXPECT_LE(made[5], 12);
}

}  // namespace
