// The parameter typed for a step of a DMX script: the time of day, the
// pause (',' or '.', the unit "c" after it) and the GOTO frame, each read
// whole or refused with its range ("24,7" is not 24, 25:10 is not 00:10).

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "lighting/dmx_frame.h"
#include "lighting/dmx_typed_fields.h"

namespace {

// Runs one table of typed texts through the three readers and brings each result to an optional
// double, so a single set of checks serves all of them. A row passes when a value is present or
// absent as expected, lies within the tolerance, and comes with exactly the expected refusal text.
TEST(DmxTypedFields, StepParametersAreReadWholeOrRefusedWithTheirRange) {
  enum Field { kTime, kPause, kTarget };
  const struct {
    Field field;
    const char* text;
    // Empty means refused. A target is typed from 1 and returned from 0, so "3" gives 2, while "0"
    // and "-7" give 0 without a refusal.
    std::optional<double> value;  // time as "hh:nn:ss" seconds of the day
    // Empty when the text is accepted. A time quotes just the part at fault with that part's
    // range: "12:60" names 60 and 0 to 59.
    const char* refusal;
  } cases[] = {
      {kPause, "24,7", 24.7, ""},
      {kPause, "24.7", 24.7, ""},
      {kPause, "24,7 c", 24.7, ""},
      {kPause, "24,7x", std::nullopt, "Значение «24,7x» не принято: введите число от 0 до 86400"},
      {kPause, "86401", std::nullopt, "Значение «86401» не принято: введите число от 0 до 86400"},
      {kPause, "-0,5", std::nullopt, "Значение «-0,5» не принято: введите число от 0 до 86400"},
      {kPause, "nan", std::nullopt, "Значение «nan» не принято: введите число от 0 до 86400"},
      {kTime, "07:05:09", 7 * 3600 + 5 * 60 + 9, ""},
      {kTime, "7:5", 7 * 3600 + 5 * 60, ""},
      {kTime, "23", 23 * 3600, ""},
      {kTime, "25:10:10", std::nullopt, "Значение «25» не принято: введите число от 0 до 23"},
      {kTime, "12:60", std::nullopt, "Значение «60» не принято: введите число от 0 до 59"},
      {kTime, "12:24,7", std::nullopt, "Значение «24,7» не принято: введите число от 0 до 59"},
      {kTime, "1:2:3:4", std::nullopt, "Значение «1:2:3:4» не принято: введите число от 0 до 59"},
      {kTime, "", std::nullopt, "Значение «» не принято: введите число от 0 до 23"},
      {kTarget, "3", 2, ""},
      {kTarget, "0", 0, ""},
      {kTarget, "-7", 0, ""},
      {kTarget, "24,7", std::nullopt, "Значение «24,7» не принято: введите число от 1 до 2147483647"},
      {kTarget, "24.7", std::nullopt, "Значение «24.7» не принято: введите число от 1 до 2147483647"},
      {kTarget, "4294967299", std::nullopt, "Значение «4294967299» не принято: введите число от 1 до 2147483647"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Fresh for each row, so a refusal from one row can't show up in the next.
    std::string refusal;
    std::optional<double> value;
    switch (c.field) {
      case kTime:
        // The reader returns a fraction of a day; 86400 turns it into seconds, so 07:05:09 is
        // compared as 25509.
        if (const auto t = lighting::ReadDmxTypedTime(c.text, &refusal)) value = *t * 86400.0;
        break;
      case kPause: value = lighting::ReadDmxTypedPause(c.text, &refusal); break;
      case kTarget:
        if (const auto t = lighting::ReadDmxTypedTarget(c.text, &refusal)) value = *t;
        break;
    }
    // Stops the test on a mismatch, because the next check dereferences the expected value
    // whenever one was read.
    ASSERT_EQ(value.has_value(), c.value.has_value());
    if (value) EXPECT_NEAR(*value, *c.value, 1e-6);
    EXPECT_EQ(refusal, c.refusal);
  }
}

}  // namespace
