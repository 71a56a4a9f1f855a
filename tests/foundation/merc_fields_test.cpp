// The Mercury 200/203 fields: addresses as numbers and texts, packed BCD,
// the relay mode texts and hexadecimal byte texts.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "foundation/merc_fields.h"

namespace {

TEST(MercFields, Addresses) {
  const uint8_t a[4] = {0x26, 0x24, 0x19, 0x29};
  EXPECT_EQ(MercAddressToText(a), "639899945");
  uint8_t b[4] = {9, 9, 9, 9};
  MercAddressFromText("477780", b);
  EXPECT_EQ(BytesToHexText(b, 4), "00074A54");
  EXPECT_EQ(MercAddressToText(b), "477780");
  MercAddressFromText("", b);
  EXPECT_EQ(BytesToHexText(b, 4), "00000000");
  EXPECT_FALSE(IsMercAddressValid(b));
  MercAddressFromText("  -1x", b);
  EXPECT_EQ(BytesToHexText(b, 4), "FFFFFFFF");
  EXPECT_EQ(MercAddressToText(b), "-1");
  EXPECT_FALSE(IsMercAddressValid(b));
  const uint8_t one[4] = {0, 0, 0, 1};
  EXPECT_TRUE(IsMercAddressValid(one));
  EXPECT_EQ(MercAddressValue(a), 0x26241929u);
}

TEST(MercFields, PackedBcd) {
  const uint8_t v[4] = {0x00, 0x12, 0x34, 0x56};
  EXPECT_DOUBLE_EQ(MercBcdToValue(v), 1234.56);
  const uint8_t odd[4] = {0x00, 0x00, 0x01, 0x9A};
  EXPECT_EQ(MercBcdToInt(odd, 4), 200u);
  EXPECT_EQ(MercBcdToInt(odd, 0), 0u);
}

TEST(MercFields, RelayTexts) {
  const struct {
    uint8_t pair[2];
    const char* text;
    const char* short_text;
  } cases[] = {
      {{0x05, 0xFF}, "", ""},
      {{0x15, 0x00}, "Управление по лимитам", "Лимит"},
      {{0x0A, 0x00}, "Выключено", "ВЫКЛ"},
      {{0x00, 0x00}, "Включено", "Вкл"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MercRelayModeText(c.pair), c.text);
    EXPECT_EQ(MercRelayModeShortText(c.pair), c.short_text);
  }
  EXPECT_EQ(MercBitOnOffText(0x80), "Включено");
  EXPECT_EQ(MercBitOnOffText(0x7F), "Выключено");
}

TEST(MercFields, HexTexts) {
  uint8_t buffer[8] = {};
  EXPECT_EQ(HexPairsToBytes("0a1B", buffer, sizeof buffer), 2u);
  EXPECT_EQ(buffer[0], 0x0A);
  EXPECT_EQ(buffer[1], 0x1B);
  EXPECT_EQ(HexPairsToBytes("ABC", buffer, sizeof buffer), 1u);
  EXPECT_EQ(buffer[0], 0xAB);
  EXPECT_EQ(HexPairsToBytes("0G12", buffer, sizeof buffer), 0u);
  EXPECT_EQ(HexPairsToBytes("A1B2", buffer, 1), 1u);
  EXPECT_EQ(buffer[0], 0xA1);
  EXPECT_EQ(HexPairsStringToBytes(std::string(255, 'A'), buffer, sizeof buffer), 8u);
  EXPECT_EQ(HexPairsStringToBytes(std::string(256, 'A'), buffer, sizeof buffer), 0u);
  const uint8_t bytes[2] = {0x0A, 0xFF};
  EXPECT_EQ(BytesToHexText(bytes, 2), "0AFF");
  EXPECT_EQ(BytesToHexText(bytes, 0), "");
}

}  // namespace

namespace {

TEST(MercFields, RadioRecordText) {
  MercRadioRecord record;
  record.bytes[0] = 0;
  record.SetPeriod(60);
  MercAddressFromText("477780", record.Serial(0));
  MercAddressFromText("12345678", record.Serial(1));
  const std::string text = MercRadioRecordText(record);
  EXPECT_EQ(text, "003C0000074A5400BC614EFFFFFFFFFFFFFFFF");
  EXPECT_EQ(text.size(), 38u);
  EXPECT_TRUE(MercRadioRecordFromText(text) == record);
  EXPECT_EQ(MercRadioRecordFromText("003c0000074a5400bc614effffffffffffffff").Period(), 60);
  // Not exactly 38 hexadecimal characters: absent.
  for (const std::string& bad : {text.substr(0, 37), text + "0", std::string(38, 'G'), std::string()}) {
    const MercRadioRecord absent = MercRadioRecordFromText(bad);
    EXPECT_TRUE(absent == MercRadioRecord()) << bad;
  }
  EXPECT_EQ(MercRadioRecord().Period(), 0xFFFF);
}

}  // namespace
