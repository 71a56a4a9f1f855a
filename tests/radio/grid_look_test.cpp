// The coloured packet grid: fixed cells, the newest row's mark, data cells
// in their packet type's colours (selected ones inverted), the level
// column's text colour, and the level bar absolute or around the line.

#include "radio/grid_look.h"

#include <gtest/gtest.h>

#include <vector>

#include "radio/levels.h"
#include "radio/packet_catalogue.h"

TEST(PacketGridLook, CellColoursFollowThePacketAndTheSelection) {
  const std::vector<uint8_t> s_packet{12, 'S', 0x2C, 0x01, 21, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<uint8_t> r_packet{25, 'R', 0, 0, 0, 0, 5, 0, 21, 1, 0, 12, 'S'};
  // Fixed cells: grey and bold, the newest row's number lime.
  EXPECT_EQ(radio::PacketGridCellLook(3, 0, false, false, {}, 0, false).background, 0xEFEFEFu);
  EXPECT_TRUE(radio::PacketGridCellLook(3, 0, false, false, {}, 0, false).bold);
  EXPECT_EQ(radio::PacketGridCellLook(0, 4, true, false, s_packet, 90, false).background, 0x00FF00u);
  EXPECT_EQ(radio::PacketGridCellLook(0, 4, false, false, s_packet, 90, false).background, 0xEFEFEFu);
  // Data cells in the type's colours; selected: blue with the row colour as text.
  const auto plain = radio::PacketGridCellLook(4, 4, false, false, s_packet, 90, false);
  EXPECT_EQ(plain.background, radio::PacketRowColor(s_packet));
  EXPECT_EQ(plain.text, radio::PacketTextColor(s_packet));
  EXPECT_FALSE(plain.centred);
  const auto chosen = radio::PacketGridCellLook(4, 4, false, true, s_packet, 90, false);
  EXPECT_EQ(chosen.background, 0xFF0000u);
  EXPECT_EQ(chosen.text, radio::PacketRowColor(s_packet));
  // A retransmitted packet's sender column is light orange.
  EXPECT_EQ(radio::PacketGridCellLook(3, 4, false, false, r_packet, 90, false).background, 0x91C8FFu);
  EXPECT_TRUE(radio::PacketGridCellLook(3, 4, false, false, r_packet, 90, false).centred);
  // The level column's text: white below 115, black from 115, black next
  // to the line; selected purple, white next to the line.
  EXPECT_EQ(radio::PacketGridCellLook(2, 4, false, false, s_packet, 114, false).text, 0xFFFFFFu);
  EXPECT_EQ(radio::PacketGridCellLook(2, 4, false, false, s_packet, 115, false).text, 0u);
  EXPECT_EQ(radio::PacketGridCellLook(2, 4, false, false, s_packet, 90, true).text, 0u);
  EXPECT_EQ(radio::PacketGridCellLook(2, 4, false, true, s_packet, 90, false).text, 0x800080u);
  EXPECT_EQ(radio::PacketGridCellLook(2, 4, false, true, s_packet, 90, true).text, 0xFFFFFFu);
  EXPECT_EQ(radio::PacketGridCellLook(2, 4, false, false, s_packet, 90, false).text_left, 5);
}

TEST(PacketGridLook, LevelBarAbsoluteOrAroundTheLine) {
  EXPECT_FALSE(radio::LevelBarOf(100, 136, 0, false, false, 0, 128));
  EXPECT_FALSE(radio::LevelBarOf(100, 136, 50, false, false, 0, 0));
  const auto half = radio::LevelBarOf(100, 136, 64, false, false, 0, 128);
  ASSERT_TRUE(half);
  EXPECT_EQ(half->left, 102);
  EXPECT_EQ(half->right, 164);
  EXPECT_EQ(half->color, radio::LevelColor(64));
  EXPECT_FALSE(half->reference_x);
  // Above full scale counts as full scale; selected bars are yellow.
  const auto full = radio::LevelBarOf(100, 136, 200, true, false, 0, 128);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->right, 228);
  EXPECT_EQ(full->color, 0x00FFFFu);
  // Relative: from the line to the level, whichever is left.
  const auto below = radio::LevelBarOf(100, 136, 32, false, true, 96, 128);
  ASSERT_TRUE(below);
  EXPECT_EQ(below->left, 132);
  EXPECT_EQ(below->right, 196);
  EXPECT_EQ(below->reference_x, 196);
}
