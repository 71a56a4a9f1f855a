// The locale the program runs with: Qt sets the user's locale for every
// category when the application object is made; numbers go back to the C
// conventions at once, and the user's decimal separator stays for the texts
// that show it.

#include <gtest/gtest.h>

#include <langinfo.h>
#include <locale.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "foundation/number_text.h"
#include "support/qt_app.h"

namespace {

// The decimal separator of the numeric locale the environment names.
char EnvironmentSeparator() {
  const locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (!user) return '.';
  const char* point = nl_langinfo_l(RADIXCHAR, user);
  const char separator = point && point[0] && !point[1] ? point[0] : '.';
  freelocale(user);
  return separator;
}

TEST(ProgramLocale, NumbersStayCAfterTheApplicationStartsAndShownOnesKeepTheUsersSeparator) {
  testsupport::EnsureApp();
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", 24.7);
  EXPECT_STREQ(text, "24.7");
  const char separator = EnvironmentSeparator();
  EXPECT_EQ(foundation::SystemDecimalSeparator(), separator);
  EXPECT_EQ(FormatFloat1(2.5f), std::string("2") + separator + "5");
}

}  // namespace
