// The packet list of a run meter: rows of 'g' packets only, the comparison
// with the reference packet (cumulative or incremental), the wrap of the
// impulse time stamp and the error against the reference volume.

#include "gasstand/packet_list.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "foundation/number_text.h"

namespace {

using gasstand::PacketList;

// A 'g' packet of meter 10-1: impulse number, time (s, 1/64 steps),
// volume (whole and tenth litres), temperature.
std::array<uint8_t, 26> ListPacket(int16_t impulse, double seconds, double litres, uint8_t type = 'g') {
  // Starts from zeros, so the bytes not set below are the same in each packet and two packets
  // differ only by the arguments.
  std::array<uint8_t, 26> p{};
  p[0] = 26;
  p[1] = type;
  p[2] = 1;
  p[4] = 10;
  p[5] = 20;
  // The whole litres go into bytes 10 to 13, lowest byte first, and the tenths into byte 15.
  // Rounding the tenths matters because a fraction such as 0.3 may be held as slightly less and
  // would lose a tenth if cut.
  const auto whole = static_cast<uint32_t>(litres);
  for (int i = 0; i < 4; ++i) p[10 + i] = static_cast<uint8_t>(whole >> (8 * i));
  p[15] = static_cast<uint8_t>(std::lround((litres - whole) * 10));
  // The stamp has 16 bits, so seconds must stay below 1024: 10.0 s is stored as 640 (0x0280) and
  // 1020.0 s as 65280.
  const auto stamp = static_cast<uint16_t>(std::lround(seconds * 64));
  p[16] = static_cast<uint8_t>(stamp);
  p[17] = static_cast<uint8_t>(stamp >> 8);
  p[18] = static_cast<uint8_t>(impulse);
  p[19] = static_cast<uint8_t>(static_cast<uint16_t>(impulse) >> 8);
  p[20] = 21;
  p[24] = 0x10;
  return p;
}

// A number as the list shows it: the user's separator in place of '.'.
std::string ListNumber(std::string text) {
  // Expected numbers are written with a point and converted here, so the tests hold under any
  // regional setting. The temperature text "21,5" is compared unconverted, as its comma is fixed.
  for (char& c : text)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return text;
}

// The second packet repeats impulse 100, so there is nothing to compare and its columns 6 to 14
// stay empty. The third is measured from row 1, not from the row just before it: "1-3", 1020 - 10
// = 1010 s and 110 - 100 = 10 litres.
TEST(PacketList, FirstPacketIsTheReferenceAndSameImpulseRowsStayShort) {
  PacketList list;
  list.Q = 6.0;
  EXPECT_TRUE(list.AddPacket(ListPacket(100, 10.0, 100)));
  EXPECT_TRUE(list.AddPacket(ListPacket(100, 12.0, 100)));
  EXPECT_TRUE(list.AddPacket(ListPacket(101, 1020.0, 110)));
  ASSERT_EQ(list.Rows().size(), 3u);
  const auto& first = list.Rows()[0];
  EXPECT_EQ(first[0], "1");
  EXPECT_EQ(first[1], "10-1");
  EXPECT_EQ(first[2], ListNumber("10.000") + " / x0280");
  EXPECT_EQ(first[3], "100");
  EXPECT_EQ(first[4], ListNumber("100.000"));
  EXPECT_EQ(first[5], "21,5");
  for (const auto& row : {list.Rows()[0], list.Rows()[1]})
    for (int c = 6; c < 15; ++c) EXPECT_TRUE(row[static_cast<size_t>(c)].empty()) << c;
  const auto& third = list.Rows()[2];
  EXPECT_EQ(third[6], "1-3");
  EXPECT_EQ(third[7], "1");
  EXPECT_EQ(third[8], ListNumber("1010.000"));
  EXPECT_EQ(third[9], ListNumber("10.000"));
  EXPECT_EQ(list.FlowText(), "Образц. расход: " + ListNumber("6.0000") + " м3/ч");
}

TEST(PacketList, TimeStampWrapsEvery1024Seconds) {
  PacketList list;
  list.Q = 1.0;
  // 1000 s is stamp 64000 and 8 s is stamp 512. The difference taken modulo 65536 is 2048 steps,
  // which is 32 s; a plain subtraction would give -992 s.
  list.AddPacket(ListPacket(5, 1000.0, 10));
  list.AddPacket(ListPacket(7, 8.0, 11));
  EXPECT_EQ(list.Rows()[1][8], ListNumber("32.000"));
  EXPECT_EQ(list.Rows()[1][7], "2");
}

TEST(PacketList, ErrorAgainstReferenceVolumeWithPlaceError) {
  struct Case {
    double q, k, e, dv;
    const char *vref, *miss, *raw, *place, *total;
  };
  // In the first case 6 m3/h for 16 s is 26.667 litres. The meter counted 27, a difference of
  // 0.333 or 1.25 %, and the place error 0.5 is added to make 1.75. The second case halves the
  // reference volume through its factor. In the third the reference volume is 0, and the
  // percentages are shown as INF.
  for (const Case& c : {Case{6.0, 1.0, 0.5, 27.0, "26.667", "0.333", "1.250", "0.500", "1.750"},
                        Case{6.0, 0.5, -0.2, 13.0, "13.333", "-0.333", "-2.500", "-0.200", "-2.700"},
                        Case{0.0, 1.0, 0.0, 1.0, "0.000", "1.000", "INF", "0.000", "INF"}}) {
    SCOPED_TRACE(c.vref);
    PacketList list;
    list.Q = c.q;
    list.K = c.k;
    list.E = c.e;
    // Both packets are 16 s apart in every case, and the volume starts from 200 so that the
    // difference is what counts, not the reading.
    list.AddPacket(ListPacket(1, 100.0, 200));
    list.AddPacket(ListPacket(2, 116.0, 200 + c.dv));
    const auto& row = list.Rows()[1];
    EXPECT_EQ(row[9], ListNumber(std::string(c.dv == 27.0 ? "27.000" : c.dv == 13.0 ? "13.000" : "1.000")));
    EXPECT_EQ(row[10], ListNumber(c.vref));
    EXPECT_EQ(row[11], ListNumber(c.miss));
    EXPECT_EQ(row[12], ListNumber(c.raw));
    EXPECT_EQ(row[13], ListNumber(c.place));
    EXPECT_EQ(row[14], ListNumber(c.total));
  }
}

// Cumulative rows are all measured from row 1. Incremental ones are measured from the last row
// that brought a new impulse: row 3 repeats impulse 2, stays empty and does not become the
// reference, so row 4 is "2-4" with 16 s and 27 litres instead of 32 s and 54.
TEST(PacketList, IncrementalSwitchMovesTheReference) {
  for (const int incremental : {0, 1}) {
    PacketList list;
    list.Q = 6.0;
    list.incremental = incremental;
    list.AddPacket(ListPacket(1, 0.0, 10));
    list.AddPacket(ListPacket(2, 16.0, 37));
    list.AddPacket(ListPacket(2, 17.0, 37));  // the reference's impulse when incremental: not compared
    list.AddPacket(ListPacket(3, 32.0, 64));
    ASSERT_EQ(list.Rows().size(), 4u);
    EXPECT_EQ(list.Rows()[1][6], "1-2");
    EXPECT_EQ(list.Rows()[2][6], incremental ? "" : "1-3");
    EXPECT_EQ(list.Rows()[3][6], incremental ? "2-4" : "1-4");
    EXPECT_EQ(list.Rows()[3][8], ListNumber(incremental ? "16.000" : "32.000"));
    EXPECT_EQ(list.Rows()[3][9], ListNumber(incremental ? "27.000" : "54.000"));
  }
}

TEST(PacketList, OtherPacketsAndShortBytesLeaveNoRow) {
  PacketList list;
  EXPECT_FALSE(list.AddPacket(ListPacket(1, 0, 10, 'G')));
  const auto whole = ListPacket(1, 0, 10);
  // The first 20 bytes still hold a valid length byte and the type 'g', so it is the size of the
  // span that gets the packet refused.
  EXPECT_FALSE(list.AddPacket(std::span<const uint8_t>(whole.data(), 20)));
  EXPECT_TRUE(list.Rows().empty());
  // The first 'g' packet after them is still the reference.
  EXPECT_TRUE(list.AddPacket(whole));
  // The step from impulse 1 to -32768 is -32769, which wraps to 32767 in a signed 16-bit number.
  EXPECT_TRUE(list.AddPacket(ListPacket(-32768, 4.0, 11)));
  EXPECT_EQ(list.Rows()[1][3], "-32768");
  EXPECT_EQ(list.Rows()[1][7], "32767") << "the impulse difference is taken in 16 bits";
}

}  // namespace
