// An older retransmitter's radio settings: stored pairs read back, unset
// pairs as their defaults, and written back with their complements.

#include "radio/bench/retrans_radio.h"

#include <gtest/gtest.h>

#include <vector>

TEST(RetransRadio, StoredPairsAreReadAndWrittenBackWithTheirComplements) {
  // Power step 5, deviation 3; divider 3600; bandwidth step 4, gain 1, low bits 5.
  const uint8_t pd = 0x32, bg = (3 << 5) | (2 << 3) | 5;
  const std::vector<uint8_t> stored{pd, static_cast<uint8_t>(~pd), 0x10, 0xEF, 0x0E, 0xF1,
                                    bg, static_cast<uint8_t>(~bg), 0x44, 0x99};
  const auto s = radio::DecodeRetransRadio(stored);
  EXPECT_TRUE(s.power_stored && s.divider_stored && s.receiver_stored);
  EXPECT_EQ(s.power, 5);
  EXPECT_EQ(s.deviation, 3);
  EXPECT_EQ(s.divider, 3600);
  EXPECT_EQ(s.bandwidth, 4);
  EXPECT_EQ(s.gain, 1);
  const auto written = radio::EncodeRetransRadio(s);
  EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()),
            std::vector<uint8_t>(stored.begin(), stored.begin() + 9));
}

TEST(RetransRadio, UnsetPairsTakeTheirDefaults) {
  std::vector<uint8_t> blank(10, 0xFF);
  const auto s = radio::DecodeRetransRadio(blank);
  EXPECT_FALSE(s.power_stored || s.divider_stored || s.receiver_stored);
  EXPECT_EQ(s.power, 7);      // 0x50
  EXPECT_EQ(s.deviation, 5);
  EXPECT_EQ(s.divider, 1568);
  EXPECT_EQ(s.bandwidth, 3);  // 0x87
  EXPECT_EQ(s.gain, 3);
  // A byte below 32 is bandwidth step 1 (bandwidth 6); short reads are unset.
  const std::vector<uint8_t> narrow{0x50, 0xAF, 0x20, 0xDF, 0x06, 0xF9, 0x10, 0xEF, 0, 0};
  EXPECT_EQ(radio::DecodeRetransRadio(narrow).bandwidth, 6);
  EXPECT_EQ(radio::DecodeRetransRadio(std::vector<uint8_t>{0x50}).power_stored, false);
  const auto written = radio::EncodeRetransRadio(s);
  EXPECT_EQ(written[0], 0x50);
  EXPECT_EQ(written[2] | written[4] << 8, 1568);
  EXPECT_EQ(written[6], 0x87);
  EXPECT_EQ(written[8], 0xFF);
}
