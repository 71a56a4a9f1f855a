#include "foundation/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <string>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

TEST(TextToFloat, AcceptsCommaOrPoint) {
  struct Case {
    const char* text;
    long double expected;
  };
  const Case cases[] = {
      {"12,5", 12.5L},
      {"12.5", 12.5L},
      {"1.234,5", 1.234L},  // the point comes first: the comma ends the number
      {"1,5,7", 1.5L},      // only the first comma becomes a point
      {"  -0,25", -0.25L},  // leading blanks skipped
      {"\t3", 3.0L},
      {"+7,", 7.0L},
      {"1e3", 1000.0L},
      {"42 кг", 42.0L},
      {"", 0.0L},
      {"   ", 0.0L},
      {"abc", 0.0L},
      {",5", 0.5L},
      {"-", 0.0L},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(static_cast<double>(TextToFloat(c.text)), static_cast<double>(c.expected));
  }
  EXPECT_EQ(TextToFloat(static_cast<const char*>(nullptr)), 0.0L);
  EXPECT_DOUBLE_EQ(static_cast<double>(TextToFloat(std::string("0,125"))), 0.125);
}

TEST(TextToFloat, OnlyTheFirst127CharactersCount) {
  // 126 blanks and "5" fill the 127 places; the "7" after them is not read.
  const std::string text = std::string(126, ' ') + "57";
  EXPECT_DOUBLE_EQ(static_cast<double>(TextToFloat(text)), 5.0);
  // A comma beyond the 127th character is not looked at either.
  const std::string digits = "1" + std::string(125, '0') + "0,5";
  EXPECT_DOUBLE_EQ(static_cast<double>(TextToFloat(digits)), 1e126);
}

// Switches LC_NUMERIC to a Russian locale (built into a temporary folder
// with localedef when the system has none installed) and back.
class RussianNumericLocale {
 public:
  RussianNumericLocale() {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    saved_ = previous ? previous : "C";
    if (std::setlocale(LC_NUMERIC, "ru_RU.UTF-8")) {
      active_ = true;
      return;
    }
    if (!testsupport::RunProgram({"localedef", "-i", "ru_RU", "-f", "UTF-8",
                                  dir_.File("ru_RU.UTF-8")},
                                 dir_.File("localedef.log")))
      return;
    const char* locpath = std::getenv("LOCPATH");
    had_locpath_ = locpath != nullptr;
    if (locpath) saved_locpath_ = locpath;
    ::setenv("LOCPATH", dir_.path().c_str(), 1);
    active_ = std::setlocale(LC_NUMERIC, "ru_RU.UTF-8") != nullptr;
  }
  ~RussianNumericLocale() {
    std::setlocale(LC_NUMERIC, saved_.c_str());
    if (had_locpath_)
      ::setenv("LOCPATH", saved_locpath_.c_str(), 1);
    else
      ::unsetenv("LOCPATH");
  }
  bool active() const { return active_; }

 private:
  testsupport::TempDir dir_;
  std::string saved_;
  std::string saved_locpath_;
  bool had_locpath_ = false;
  bool active_ = false;
};

TEST(TextToFloat, RussianNumericLocale) {
  RussianNumericLocale russian;
  if (!russian.active()) GTEST_SKIP() << "no Russian locale could be had";
  // Input is read the same way whatever the locale.
  EXPECT_DOUBLE_EQ(static_cast<double>(TextToFloat("2.5")), 2.5);
  EXPECT_DOUBLE_EQ(static_cast<double>(TextToFloat("2,5")), 2.5);
  // Output carries the user's separator: the one in force, or the one the
  // program noted when it switched the numeric locale to "C".
  const std::string sep(1, foundation::SystemDecimalSeparator());
  EXPECT_EQ(FormatFloat1(2.5f), "2" + sep + "5");
  EXPECT_EQ(FormatFloat2(-1234.5f), "-1234" + sep + "50");
}

TEST(CNumbers, APointWhateverTheNumericLocale) {
  RussianNumericLocale russian;
  if (!russian.active()) GTEST_SKIP() << "no Russian locale could be had";
  EXPECT_EQ(foundation::CFormat("U= %.1f В", 24.7), "U= 24.7 В");
  EXPECT_EQ(foundation::CFormat("%d- %.2f B", 10, 1.5), "10- 1.50 B");
  EXPECT_EQ(foundation::CFormat("%s", std::string(300, 'x').c_str()).size(), 300u);
  char* end = nullptr;
  const char* text = "12.5 кг";
  EXPECT_DOUBLE_EQ(foundation::CStrtod(text, &end), 12.5);
  EXPECT_STREQ(end, " кг");
  EXPECT_DOUBLE_EQ(foundation::CStrtod("12,5", &end), 12.0);  // a comma ends the number
  char printed[16];
  {
    const foundation::CNumericScope c_numbers;
    std::snprintf(printed, sizeof printed, "%.2f", 1.5);
    EXPECT_STREQ(printed, "1.50");
  }
  // The thread's locale is back.
  std::snprintf(printed, sizeof printed, "%.2f", 1.5);
  EXPECT_STREQ(printed, "1,50");
}

// The text with a point for the separator of the user's numbers, which
// FormatFloat shows once the program has noted it.
static std::string Pointed(std::string text) {
  std::replace(text.begin(), text.end(), foundation::SystemDecimalSeparator(), '.');
  return text;
}

TEST(FormatFloat, FixedPlacesRoundHalfAwayFromZero) {
  EXPECT_EQ(Pointed(FormatFloat1(0.25f)), "0.3");
  EXPECT_EQ(Pointed(FormatFloat1(-0.25f)), "-0.3");
  EXPECT_EQ(Pointed(FormatFloat2(0.125f)), "0.13");
  EXPECT_EQ(Pointed(FormatFloat2(1000000000.0f)), "1000000000.00");
  EXPECT_EQ(Pointed(FormatFloat2(-1.5f)), "-1.50");
  EXPECT_EQ(Pointed(FormatFloat2(0.0f)), "0.00");
  EXPECT_EQ(Pointed(FormatFloat1(-0.01f)), "0.0");  // rounds to zero: no sign
  EXPECT_EQ(Pointed(FormatFloat1(9.96f)), "10.0");
  EXPECT_EQ(Pointed(FormatFloat1(99.95f)), "99.9");  // the float is 99.94999694...
  EXPECT_EQ(Pointed(FormatFloat3(2.0005f)), "2.000");  // the float is 2.00049996...
  EXPECT_EQ(Pointed(FormatFloat3(0.0625f)), "0.063");
  EXPECT_EQ(Pointed(FormatFloat5(3.14159265f)), "3.14159");
  EXPECT_EQ(Pointed(FormatFloat5(1e-6f)), "0.00000");
  EXPECT_EQ(Pointed(FormatFloat5(3.5e-5f)), "0.00004");  // the float is 3.50000009...e-5
  EXPECT_EQ(Pointed(FormatFloat1(123456.0f)), "123456.0");
  EXPECT_EQ(Pointed(FormatFloat2(std::numeric_limits<float>::quiet_NaN())), "NAN");
  EXPECT_EQ(Pointed(FormatFloat2(std::numeric_limits<float>::infinity())), "INF");
  EXPECT_EQ(Pointed(FormatFloat2(-std::numeric_limits<float>::infinity())), "-INF");
}

TEST(SeparatorSwaps, InPlace) {
  char a[] = "1,5;2,5,";
  EXPECT_EQ(CommasToPoints(a), a);
  EXPECT_STREQ(a, "1.5;2.5.");
  char b[] = "1.5.2";
  EXPECT_EQ(PointToComma(b), b);
  EXPECT_STREQ(b, "1,5.2");
  char c[] = "12.";
  EXPECT_STREQ(PointToComma(c), "12,");
  char d[] = "none";
  EXPECT_STREQ(PointToComma(d), "none");
  EXPECT_EQ(CommasToPoints(static_cast<char*>(nullptr)), nullptr);

  std::string s = "3,1,4";
  EXPECT_EQ(&CommasToPoints(s), &s);
  EXPECT_EQ(s, "3.1.4");
  EXPECT_EQ(PointToComma(s), "3,1.4");
}

TEST(ExportCellText, OnlyANumberAloneGetsTheComma) {
  struct Case {
    const char* cell;
    const char* written;
  };
  const Case cases[] = {
      {"1.5", "1,5"},         {"-0.25", "-0,25"},     {" +12. ", " +12, "},  {".5", ",5"},
      {"1.5e-3", "1,5e-3"},   {"2.0E+2", "2,0E+2"},   {"Длит.,с", "Длит.,с"}, {"1.2.3", "1.2.3"},
      {"12.5 кг", "12.5 кг"}, {"v1.2", "v1.2"},       {"1.5e", "1.5e"},       {".", "."},
      {"-.", "-."},           {"15.12.2026", "15.12.2026"}, {"12", "12"},     {"", ""},
      {"   ", "   "},        {"1,5", "1,5"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExportCellText(c.cell), c.written) << c.cell;
}

TEST(TextBeforeBlank, CutsAtTheFirstBlank) {
  char buffer[32];
  const char* r = TextBeforeBlank("12,5 кг/ч", buffer, sizeof buffer);
  EXPECT_EQ(r, buffer);
  EXPECT_STREQ(r, "12,5");

  r = TextBeforeBlank("125", buffer, sizeof buffer);
  EXPECT_NE(r, buffer);
  EXPECT_STREQ(r, "");
  EXPECT_STREQ(buffer, "125");

  // Only what fits the buffer is looked at.
  char small[4];
  r = TextBeforeBlank("12345 x", small, sizeof small);
  EXPECT_STREQ(r, "");
  EXPECT_STREQ(small, "123");
  r = TextBeforeBlank("1 345", small, sizeof small);
  EXPECT_STREQ(r, "1");

  EXPECT_STREQ(TextBeforeBlank(" lead", buffer, sizeof buffer), "");
  EXPECT_EQ(TextBeforeBlank(" lead", buffer, sizeof buffer), buffer);
  EXPECT_STREQ(TextBeforeBlank("x y", buffer, 0), "");
}

}  // namespace
