// The numbers the stand shows with fixed decimals: an exact half of the
// last decimal, as the number reads in decimal, rounds away from zero, in
// the stand's own grids as in its shared formatter.

#include "gasstand/shown_number.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/number_text.h"
#include "gasstand/compensation_mode.h"

namespace {

// The text with the user's decimal separator for the point.
std::string StandShown(std::string text) {
  for (char& c : text)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return text;
}

TEST(StandShownNumbers, ExactHalvesRoundAwayFromZero) {
  struct Case {
    double value;
    int decimals;
    const char* shown;
  };
  const Case cases[] = {
      {0.125, 2, "0.13"},      {-0.125, 2, "-0.13"},  {1.005, 2, "1.01"},      {-2.675, 2, "-2.68"},
      {2.0005, 3, "2.001"},    {-0.0625, 3, "-0.063"}, {0.25, 1, "0.3"},       {-0.05, 1, "-0.1"},
      {1912.5, 0, "1913"},     {12345.675, 2, "12345.68"}, {0.0004, 3, "0.000"}, {-0.0004, 3, "0.000"},
      {0.124999, 2, "0.12"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gasstand::ShownNumber(c.value, c.decimals), StandShown(c.shown)) << c.value << " / " << c.decimals;
}

// The compensation grid: a measured error of an exact half shows and
// enters the result rounded away from zero.
TEST(StandShownNumbers, CompensationGridShowsHalvesAwayFromZero) {
  gasstand::CompensationModel model(false);
  model.SetPlaceSerial(0, 10u << 16 | 5u, nullptr);
  model.ToggleMark(0);
  ASSERT_TRUE(model.Marked(0));
  model.SetError(0, 0, 1.005);
  EXPECT_EQ(model.Cell(6, 0), StandShown("1.01"));
  EXPECT_EQ(model.Cell(9, 0), StandShown("-1.01"));
  model.SetError(1, 0, -2.675);
  EXPECT_EQ(model.Cell(7, 0), StandShown("-2.68"));
  EXPECT_EQ(model.Cell(10, 0), StandShown("2.68"));
}

}  // namespace
