// The answer time-outs typed into the meter windows (CE102, CE303, Mercury
// 225, SET-4TM and its search): one whole number of milliseconds, raised
// to the window's least, refused with the window's range otherwise.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "electricity/meter_fields.h"

namespace {

TEST(MeterTimeout, TypedTimeOutsAreReadWholeAndRefusedOutsideTheWindowsRange) {
  const struct {
    const char* text;
    int min_ms;
    std::optional<int> value;
    const char* refusal;
  } cases[] = {
      {"250", 10, 250, ""},
      {" 250 ", 10, 250, ""},
      {"5", 10, 10, ""},  // below the least: raised to it
      {"0", 100, 100, ""},
      {"60000", 10, 60000, ""},
      {"24,7", 10, std::nullopt, "Значение «24,7» не принято: введите число от 10 до 60000"},
      {"24.7", 10, std::nullopt, "Значение «24.7» не принято: введите число от 10 до 60000"},
      {"24,7x", 10, std::nullopt, "Значение «24,7x» не принято: введите число от 10 до 60000"},
      {"250ms", 10, std::nullopt, "Значение «250ms» не принято: введите число от 10 до 60000"},
      {"-5", 10, std::nullopt, "Значение «-5» не принято: введите число от 10 до 60000"},
      {"60001", 100, std::nullopt, "Значение «60001» не принято: введите число от 100 до 60000"},
      // Past 32 bits: refused, never wrapped to a short time-out.
      {"4294967306", 10, std::nullopt, "Значение «4294967306» не принято: введите число от 10 до 60000"},
      {"", 10, std::nullopt, "Значение «» не принято: введите число от 10 до 60000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string refusal;
    EXPECT_EQ(electricity::ReadMeterTimeout(c.text, c.min_ms, &refusal), c.value);
    EXPECT_EQ(refusal, c.refusal);
  }
}

}  // namespace
