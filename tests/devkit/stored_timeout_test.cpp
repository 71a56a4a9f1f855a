// A device window's stored answer time-out read back within its range.

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "devkit/stored_timeout.h"
#include "foundation/fast_ini_file.h"
#include "support/temp_dir.h"

namespace {

TEST(StoredTimeout, AStoredValueComesBackWithinTheWindowsRange) {
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  const devkit::TimeoutRange at_least_50{50, devkit::kLongestAnswerTimeoutMs};
  const devkit::TimeoutRange at_least_10{10, devkit::kLongestAnswerTimeoutMs};
  struct Case {
    const char* stored;  // nullptr: no key
    devkit::TimeoutRange range;
    int expected;
  } cases[] = {
      {nullptr, at_least_50, 500},               // the window's default
      {"300", at_least_50, 300},                 // a value in range stays
      {"20", at_least_10, 20},
      {"-1", at_least_50, 50},                   // would wait for ever
      {"-1", at_least_10, 10},
      {"0", at_least_50, 50},                    // would not wait at all
      {"10", at_least_50, 50},
      {"2147483647", at_least_50, devkit::kLongestAnswerTimeoutMs},   // 24 days
      {"99999999999", at_least_10, devkit::kLongestAnswerTimeoutMs},  // past an int
      {"-99999999999", at_least_10, 10},
      {"60000", at_least_50, 60000},
      // No number alone: nothing to bring into the range, the default.
      {"abc", at_least_50, 500},
      {"", at_least_50, 500},
      {"300ms", at_least_50, 500},
      {"1,5", at_least_10, 500},
      {" 300 ", at_least_50, 300},
      {"99999999999999999999999", at_least_10, devkit::kLongestAnswerTimeoutMs},
  };
  for (const Case& c : cases) {
    ini.EraseSection("Merc230");
    if (c.stored) ini.WriteString("Merc230", "ExchangeTimeOut", c.stored);
    EXPECT_EQ(devkit::ReadStoredTimeout(ini, "Merc230", "ExchangeTimeOut", 500, c.range), c.expected)
        << (c.stored ? c.stored : "(none)");
  }
}

TEST(StoredTimeout, ClampKeepsARangeWhoseEndsCross) {
  EXPECT_EQ(devkit::ClampTimeout(INT64_MIN, {50, 60000}), 50);
  EXPECT_EQ(devkit::ClampTimeout(INT64_MAX, {50, 60000}), 60000);
  EXPECT_EQ(devkit::ClampTimeout(5, {100, 20}), 100);
}

}  // namespace
