// The poller and map records: their bytes, the fillers, the positions of
// map items, the link numbers and the map file as the generator builds it.

#include "channels/poller_map_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "channels/font_record.h"
#include "foundation/my_ini_file.h"
#include "platform/codepage.h"

namespace {

// Checks binary layouts by filling records, turning them into a byte string and reading numbers
// back at literal offsets, so a shifted field fails even where the writer and the reader agree
// with each other. The two small readers take little-endian values and do not check the length, so
// the size of the whole string is asserted before they go deep into it. Poller records are also
// read back and compared with their source as memory; a map is collected item by item and then
// turned into bytes at once. The last tests cover the parsing of link numbers and a font record's
// way through an ini file.
int32_t LeI32(const std::string& bytes, size_t at) {
  // Collected unsigned from the highest byte down, so the shifts stay defined and a sign appears
  // in the final cast: FF FF FF FF gives -1.
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
  return static_cast<int32_t>(v);
}
int LeU16(const std::string& bytes, size_t at) {
  // The casts matter where char is signed: without them a low byte of 80 or more would set the
  // upper bits too. Bytes 02 01 give 2 + 256 = 258.
  return static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8);
}

TEST(PollerRecord, DeviceAndChannelBytesAndRoundTrip) {
  STrRecord device;
  FillTrDevice(device, "ЛБН 1", 1, 3, 17, 0x0F, 0x80);
  STrRecord channel;
  FillTrChannel(channel, "Дверь", 2, 11, SData(3, 9, 1, 258), 255);
  std::string out;
  WriteTrRecord(device, out);
  WriteTrRecord(channel, out);
  // A record takes 93 bytes: the length byte, 64 bytes of name and 28 bytes of numbers. The
  // channel record therefore starts at 93, the base of the offsets below.
  ASSERT_EQ(out.size(), 186u);
  const std::string name = cp::Utf8ToCp1251("ЛБН 1");
  // The length counts CP1251 bytes, one for a letter: 5 here, while the same text takes 8 bytes in
  // UTF-8.
  EXPECT_EQ(static_cast<uint8_t>(out[0]), name.size());
  EXPECT_EQ(out.substr(1, name.size()), name);
  EXPECT_EQ(LeI32(out, 65), 1);
  // This number tells the two sorts of record apart: 1 in the device, 0 in the channel below.
  EXPECT_EQ(LeI32(out, 69), 1);
  EXPECT_EQ(LeI32(out, 73), 0);
  EXPECT_EQ(LeI32(out, 77), 3);
  EXPECT_EQ(static_cast<uint8_t>(out[81]), 17);
  EXPECT_EQ(static_cast<uint8_t>(out[82]), 0x0F);
  EXPECT_EQ(static_cast<uint8_t>(out[83]), 0x80);
  // The channel form keeps its address and last number in bytes 81 to 92. A device fills the first
  // three of them, and the rest must be zero.
  for (int i = 84; i < 93; ++i) EXPECT_EQ(out[i], 0) << i;
  // The channel record.
  EXPECT_EQ(LeI32(out, 93 + 65), 2);
  EXPECT_EQ(LeI32(out, 93 + 69), 0);
  EXPECT_EQ(LeI32(out, 93 + 77), 11);
  EXPECT_EQ(LeU16(out, 93 + 81), 3);
  EXPECT_EQ(LeU16(out, 93 + 83), 9);
  EXPECT_EQ(LeU16(out, 93 + 85), 1);
  EXPECT_EQ(LeU16(out, 93 + 87), 258);
  EXPECT_EQ(LeI32(out, 93 + 89), 255);

  std::span<const uint8_t> in(reinterpret_cast<const uint8_t*>(out.data()), out.size());
  STrRecord back;
  // Reading moves the span past the record, so the same call gives the device, then the channel,
  // then false.
  ASSERT_TRUE(ReadTrRecord(back, in));
  EXPECT_EQ(TrRecordName(back), "ЛБН 1");
  // The whole structure is compared, the space behind the name included, so the filler and the
  // reader must leave the same bytes there.
  EXPECT_EQ(std::memcmp(&back, &device, sizeof back), 0);
  ASSERT_TRUE(ReadTrRecord(back, in));
  EXPECT_EQ(std::memcmp(&back, &channel, sizeof back), 0);
  EXPECT_FALSE(ReadTrRecord(back, in));  // nothing left
}

TEST(PollerRecord, LongNamesAreCutTo64AndLengthBytesAbove64AreRead64) {
  STrRecord r;
  FillTrDevice(r, std::string(70, 'N'), 1, 3, 1, 0, 0);
  std::string out;
  WriteTrRecord(r, out);
  EXPECT_EQ(static_cast<uint8_t>(out[0]), 64);
  EXPECT_EQ(out.substr(1, 64), std::string(64, 'N'));
  out[0] = static_cast<char>(200);  // a damaged length
  std::span<const uint8_t> in(reinterpret_cast<const uint8_t*>(out.data()), out.size());
  STrRecord back;
  ASSERT_TRUE(ReadTrRecord(back, in));
  EXPECT_EQ(TrRecordName(back).size(), 64u);
  // One byte less than a record: a partial record is refused.
  std::span<const uint8_t> short_in(reinterpret_cast<const uint8_t*>(out.data()), 92);
  EXPECT_FALSE(ReadTrRecord(back, short_in));
}

TEST(MapItem, StyleValuesByTypeAndNameCut) {
  struct StyleCase {
    int type;
    int sub_kind;
    int first;
    int second;
  };
  // The sub-kind is varied for type 11, where 0, 1 and 7 give 4, 3 and 5. Types 14 and 1 leave
  // both styles at zero.
  const std::vector<StyleCase> cases = {{10, 0, 1, 2},  {11, 0, 4, 0},  {11, 1, 3, 0},  {11, 7, 5, 0},
                                        {12, 0, 5, 0},  {13, 0, 6, 0},  {15, 0, 8, 0},  {16, 0, 9, 10},
                                        {19, 0, 11, 0}, {20, 0, 12, 0}, {22, 0, 13, 0}, {24, 0, 14, 0},
                                        {25, 0, 15, 0}, {26, 0, 16, 0}, {14, 0, 0, 0},  {1, 0, 0, 0}};
  for (const StyleCase& c : cases) {
    SMapItem item;
    FillMapItem(item, SData(1, 2, 3, 4), static_cast<uint8_t>(c.type), static_cast<uint8_t>(c.sub_kind), 32, 80, 0,
                20, std::string(45, 'x'));
    EXPECT_EQ(item.style[0], c.first) << c.type << "/" << c.sub_kind;
    EXPECT_EQ(item.style[1], c.second) << c.type << "/" << c.sub_kind;
    EXPECT_EQ(item.style[2], 0);
    EXPECT_EQ(strnlen(item.name, sizeof item.name), 39u);
    EXPECT_EQ(item.value2, 20);
    for (int16_t link : item.links) EXPECT_EQ(link, 0);
  }
}

TEST(MapFile, HeaderPositionsAndCount) {
  EXPECT_EQ(sizeof(SMapHeader), 500u);
  channels::TMapFileBuilder map("КОРПУС 2");
  // 21 items are one more than a row holds. Steps are 40 across and 48 down from 32, so the 20th
  // item stands at 32 + 19 * 40 = 792 and the 21st returns to 32, one row lower at 80.
  for (int i = 0; i < 21; ++i) {
    SMapItem item;
    FillMapItem(item, SData(1, 1, 1, static_cast<uint16_t>(i + 1)), 12, 0, 0, 0, 0, 20, "Зона");
    map.Add(item);
  }
  const std::string bytes = map.Bytes(SData(1, 1, 0, 0));
  ASSERT_EQ(bytes.size(), 500u + 21 * 170);
  EXPECT_EQ(bytes.substr(0, 2), "MB");
  EXPECT_EQ(LeU16(bytes, 258), 21);
  EXPECT_EQ(bytes.substr(310, 8), cp::Utf8ToCp1251("КОРПУС 2"));
  EXPECT_EQ(bytes[318], 0);
  EXPECT_EQ(bytes[350], 3);
  EXPECT_EQ(LeU16(bytes, 362), 1);
  EXPECT_EQ(LeU16(bytes, 364), 1);
  EXPECT_EQ(LeI32(bytes, 370), 10);
  // The first, the 20th and the 21st item.
  EXPECT_EQ(LeI32(bytes, 500 + 10), 32);
  EXPECT_EQ(LeI32(bytes, 500 + 14), 32);
  EXPECT_EQ(LeI32(bytes, 500 + 19 * 170 + 10), 792);
  EXPECT_EQ(LeI32(bytes, 500 + 19 * 170 + 14), 32);
  EXPECT_EQ(LeI32(bytes, 500 + 20 * 170 + 10), 32);
  EXPECT_EQ(LeI32(bytes, 500 + 20 * 170 + 14), 80);
  EXPECT_EQ(LeU16(bytes, 500 + 20 * 170 + 6), 21);
  EXPECT_EQ(static_cast<uint8_t>(bytes[500 + 8]), 12);
  EXPECT_EQ(LeI32(bytes, 500 + 72), 5);
}

TEST(MapFile, LinkNumbersOfTheLinkCell) {
  struct LinkCase {
    const char* text;
    std::vector<int16_t> links;
    bool whole = true;
  };
  // A part that is no whole number gives no links: never its leading digits
  // (" 12x" as 12) nor its low 16 bits ("70000" as 4464).
  const std::vector<LinkCase> cases = {{"7", {7, 0, 0, 0}},
                                       {"1,2,3,4,5", {1, 2, 3, 4}},
                                       {"", {0, 0, 0, 0}},
                                       {"5,,9", {5, 0, 9, 0}},
                                       {" 12 , -3", {12, -3, 0, 0}},
                                       {" 12x,3", {0, 0, 0, 0}, false},
                                       {"3,abc", {0, 0, 0, 0}, false},
                                       {"3,70000", {0, 0, 0, 0}, false},
                                       {"32768", {0, 0, 0, 0}, false},
                                       {"7;8", {0, 0, 0, 0}, false}};
  for (const LinkCase& c : cases) {
    // Filled with ones so that a place the parser leaves alone shows up, in the refused cases too.
    int16_t links[4] = {1, 1, 1, 1};
    // One bad part discards the whole cell: "3,abc" loses its 3 as well. An empty part counts as
    // 0, and a fifth number is dropped without making the result false.
    EXPECT_EQ(channels::ParseMapLinks(c.text, links), c.whole) << c.text;
    EXPECT_EQ(std::vector<int16_t>(links, links + 4), c.links) << c.text;
  }
}

TEST(FontRecord, DefaultsAndRoundTripThroughIni) {
  TMYIniFile empty("", true);
  SFontRec rec;
  ASSERT_TRUE(LoadFontRec(rec, &empty, "Tree"));
  EXPECT_EQ(FontRecFaceName(rec), "MS Sans Serif");
  // The unary plus hands over a copy. EXPECT_EQ takes references, which cannot be bound to a field
  // of a packed structure.
  EXPECT_EQ(+rec.height, -11);
  EXPECT_EQ(+rec.size, 8);
  EXPECT_EQ(+rec.pixelsPerInch, 0);

  SFontRec custom;
  SetFontRecFaceName(custom, "Шрифт с очень длинным названием больше тридцати");
  custom.color = 0x0000FF;
  // A negative height is the character height in pixels: 12 points at 96 pixels per inch are 12 *
  // 96 / 72 = 16.
  custom.height = -16;
  custom.size = 12;
  custom.style = kFontBold | kFontUnderline;
  custom.pixelsPerInch = 96;
  TMYIniFile ini("", true);
  ASSERT_TRUE(SaveFontRec(custom, &ini, "Tree"));
  TMYIniFile reread("", true);
  // The second ini object gets nothing but the file bytes, so the record has to survive being
  // written as text and parsed again.
  reread.LoadFromBytes(ini.ToFileBytes());
  SFontRec back;
  ASSERT_TRUE(LoadFontRec(back, &reread, "Tree"));
  EXPECT_EQ(std::memcmp(&back, &custom, sizeof back), 0);
  // The face name was already cut when it was set, which is why the comparison above holds. The
  // limit of 31 counts CP1251 bytes, not UTF-8 ones.
  EXPECT_EQ(cp::Utf8ToCp1251(FontRecFaceName(back)).size(), 31u);
  EXPECT_FALSE(LoadFontRec(back, nullptr, "Tree"));
}

}  // namespace
