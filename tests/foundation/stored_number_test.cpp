// A stored attempt count or period read back within its range.

#include <gtest/gtest.h>

#include <string>

#include "foundation/fast_ini_file.h"
#include "foundation/my_ini_file.h"
#include "foundation/stored_number.h"
#include "support/temp_dir.h"

namespace {

struct StoredNumberCase {
  const char* stored;  // nullptr: no key
  int expected;
};

// Attempts of a window whose box takes 1..50, default 5.
const StoredNumberCase kAttemptCases[] = {
    {nullptr, 5},  {"7", 7},         {" 7 ", 7},        {"1", 1},   {"50", 50},
    {"0", 1},      {"-1", 1},        {"51", 50},        {"999999999", 50},
    {"99999999999999999999", 50},    {"-99999999999", 1},
    {"", 5},       {"abc", 5},       {"7x", 5},         {"1,5", 5}, {"0x10", 5},
};

TEST(StoredNumber, AStoredCountComesBackWithinItsRangeFromEitherIniFormat) {
  testsupport::TempDir dir;
  TFastIniFile fast(dir.File("params.ini"));
  for (const StoredNumberCase& c : kAttemptCases) {
    SCOPED_TRACE(c.stored ? c.stored : "(no key)");
    fast.EraseSection("Form");
    if (c.stored) fast.WriteString("Form", "Attempts", c.stored);
    EXPECT_EQ(foundation::ReadStoredBounded(fast, "Form", "Attempts", 5, 1, 50), c.expected);
    EXPECT_EQ(foundation::BoundStoredText(c.stored != nullptr, c.stored ? c.stored : "", 5, 1, 50), c.expected);
    {
      TMYIniFile my(dir.File("registry.ini"));
      my.EraseSection("Form");
      if (c.stored) my.WriteString("Form", "Attempts", c.stored);
      EXPECT_EQ(foundation::ReadStoredBounded(my, "Form", "Attempts", 5, 1, 50), c.expected);
    }
  }
}

// A default outside the range is brought into it too.
TEST(StoredNumber, TheDefaultIsBroughtIntoTheRange) {
  EXPECT_EQ(foundation::BoundStoredText(false, "", 500, 1, 50), 50);
  EXPECT_EQ(foundation::BoundStoredText(true, "abc", 0, 1, 50), 1);
}

}  // namespace
