/*
 * Tests the update check's logic without a window or a server: comparing versions, reading the
 * list, wording the message and timing the automatic check.
 */
#include "shell/update_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(UpdateCheck, VersionsCompareByNumbers) {
  struct Case {
    std::string a, b;
    int sign;
  };
  // Parts compare as numbers, so "1.2.10" is above "1.2.9", which a text comparison would reverse.
  // A missing part counts as zero: "1.2" equals "1.2.0".
  const std::vector<Case> cases = {{"1.2.3", "1.2.3", 0}, {"1.2.10", "1.2.9", 1}, {"1.2", "1.2.0", 0},
                                   {"0.9", "1.0", -1},     {"2", "1.99.99", 1},    {"1.0.1", "1.0", 1}};
  for (const Case& c : cases) {
    const int r = shell::CompareVersionTexts(c.a, c.b);
    // Only the sign of the result matters, so it is reduced to -1, 0 or 1.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " " << c.b;
  }
}

TEST(UpdateCheck, ListTextAndMessage) {
  SUpdateInfo info;
  ASSERT_TRUE(
      shell::ParseUpdateList("; list\r\nversion = 1.4.2\r\nDOWNLOAD=https://example.org/ormix/\r\nx\r\n", info));
  EXPECT_EQ(info.version, "1.4.2");
  EXPECT_EQ(info.download, "https://example.org/ormix/");
  EXPECT_EQ(shell::NewerVersionText(info, "1.4.1"),
            "Доступна новая версия программы 1.4.2 (установлена 1.4.1).\nЗагрузить ее можно здесь:\n"
            "https://example.org/ormix/");
  EXPECT_EQ(shell::NewerVersionText(info, "1.4.2"), "");
  EXPECT_EQ(shell::NewerVersionText(info, "2.0"), "");
  // A version needs digits in each part between the dots.
  for (const char* bad : {"", "Version=", "Version=1.x", "Version=.1", "Version=1..2", "Version=1.", "<html>"}) {
    EXPECT_FALSE(shell::ParseUpdateList(bad, info)) << bad;
  }
}

TEST(UpdateCheck, AutomaticCheckStartsOnceAtItsDelay) {
  TUpdateSchedule off(false);
  TUpdateSchedule on(true);
  for (int64_t ms = 0; ms < 20000; ms += 1000) EXPECT_FALSE(off.Due(ms));
  int started = 0;
  int64_t when = -1;
  for (int64_t ms = 0; ms < 20000; ms += 1000) {
    if (on.Due(ms)) {
      ++started;
      if (when < 0) when = ms;
    }
  }
  EXPECT_EQ(started, 1);
  // The steps are whole seconds, so this equality needs a delay that is a multiple of 1000.
  EXPECT_EQ(when, kUpdateDelayMs);
}

}  // namespace
