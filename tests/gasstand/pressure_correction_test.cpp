// The pressure correction: unit factors and the figures an engineer checks
// by hand (design entries, normal pressure in kPa) and the refusal of
// entries that are no pressure.

#include "gasstand/pressure_correction.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/typed_number.h"

namespace {

TEST(PressureCorrection, UnitsConvertToMillimetresOfMercury) {
  struct Case {
    int unit;
    double value, mmhg;
  };
  for (const Case& c : {Case{0, 750.0, 750.0}, Case{1, 133.32, 1000.0}, Case{2, 0.0013332, 1.0},
                        Case{3, 13.5951, 1.0}, Case{4, 1.0, 760.0}, Case{5, 42.0, 42.0}, Case{-1, 42.0, 42.0}})
    EXPECT_NEAR(gasstand::PressureToMmHg(c.value, c.unit), c.mmhg, c.mmhg * 2e-5) << c.unit;
}

TEST(PressureCorrection, AbsolutePressureCoefficientAndPercent) {
  struct Case {
    std::string barometric;
    int barometric_unit;
    std::string excess;
    int excess_unit;
    double absolute, kp, percent;
  };
  for (const Case& c : {
           // The dialog's design entries: 751,1 mm Hg and 190,8 mm water.
           Case{"751,1", 0, "190,8", 3, 765.1345, 1.0067559, 0.67559},
           Case{"101.325", 1, "0", 0, 760.0021, 1.0000028, 0.00028},
           Case{"760,0", 0, "0", 3, 760.0, 1.0, 0.0},
           Case{" 760.0 ", 0, "-10", 0, 750.0, 750.0 / 760, (750.0 / 760 - 1) * 100},
       }) {
    const auto r = gasstand::ComputePressureCorrection(c.barometric, c.barometric_unit, c.excess, c.excess_unit);
    EXPECT_EQ(r.refusal, "") << c.barometric;
    EXPECT_NEAR(r.absolute_mmhg, c.absolute, 1e-3) << c.barometric;
    EXPECT_NEAR(r.kp, c.kp, 1e-6) << c.barometric;
    EXPECT_NEAR(r.percent, c.percent, 1e-4) << c.barometric;
  }
}

// An entry that is not one pressure alone is refused with its range, never
// counted as 0 or as its leading digits: "751,1x" is no 751,1 and an empty
// entry no 0 (which would write a correction of -100 %).
TEST(PressureCorrection, EntriesThatAreNoPressureAreRefusedWithTheRange) {
  const struct {
    const char* barometric;
    const char* excess;
    const char* refused;  // the text named in the refusal
    double min;
  } cases[] = {
      {"", "0", "", 0},
      {"751,1x", "0", "751,1x", 0},
      {"751.1.", "0", "751.1.", 0},
      {"-1", "0", "-1", 0},
      {"100001", "0", "100001", 0},
      {"751,1", "abc", "abc", -gasstand::kPressureFieldLimit},
      {"751,1", "190,8 мм", "190,8 мм", -gasstand::kPressureFieldLimit},
      {"751,1", "", "", -gasstand::kPressureFieldLimit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.barometric) + " / " + c.excess);
    const auto r = gasstand::ComputePressureCorrection(c.barometric, 0, c.excess, 3);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.refusal, foundation::FieldRangeMessage(c.refused, c.min, gasstand::kPressureFieldLimit));
    EXPECT_EQ(r.percent, 0.0);
  }
}

}  // namespace
