// The TRC105 channel table: 2028 rows in ascending order within the
// register bounds, each within 1 kHz of what its registers give, the five
// named rows exact; the standard channel found by its registers.

#include "radio/bench/trc_registers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks the register helpers against fixed expectations. The first test recomputes the frequency
// of each table row from its registers, then pins chosen rows and looks channels up by their three
// registers. The second turns register bytes into positions and back, which shows where a round
// trip changes the value.
TEST(TrcRegisters, EveryChannelFollowsItsRegistersWithinOneKilohertz) {
  const auto table = radio::Trc105ChannelTable();
  ASSERT_EQ(table.size(), 2028u);
  for (size_t i = 0; i < table.size(); ++i) {
    const radio::Trc105Channel& c = table[i];
    ASSERT_GE(c.r, 64) << i;
    ASSERT_LE(c.r, 169) << i;
    ASSERT_GE(c.p, 25) << i;
    ASSERT_LE(c.p, 67) << i;
    ASSERT_LE(c.s, 66) << i;
    EXPECT_EQ(c.spare, 0);
    EXPECT_LT(std::fabs(radio::Trc105RegisterMhz(c.r, c.p, c.s) - c.mhz), 0.001) << i;
    // Equal neighbours pass, so the order is ascending but not strictly.
    if (i > 0) EXPECT_LE(table[i - 1].mhz, c.mhz) << i;
  }
  struct Row {
    size_t index;
    float mhz;
    int r, p, s;
  };
  const Row rows[] = {{0, 430.244f, 122, 48, 0},
                      {1, 430.246f, 155, 61, 11},
                      {1641, 433.920f, 74, 29, 10},
                      {1773, 434.222f, 161, 64, 10},
                      {2027, 434.790f, 159, 63, 31}};
  for (const Row& row : rows) {
    const radio::Trc105Channel& c = table[row.index];
    EXPECT_EQ(c.mhz, row.mhz) << row.index;
    EXPECT_EQ(c.r, row.r) << row.index;
    EXPECT_EQ(c.p, row.p) << row.index;
    EXPECT_EQ(c.s, row.s) << row.index;
  }
  EXPECT_EQ(radio::FindTrc105Channel(74, 29, 10), 1641);
  EXPECT_EQ(radio::FindTrc105Channel(161, 64, 10), 1773);
  // An r of 32 is below the lower bound of 64 checked above, so no row can match.
  EXPECT_EQ(radio::FindTrc105Channel(32, 64, 16), -1);
}

TEST(TrcRegisters, Trc101BytesAndTheirPositions) {
  // Bit 3 of 0x58 is not carried by either position, so the byte comes back as 0x50.
  EXPECT_EQ(radio::Trc101TxByte(radio::Trc101DeviationPosition(0x58), radio::Trc101PowerPosition(0x58)), 0x50);
  EXPECT_EQ(radio::Trc101BandwidthPosition(0x07), 6);  // code 0 shown as 1: 400 kHz
  EXPECT_EQ(radio::Trc101BandwidthKhz(6), 400);
  EXPECT_EQ(radio::Trc101RxByte(radio::Trc101BandwidthPosition(0x07), radio::Trc101LnaPosition(0x07), 0x07), 0x27);
  EXPECT_EQ(radio::Trc101RxByte(radio::Trc101BandwidthPosition(0xE7), radio::Trc101LnaPosition(0xE7), 0x07), 0xC7);
  EXPECT_EQ(radio::Trc105DeviationPosition(0), 8);
  EXPECT_EQ(radio::Trc105GainDeviation(radio::Trc105GainPosition(0), radio::Trc105DeviationPosition(0)), 3);
  EXPECT_EQ(radio::Trc105DeviationText(8, ','), "100,0 кГц");
  EXPECT_EQ(radio::Trc105GainText(1, ','), "-9 дБ");
  EXPECT_EQ(radio::Trc105GainText(0, '.'), "-13.5 дБ");
}

}  // namespace
