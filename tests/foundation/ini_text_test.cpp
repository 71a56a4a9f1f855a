// initext::TryParseInt: decimal and "$"/"0x" hexadecimal whole texts, the
// 32-bit limits, and what it refuses.

#include "foundation/ini_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

TEST(TryParseInt, DecimalAndHexadecimalTexts) {
  struct Case {
    std::string text;
    bool ok;
    int value;
  };
  const Case cases[] = {
      {"12", true, 12},
      {" \t-7", true, -7},
      {"+9", true, 9},
      {"$ff", true, 255},
      {"$FF", true, 255},
      {"0x1A", true, 26},
      {"0XfF", true, 255},
      {"-$10", true, -16},
      {"$FFFFFFFF", true, -1},
      {"0x80000000", true, INT_MIN},
      {"2147483647", true, INT_MAX},
      {"-2147483648", true, INT_MIN},
      {"2147483648", false, 0},
      {"$100000000", false, 0},
      {"1a", false, 0},   // a hexadecimal digit in a decimal number
      {"$1G", false, 0},
      {"0xg", false, 0},
      {"$", false, 0},
      {"0x", false, 0},
      {"", false, 0},
      {"12 ", false, 0},
      {"\xD0\x90", false, 0},  // a Cyrillic letter
  };
  for (const Case& c : cases) {
    int value = 12345;
    EXPECT_EQ(initext::TryParseInt(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : 12345) << c.text;
  }
}

}  // namespace
