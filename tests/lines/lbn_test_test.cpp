// The ЛБН thirties' channel texts in the four units and both ranges, and
// the smoke threshold the "Расчет DXX" button proposes.

#include "lines/lbn_test.h"

#include <gtest/gtest.h>

namespace {

using lines::LbnTest;

TEST(LbnChannelText, UnitsAndRanges) {
  struct Case {
    uint8_t code;
    bool wide;
    LbnTest::Unit unit;
    const char* text;
  };
  const Case cases[] = {
      {127, false, LbnTest::kOhms, "2.8 кОм"},  // 2948 ohms less 100
      {50, false, LbnTest::kOhms, "724 Ом"},
      {255, false, LbnTest::kOhms, "разрыв > 1мОм"},
      {255, true, LbnTest::kOhms, "10.0  мОм"},
      {200, true, LbnTest::kOhms, "3.3 кОм"},  // 3636 ohms less 300
      {100, true, LbnTest::kOhms, "641 Ом"},
      {0, true, LbnTest::kOhms, "0 Ом"},  // the offset of 4 stops at zero
      {0, false, LbnTest::kMilliamps, "5.33 мА"},
      {255, false, LbnTest::kMilliamps, "-0.05 мА"},
      {255, true, LbnTest::kMilliamps, "-10.82 мА"},
      {255, false, LbnTest::kVolts, "16.00 В"},
      {51, true, LbnTest::kVolts, "3.20 В"},
      {175, false, LbnTest::kAdcCode, "175"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LbnTest::ChannelText(c.code, c.wide, c.unit), c.text) << int(c.code) << " " << c.wide << " " << c.unit;
}

// Readings that land on a half of the last decimal shown round away from
// zero (the C conversion took 1.25 kOhm, an exact binary half, to even and
// 11.45 kOhm, stored a hair below, down). No reading of these units is a
// negative half: the negative currents never end in 5.
TEST(LbnChannelText, HalvesRoundAwayFromZero) {
  const struct {
    uint8_t code;
    const char* text;
  } kCases[] = {{155, "1.3 кОм"}, {235, "11.5 кОм"}, {243, "20.0 кОм"}, {200, "3.3 кОм"}};
  for (const auto& c : kCases) EXPECT_EQ(LbnTest::ChannelText(c.code, true, LbnTest::kOhms), c.text) << int(c.code);
}

TEST(LbnChannelText, ProposedDxx) {
  struct Case {
    uint8_t code, sub_variant, dxx;
  };
  const Case cases[] = {{175, 3, 185}, {160, 3, 170}, {247, 3, 254}, {244, 3, 254},
                        {175, 10, 178}, {250, 10, 253}, {169, 10, 170}, {0, 3, 170}};
  for (const Case& c : cases) EXPECT_EQ(LbnTest::CalcDxx(c.code, c.sub_variant), c.dxx) << int(c.code);
}

// DXX is one memory byte: a typed 300 is refused with the range rather
// than written as its low byte 44, and so is a typing slip.
TEST(LbnDxx, ATypedDxxIsOneWholeNumberOfAByte) {
  LbnTest core(17);
  EXPECT_EQ(core.RequestDxx("300"), "Значение «300» не принято: введите число от 0 до 255");
  EXPECT_EQ(core.RequestDxx("24,7"), "Значение «24,7» не принято: введите число от 0 до 255");
  EXPECT_EQ(core.RequestDxx(" 200 "), "");
}

}  // namespace
