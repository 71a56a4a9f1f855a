// The ZIB-5XX Ethernet loop frames: the request's layout and check byte,
// its data repeating every 256 requests, and which answers count.

#include "engineering/zib_eth_test.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

constexpr std::array<uint8_t, 6> kEchoMac = {0x00, 0x04, 0xA3, 0x50, 0x00, 0x07};

// Byte i of the 64 data bytes at indexes 8 to 71 is n + i cut to eight bits. For n = 255 the first
// is 255 and the last is 318 - 256 = 62.
TEST(ZibEthEcho, RequestLayoutSumsToZeroAndRepeatsEvery256) {
  // The numbers sit on both sides of the byte wrap: 255, 256 and 257 give first data bytes 255, 0
  // and 1, and 100000 gives 160.
  for (const uint32_t n : {1u, 2u, 255u, 256u, 257u, 100000u}) {
    SCOPED_TRACE(n);
    const engineering::ZibEchoRequest r = engineering::BuildZibEchoRequest(kEchoMac, n);
    EXPECT_EQ(r[0], 'L');
    EXPECT_TRUE(std::equal(kEchoMac.begin(), kEchoMac.end(), r.begin() + 1));
    EXPECT_EQ(r[7], '@');
    EXPECT_EQ(r[8], static_cast<uint8_t>(n));
    EXPECT_EQ(r[71], static_cast<uint8_t>(63 + n));
    // The sum is cut to a byte, so the frame has to add up to a multiple of 256.
    EXPECT_EQ(static_cast<uint8_t>(std::accumulate(r.begin(), r.end(), 0u)), 0);
  }
  EXPECT_EQ(engineering::BuildZibEchoRequest(kEchoMac, 1), engineering::BuildZibEchoRequest(kEchoMac, 257));
  EXPECT_NE(engineering::BuildZibEchoRequest(kEchoMac, 1), engineering::BuildZibEchoRequest(kEchoMac, 2));
}

TEST(ZibEthEcho, OnlyTheEchoOfTheLastRequestCounts) {
  const engineering::ZibEchoRequest r = engineering::BuildZibEchoRequest(kEchoMac, 5);
  std::vector<uint8_t> good = {'L', 0, '@'};
  // An answer is 67 bytes: three of its own, then the request's 64 data bytes. The MAC and the
  // check byte are not echoed.
  good.insert(good.end(), r.begin() + 8, r.begin() + 72);
  EXPECT_TRUE(engineering::IsZibEchoAnswer(good, r));
  struct Case {
    const char* what;
    size_t at;
    int change;  // -1: one byte shorter, -2: one longer
  };
  // Index 66 is the last data byte. For the two length cases the index is not used.
  for (const Case& c : {Case{"command", 0, 1}, Case{"zero", 1, 1}, Case{"marker", 2, 1}, Case{"first data", 3, 1},
                        Case{"last data", 66, 1}, Case{"short", 0, -1}, Case{"long", 0, -2}}) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = good;
    if (c.change == -1) bad.pop_back();
    else if (c.change == -2) bad.push_back(0);
    else bad[c.at] = static_cast<uint8_t>(bad[c.at] + c.change);
    EXPECT_FALSE(engineering::IsZibEchoAnswer(bad, r));
  }
  // The echo of the request before does not count for this one.
  EXPECT_FALSE(engineering::IsZibEchoAnswer(good, engineering::BuildZibEchoRequest(kEchoMac, 6)));
  EXPECT_FALSE(engineering::IsZibEchoAnswer({}, r));
}

TEST(ZibEthEcho, QualityText) {
  EXPECT_EQ(engineering::ZibEchoQualityText({}), "---");
  const std::string zero = engineering::ZibEchoQualityText({2, 0, 0});
  ASSERT_EQ(zero.size(), 5u);
  // The text is cut around the decimal separator, so the test holds for a point or a comma: "0.0
  // %" here, "33.3 %" for one of three below.
  EXPECT_EQ(zero.substr(0, 1) + zero.substr(2), "00 %");
  const std::string third = engineering::ZibEchoQualityText({3, 1, 64});
  EXPECT_EQ(third.substr(0, 2) + third.substr(3), "333 %") << third;
}

}  // namespace
