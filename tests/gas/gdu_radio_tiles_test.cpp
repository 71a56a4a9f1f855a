// What the GDU-31 module tiles show: reading texts by element type and
// state, the hint, the LED colours in both blink phases and the layout.
#include "gas/gdu_radio_tiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/number_text.h"

namespace {

// Expected texts are written with a point, while readings use the system's separator: where that
// is a comma, "0.40" becomes "0,40" before the comparison.
std::string TileSep(std::string t) {
  for (auto& c : t)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return t;
}

// Two-byte fields go low byte first: 35h 04h in bytes 2 and 3 is 0x0435 = 1077, and byte 4 makes
// it module 23-1077.
std::vector<uint8_t> YPacket(uint8_t type, uint16_t state, float value, uint16_t code = 0, uint8_t threshold = 88) {
  std::vector<uint8_t> p(20, 0);
  p[0] = 20;
  p[1] = 'Y';
  p[2] = 0x35, p[3] = 0x04, p[4] = 23;
  p[5] = type;
  p[10] = code & 0xFF, p[11] = code >> 8;
  p[12] = state & 0xFF, p[13] = state >> 8;
  std::memcpy(&p[14], &value, 4);
  p[18] = threshold;
  return p;
}

TEST(GduTilesTest, ReadingTexts) {
  // The same state reads differently by element type, so each row pairs the two. State 10 of type
  // 1 depends on the value as well: -0.2 gives a word, 0.4 a number. Negative readings change
  // their precision: -0.05 keeps two decimals, -0.25 is shown as -0.3. Only FFFEh turns the text
  // grey.
  struct Case {
    uint8_t type;
    uint16_t state;
    float value;
    const char* text;
    bool grey;
  } cases[] = {
      {0, 0x0044, 0.5f, "Er2", false},   {0, 0x0100, 0.5f, "Er0", false},   {0, 0x0001, 0, "Er1", false},
      {0, 0x8000, 0, "Er9", false},      {0, 0xFFFF, 0, "---", false},      {0, 0xFFFE, 1.5f, "1.50", true},
      {0, 0, -0.05f, "-0.05", false},    {0, 0, -0.25f, "-0.3", false},     {1, 10, -0.2f, "ПРОГ", false},
      {1, 10, 0.4f, "0.40", false},      {1, 51, 0.4f, "Er9", false},       {1, 90, 0.4f, "Er9", false},
      {1, 0, -0.25f, "-0.3", false},     {1, 0xFFFF, 0, "---", false},
  };
  for (const auto& c : cases) {
    const auto r = gas::GduReadingOf(YPacket(c.type, c.state, c.value));
    EXPECT_TRUE(r.shown);
    EXPECT_EQ(r.text, TileSep(c.text)) << int(c.type) << " " << c.state;
    EXPECT_EQ(r.grey, c.grey) << int(c.type) << " " << c.state;
  }
  // An element type other than 0 and 1, or a packet too short to hold the fields, gives no reading
  // instead of an error text.
  EXPECT_FALSE(gas::GduReadingOf(YPacket(2, 0, 0)).shown);
  EXPECT_FALSE(gas::GduReadingOf(std::vector<uint8_t>(10, 0)).shown);
}

TEST(GduTilesTest, HintOfAMipexModule) {
  const auto hint = gas::GduTileHint({1077, 23}, YPacket(1, 0, 0.5f, 2000));
  EXPECT_NE(hint.find("Серийный номер: 23-1077\n"), std::string::npos) << hint;
  EXPECT_NE(hint.find("Датчик: MIPEX\n"), std::string::npos);
  EXPECT_NE(hint.find(TileSep("Показания: 0.50\n")), std::string::npos);
  EXPECT_NE(hint.find("Код температуры ЧЭ : 2000\n"), std::string::npos);
  EXPECT_NE(hint.find(TileSep("Температура ЧЭ : 17.3 °C\n")), std::string::npos);
  EXPECT_NE(hint.find("Порог: "), std::string::npos);
  // Bytes 10 and 11 mean different things by type: a temperature code for type 1 above, the
  // software version for type 0 here.
  EXPECT_NE(gas::GduTileHint({1, 1}, YPacket(0, 0, 0, 7)).find("Версия ПО ЧЭ: 7\n"), std::string::npos);
}

TEST(GduTilesTest, LedColoursBlink) {
  // Codes 5 to 7 are the colours 1 to 3 plus 4 for blinking: lit in the true phase, grey in the
  // false one. Code 4 adds blinking to the grey 0 and so stays grey.
  for (uint8_t code : {0, 4}) EXPECT_EQ(gas::KioLedColour(code, true), 0x808080u);
  EXPECT_EQ(gas::KioLedColour(1, false), 0x00FF00u);
  EXPECT_EQ(gas::KioLedColour(2, false), 0xFF0000u);
  EXPECT_EQ(gas::KioLedColour(3, false), 0xFFFF00u);
  EXPECT_EQ(gas::KioLedColour(5, true), 0x00FF00u);
  EXPECT_EQ(gas::KioLedColour(5, false), 0x808080u);
  EXPECT_EQ(gas::KioLedColour(6, true), 0xFF0000u);
  EXPECT_EQ(gas::KioLedColour(7, true), 0xFFFF00u);
  // The low three bits of F9h are 001, so it shows steady green like code 1.
  EXPECT_EQ(gas::KioLedColour(0xF9, false), 0x00FF00u);
}

TEST(GduTilesTest, Layout) {
  EXPECT_TRUE(gas::ArrangeTiles(0, 107, 124, 500).empty());
  // Tiles step by their size plus a gap of 8: the third column starts at 8 + 2 * 115 = 238, and
  // the fourth tile opens the second row at 8 + 132 = 140.
  const auto p = gas::ArrangeTiles(5, 107, 124, 16 + 3 * 107);
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p[2].left, 8 + 2 * 115);
  EXPECT_EQ(p[3].left, 8);
  EXPECT_EQ(p[3].top, 8 + 132);
  // Narrower than one tile: one column.
  const auto narrow = gas::ArrangeTiles(2, 107, 124, 50);
  EXPECT_EQ(narrow[1].left, 8);
  EXPECT_EQ(narrow[1].top, 140);
}

}  // namespace
