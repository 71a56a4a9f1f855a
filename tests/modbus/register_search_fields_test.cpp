// The numbers typed into the Modbus search: one whole decimal number, or
// refused with the field's range ("24,7" is not 24, "24,7x" not 24); a
// field checked by the search itself passes a whole number outside the
// range on to that check.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "modbus/register_search.h"

namespace {

TEST(ModbusSearchFields, TypedNumbersAreReadWholeOrRefusedWithTheRange) {
  const struct {
    const char* text;
    int32_t min, max;
    bool within;
    std::optional<int32_t> value;
    const char* refusal;
  } cases[] = {
      {"90", 0, 65535, true, 90, ""},
      {" 105 ", 0, 65535, true, 105, ""},
      {"24,7", 0, 65535, true, std::nullopt, "Значение «24,7» не принято: введите число от 0 до 65535"},
      {"24.7", 0, 65535, true, std::nullopt, "Значение «24.7» не принято: введите число от 0 до 65535"},
      {"24,7x", 0, 65535, true, std::nullopt, "Значение «24,7x» не принято: введите число от 0 до 65535"},
      {"70000", 0, 65535, true, std::nullopt, "Значение «70000» не принято: введите число от 0 до 65535"},
      {"", 0, 60000, true, std::nullopt, "Значение «» не принято: введите число от 0 до 60000"},
      // Left to the search's own check (its texts): a whole number.
      {"254", 0, 253, false, 254, ""},
      {"-1", 0, 253, false, -1, ""},
      {"2,5", 0, 253, false, std::nullopt, "Значение «2,5» не принято: введите число от 0 до 253"},
      {"4294967296", 0, 253, false, std::nullopt, "Значение «4294967296» не принято: введите число от 0 до 253"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string refusal;
    EXPECT_EQ(modbus::ReadSearchField(c.text, c.min, c.max, c.within, &refusal), c.value);
    EXPECT_EQ(refusal, c.refusal);
  }
}

}  // namespace
