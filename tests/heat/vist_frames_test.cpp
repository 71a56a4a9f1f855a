// VIST text and binary replies on fixtures: HL0 numbers, names and values,
// /MON slots under their mask in both byte orders, the /SYS SPC texts, the
// display codes and lines, and the grid's row texts.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "heat/vist_frames.h"
#include "heat/vist_session.h"

namespace {

// Runs the VIST parsing and formatting functions on fixed texts and byte arrays, with no port
// open. Text replies go into a VIST_REPLY that several parsers fill in turn, /MON blocks are built
// by VistMon and read back one slot at a time, and the display decoder, address parser and row
// texts are checked on small literals. Some outputs carry over from one call to the next, so the
// order of calls inside a test matters.
TEST(VistFrames, TextReplies) {
  heat::VIST_REPLY r;
  heat::VistParseHL0(r, "HL0[12:3]\r\n>");
  EXPECT_EQ(r.network, 12);
  EXPECT_EQ(r.virtual_number, 3);
  heat::VIST_REPLY only_network;
  heat::VistParseHL0(only_network, "HL0[12]\r\n>");
  EXPECT_EQ(only_network.network, 12);
  EXPECT_EQ(only_network.virtual_number, 0);
  heat::VIST_REPLY other;
  heat::VistParseHL0(other, "?>");
  EXPECT_EQ(other.network, 0);
  int value = 0;
  // Lower-case "ver" finds {VER=17}, so the case of the name does not matter here, and the prompt
  // may follow the brace with or without a line break.
  EXPECT_TRUE(heat::VistParseInt(r, "ver", "{VER=17}\r\n>", &value));
  EXPECT_EQ(value, 17);
  EXPECT_TRUE(heat::VistParseInt(r, "VER", "{VER=17}>", &value));
  EXPECT_FALSE(heat::VistParseInt(r, "VER", "{DATE=1}>", &value));
  heat::VistReplyName(r, "{" + std::string(40, 'N') + "=1}>");
  EXPECT_EQ(std::strlen(r.name), 31u);
  EXPECT_TRUE(heat::VistParseDate(r, "{DATE=13.12.26}>"));
  EXPECT_EQ(r.day, 13);
  EXPECT_EQ(r.month, 12);
  EXPECT_EQ(r.year, 26);
  EXPECT_FALSE(heat::VistParseTime(r, "{TIME=}>"));
  EXPECT_FALSE(heat::VistParseTime(r, "TIME 12"));
}

// Lays out a block: byte 0 is 0x80 for little-endian slots and 0 for big-endian, bytes 3 and 4
// hold the mask high byte first in either case, and the slots follow from offset 5. The caller
// gives them lowest mask bit first and already in the chosen byte order; nothing here checks that.
std::vector<uint8_t> VistMon(bool little, uint16_t mask, std::vector<std::vector<uint8_t>> slot_bytes) {
  std::vector<uint8_t> data{static_cast<uint8_t>(little ? 0x80 : 0), 0, 0, static_cast<uint8_t>(mask >> 8),
                            static_cast<uint8_t>(mask)};
  for (const auto& s : slot_bytes) data.insert(data.end(), s.begin(), s.end());
  return data;
}

TEST(VistFrames, MonSlots) {
  // Only slot 3: it lies at offset 5, everything else is absent.
  const auto only3 = VistMon(true, 0x0008, {{0x39, 0x30, 0x00, 0x00, 2}});
  // 0x3039 is 12345, and the exponent byte 2 divides it by 100.
  EXPECT_DOUBLE_EQ(heat::VistMonValue(only3, 3, heat::kVistMonG), 123.45);
  for (const int slot : {0, 1, 2, 4, 7, 15}) EXPECT_EQ(heat::VistMonValue(only3, slot, heat::kVistMonG), -1000.0);
  // The same values in both byte orders.
  const auto little = VistMon(true, 0x0041, {{0x10, 0x27, 0, 0, 1}, {0x34, 0x12, 2}});
  const auto big = VistMon(false, 0x0041, {{0, 0, 0x27, 0x10, 1}, {0x12, 0x34, 2}});
  EXPECT_DOUBLE_EQ(heat::VistMonValue(little, 0, heat::kVistMonC), 1000.0);
  EXPECT_DOUBLE_EQ(heat::VistMonValue(big, 0, heat::kVistMonC), 1000.0);
  // Slot 6 follows slot 0's five bytes, at offset 10, and is three bytes long: 0x1234 is 4660,
  // divided by 100.
  EXPECT_DOUBLE_EQ(heat::VistMonValue(little, 6, heat::kVistMonC), 46.6);
  EXPECT_DOUBLE_EQ(heat::VistMonValue(big, 6, heat::kVistMonC), 46.6);
  // An exponent of 25 divides by 10^20; a slot cut off by the data's end is absent.
  const auto huge = VistMon(true, 0x0001, {{1, 0, 0, 0, 25}});
  EXPECT_DOUBLE_EQ(heat::VistMonValue(huge, 0, heat::kVistMonG), 1e-20);
  const auto cut = VistMon(true, 0x0080, {{1, 2, 3}});
  EXPECT_EQ(heat::VistMonValue(cut, 7, heat::kVistMonG), -1000.0);
}

TEST(VistFrames, SysSpcAndDisplay) {
  const std::string texts = std::string("v2.5") + '\0' + "X" + '\0' + "123456" + '\0';
  const heat::VistSysInfo info = heat::VistSysSpc(std::vector<uint8_t>(texts.begin(), texts.end()));
  // The part after the point counts as a whole number: "v2.5" is 2 * 100 + 5, while "2.50" below
  // gives 250. The serial is the third text.
  EXPECT_EQ(info.version, 205);
  ASSERT_TRUE(info.serial.has_value());
  EXPECT_EQ(*info.serial, 123456);
  const std::string open_ended = "2.50";
  const heat::VistSysInfo partial = heat::VistSysSpc(std::vector<uint8_t>(open_ended.begin(), open_ended.end()));
  EXPECT_EQ(partial.version, 250);
  EXPECT_FALSE(partial.serial.has_value());
  // A version of more digits than a number holds gives a bounded value.
  const std::string huge = "99999999999999999999.99999999999999999999";
  // Equals both parts held at 1000000: 1000000 * 100 + 1000000.
  EXPECT_EQ(heat::VistSysSpc(std::vector<uint8_t>(huge.begin(), huge.end())).version, 101000000);

  EXPECT_EQ(heat::VistDisplayChar(39), "°");
  EXPECT_EQ(heat::VistDisplayChar(9), ".");
  EXPECT_EQ(heat::VistDisplayChar(14), "¬");
  EXPECT_EQ(heat::VistDisplayChar(0xC2), "В");
  heat::VistDisplay display;
  display.lines = {"a", "b", "c", "d"};
  const uint8_t data[] = {1, 2, 3, 'x', 10, 10, 'z', 39, 0, 'q'};
  heat::VistDecodeDisplay(data, display);
  EXPECT_TRUE(display.cursor_shown);
  EXPECT_EQ(display.cursor_line, 2);
  EXPECT_EQ(display.lines[0], "x");
  EXPECT_EQ(display.lines[1], "b") << "an empty line keeps its text";
  EXPECT_EQ(display.lines[2], "z°");
  EXPECT_EQ(display.lines[3], "d");
}

TEST(VistFrames, AddressAndRows) {
  uint8_t network = 0, virtual_number = 9;
  EXPECT_TRUE(heat::VistAddress("7", &network, &virtual_number));
  EXPECT_EQ(network, 7);
  EXPECT_EQ(virtual_number, 0);
  EXPECT_TRUE(heat::VistAddress("255:1", &network, &virtual_number));
  EXPECT_EQ(network, 255);
  EXPECT_EQ(virtual_number, 1);
  // Blanks around either number are accepted. The 12 and 3 left here are what the refused texts
  // below must not change.
  EXPECT_TRUE(heat::VistAddress(" 12 : 3 ", &network, &virtual_number));
  EXPECT_EQ(network, 12);
  EXPECT_EQ(virtual_number, 3);
  // Each number whole and a byte, or the text is refused and the numbers
  // stay: 300 is not 44, "12a" not 12.
  for (const char* text : {"300:0", "12:256", "12a", "12:3x", "", ":3", "12:", "-1:0", "1:2:3"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(heat::VistAddress(text, &network, &virtual_number));
    EXPECT_EQ(network, 12);
    EXPECT_EQ(virtual_number, 3);
  }
  // Rows 18 and 1 read values[17] and values[0]. Row 24 joins values 23, 24 and 25 into a date and
  // adds 2000 to the year; row 28 reads values[31].
  std::array<double, 32> values{};
  values[17] = -3.5;
  values[0] = 12.345;
  values[23] = 13;
  values[24] = 12;
  values[25] = 26;
  values[31] = 2.05;
  EXPECT_EQ(heat::VistRowText(18, values), "") << "a negative ambient temperature stays empty";
  EXPECT_EQ(heat::VistRowText(1, values), "12.35");
  EXPECT_EQ(heat::VistRowText(24, values), "13/12/2026");
  EXPECT_EQ(heat::VistRowText(28, values), "2.05");
  EXPECT_STREQ(heat::VistRowName(2), "Итог подающего объема, мЗ");
}

}  // namespace
