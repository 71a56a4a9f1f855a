// Bit-field arithmetic: masking, the digit row, digit-to-bit mapping and the
// field groups of named bits; and the picture patterns of chart labels.

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/bitfields.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"

using namespace bitfields;

TEST(Bitfields, MaskAndDigits) {
  struct Case { uint32_t value; int width; uint32_t masked; const char* text; };
  const Case cases[] = {
      {300, 8, 44, "00101100"},
      {0xFFFF, 16, 0xFFFF, "11111111 11111111"},
      {0x1FF, 9, 0x1FF, "11111111 1"},
      {5, 0, 0, ""},
      {0x80000001, 32, 0x80000001, "10000000 00000000 00000000 00000001"},
      {1, 40, 1, "00000000 00000000 00000000 00000000 00000001"},
      {7, 99, 7, nullptr},  // cut to 64 digits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MaskValue(c.value, c.width), c.masked) << c.value << "/" << c.width;
    if (c.text) {
      EXPECT_EQ(BitText(c.value, c.width), c.text);
    }
  }
  EXPECT_EQ(BitText(7, 99).size(), 64u + 7u);
}

TEST(Bitfields, DigitsMapToBitsFromTheRight) {
  const std::vector<uint8_t> table = BitTable(16);
  ASSERT_EQ(table.size(), 17u);
  EXPECT_EQ(table[0], 15);
  EXPECT_EQ(table[8], kNoBit);
  EXPECT_EQ(table[16], 0);
  // An 8-digit label 80 pixels wide: 10 pixels per digit.
  struct Case { int x; int index; };
  for (const Case& c : {Case{0, -1}, Case{1, 0}, Case{9, 0}, Case{11, 1}, Case{79, 7}, Case{80, -1}, Case{-3, -1}})
    EXPECT_EQ(CharAtColumn(c.x, 80, 8), c.index) << c.x;
  EXPECT_EQ(CharAtColumn(5, 0, 8), -1);
  EXPECT_EQ(CharAtColumn(5, 80, 0), -1);
}

TEST(Bitfields, GroupsFollowNamesUpToTheBracket) {
  const std::vector<std::string> names = {"fo[0]", "fo[1]", "fo[2]", "fo[3]", "fo[4]", "Reserved", "Reserved", "Reserved"};
  std::vector<uint8_t> group_of;
  const std::vector<Group> groups = BuildGroups(&names, 8, group_of);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].first, 0);
  EXPECT_EQ(groups[0].end, 4);
  EXPECT_EQ(groups[1].first, 5);
  EXPECT_EQ(groups[1].end, 7);
  EXPECT_EQ(group_of[2], 0);
  EXPECT_EQ(group_of[6], 1);
  EXPECT_TRUE(BuildGroups(nullptr, 8, group_of).empty());
  EXPECT_EQ(group_of, std::vector<uint8_t>(8, kNoBit));
  EXPECT_EQ(FieldName("afcgearl[0]"), "afcgearl");
  EXPECT_EQ(FieldName("enafc"), "enafc");
  EXPECT_EQ(FieldName(std::string(200, 'a')).size(), 127u);
}

TEST(FloatPattern, ChartLabelPatterns) {
  struct Case { const char* pattern; double value; const char* text; };
  const Case cases[] = {
      {"0.#", 2.0, "2"},        {"0.#", 2.26, "2.3"},     {"0.00#", 12.5, "12.50"}, {"0.00#", 1.2346, "1.235"},
      {"0.0###", 3.0, "3.0"},   {"0.00", -0.001, "0.00"}, {"###,##0.###", 1234567.5, "1 234 567.5"},
      {"###,##0.###", -1000, "-1 000"}, {"0.#", -0.01, "0"},
      // An exact half goes away from zero, as the number reads in decimal.
      {"0", 2.5, "3"},          {"0", -2.5, "-3"},        {"0.00", 0.125, "0.13"}, {"0.0", 2.35, "2.4"},
      {"0.00", 1.005, "1.01"},  {"0.0", 0.05, "0.1"},     {"0.0", 9.95, "10.0"},   {"###,##0.#", 999999.95, "1 000 000"},
      {"0.#", 0.04, "0"},       {"0.0", -0.05, "-0.1"},   {"0", 0.5, "1"},         {"0.000", 1e-10, "0.000"},
      {"0.0", 12.75, "12.8"},   {"0.00", 0.045, "0.05"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(foundation::FormatFloatPattern(c.pattern, c.value), c.text) << c.pattern << " " << c.value;
  EXPECT_EQ(foundation::FormatFloatPattern("0.#", std::nan("")), "NAN");
  EXPECT_EQ(foundation::FormatFloatPattern("0.#", 1e300).size(), 301u);
}

// Fixed decimals as printf's "%.*f" gives them, but with an exact half
// rounded away from zero.
TEST(FloatPattern, FixedPointDecimals) {
  struct Case { double value; int decimals; const char* text; };
  const Case cases[] = {
      {1912.5, 0, "1913"}, {-1912.5, 0, "-1913"}, {0.125, 2, "0.13"},  {-0.125, 2, "-0.13"}, {2.0, 3, "2.000"},
      {12.25, 1, "12.3"},  {0.0625, 3, "0.063"},  {-0.004, 2, "0.00"}, {99.995, 2, "100.00"}, {7, -1, "7"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(foundation::FormatFixedPoint(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
}

// A number shown with as many decimals as it has reads back as itself, and
// a shown text read back and shown again is the same text.
TEST(FloatPattern, ShownTextsReadBackUnchanged) {
  for (int k = -20000; k <= 20000; ++k) {
    const double hundredths = k / 100.0;
    const std::string shown = foundation::FormatFloatPattern("0.00", hundredths);
    EXPECT_EQ(foundation::CStrtod(shown.c_str(), nullptr), hundredths) << shown;
    const std::string tenths = foundation::FormatFloatPattern("0.0", k / 1000.0);
    EXPECT_EQ(foundation::FormatFloatPattern("0.0", foundation::CStrtod(tenths.c_str(), nullptr)), tenths);
    // Steps of 0.05 at one decimal: a half always grows in size.
    const std::string step = foundation::FormatFloatPattern("0.0", k / 20.0);
    const int tenth_steps = k >= 0 ? (k + 1) / 2 : -((-k + 1) / 2);
    EXPECT_EQ(std::lround(foundation::CStrtod(step.c_str(), nullptr) * 10), tenth_steps) << k << " " << step;
  }
}
