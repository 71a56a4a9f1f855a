#include "foundation/regex_layer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped_locale.h"

namespace {

// Expands "1-12,24,99-113" the way the address search reads its adapter
// list: one 'g' scan per item, a range when a high number follows a hyphen.
int ExpandAddressList(const char* text, std::vector<int>& list) {
  static const char* const kItem = "([[:digit:]]+)(-([[:digit:]]+)|,|$)";
  list.clear();
  int matches = 0;
  int low = 0;
  int high = 0;
  while (RegexScan(text, kItem, "g:_d_d", &low, &high)) {
    ++matches;
    if (high == 0) high = low;
    for (int n = low; n <= high; ++n) list.push_back(n);
    if (matches > 1000) break;  // a scan that never ends fails the test below
  }
  return matches;
}

TEST(RegexScan, MatchOnlyFormatsStoreNothing) {
  EXPECT_EQ(RegexScan("123456", "^[[:digit:]]+$", ""), 1);
  EXPECT_EQ(RegexLastError, 0);
  EXPECT_EQ(RegexScan("123a56", "^[[:digit:]]+$", nullptr), 0);
  EXPECT_EQ(RegexLastError, kRegexNoMatch);
  EXPECT_EQ(RegexScan("Address", "^address$", "i:"), 1);
  EXPECT_EQ(RegexScan("Address", "^address$", ""), 0);
  // 's': '^' and '$' match at line breaks, '.' does not cross them.
  EXPECT_EQ(RegexScan("one\ntwo", "^two$", "s:"), 1);
  EXPECT_EQ(RegexScan("one\ntwo", "^two$", ""), 0);
  // Unknown flags are ignored.
  EXPECT_EQ(RegexScan("ABC", "abc", "zqi:"), 1);
}

TEST(RegexScan, StoresGroupsByLetter) {
  int major = -1, minor = -1;
  ASSERT_EQ(RegexScan("version 12.7 beta", "([0-9]+)\\.([0-9]+)", "_dd", &major, &minor), 1);
  EXPECT_EQ(major, 12);
  EXPECT_EQ(minor, 7);

  unsigned octal = 0, hex = 0, dec = 0;
  int negative = 0;
  ASSERT_EQ(RegexScan("17 fF 42 -5", "([0-7]+) ([[:xdigit:]]+) ([0-9]+) (-[0-9]+)", "_oxud", &octal,
                      &hex, &dec, &negative),
            1);
  EXPECT_EQ(octal, 15u);
  EXPECT_EQ(hex, 255u);
  EXPECT_EQ(dec, 42u);
  EXPECT_EQ(negative, -5);

  char first = 0;
  int nonempty = -1;
  const char* word = nullptr;
  ASSERT_EQ(RegexScan("name=Kub50", "^([a-z]+)=(.*)$", "scb", &word, &first, &nonempty), 1);
  EXPECT_STREQ(word, "name=Kub50");
  EXPECT_EQ(first, 'n');
  EXPECT_EQ(nonempty, 1);

  // int and unsigned targets serve every number letter.
  int as_int = 0;
  unsigned as_unsigned = 0;
  ASSERT_EQ(RegexScan("ff 4294967295", "([a-f]+) ([0-9]+)", "_xu", &as_int, &as_unsigned), 1);
  EXPECT_EQ(as_int, 255);
  EXPECT_EQ(as_unsigned, 4294967295u);
}

TEST(RegexScan, GroupThatTookNoPartGivesZeroAndEmptyText) {
  int d = 7, b = 7;
  unsigned u = 7, o = 7, x = 7;
  char c = 'z';
  const char* s = nullptr;
  // Groups 2..8 are optional and absent in "12".
  ASSERT_EQ(RegexScan("12", "^([0-9]+)(-x)?(-x)?(-x)?(-x)?(-x)?(-x)?(-x)?$", "__duoxbcs", &d, &u,
                      &o, &x, &b, &c, &s),
            1);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(u, 0u);
  EXPECT_EQ(o, 0u);
  EXPECT_EQ(x, 0u);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(c, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "");
}

TEST(RegexScan, TextThatDoesNotConvertLeavesTargetUnchanged) {
  int d = 99;
  unsigned x = 99;
  ASSERT_EQ(RegexScan("abc xyz", "([a-z]+) ([a-z]+)", "_dx", &d, &x), 1);
  EXPECT_EQ(d, 99);
  EXPECT_EQ(x, 99u);
}

TEST(RegexScan, FormatInterpreterEdgeCases) {
  // A letter outside the table takes its out-argument (of any type) and
  // stores nothing, so later letters stay aligned.
  double untouched = 1.5;
  int after = 0;
  ASSERT_EQ(RegexScan("4 5", "([0-9]) ([0-9])", "_qd", &untouched, &after), 1);
  EXPECT_EQ(untouched, 1.5);
  EXPECT_EQ(after, 5);

  // More groups than letters: the rest is ignored.
  int first = 0;
  ASSERT_EQ(RegexScan("1.2.3.4", "([0-9])\\.([0-9])\\.([0-9])\\.([0-9])", "_d", &first), 1);
  EXPECT_EQ(first, 1);

  // More letters than groups: the extra records are empty.
  int g1 = -1, g2 = -1, g3 = -1;
  ASSERT_EQ(RegexScan("8", "([0-9])", "_ddd", &g1, &g2, &g3), 1);
  EXPECT_EQ(g1, 8);
  EXPECT_EQ(g2, 0);
  EXPECT_EQ(g3, 0);

  // More letters than out-arguments: refused before anything is stored.
  int a = -1, b = -1;
  EXPECT_EQ(RegexScan("1 2 3", "([0-9]) ([0-9]) ([0-9])", "_ddd", &a, &b), 0);
  EXPECT_EQ(RegexLastError, kRegexInvalidArgument);
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, -1);

  // An out-argument of the wrong kind for its letter: refused.
  int not_a_text = -1;
  EXPECT_EQ(RegexScan("abc", "(abc)", "_s", &not_a_text), 0);
  EXPECT_EQ(RegexLastError, kRegexInvalidArgument);
  EXPECT_EQ(not_a_text, -1);
  char not_a_number = 'q';
  EXPECT_EQ(RegexScan("12", "([0-9]+)", "_d", &not_a_number), 0);
  EXPECT_EQ(RegexLastError, kRegexInvalidArgument);
  EXPECT_EQ(not_a_number, 'q');

  // At most 32 letters.
  const std::string many(33, '_');
  EXPECT_EQ(RegexScan("x", "x", many.c_str()), 0);
  EXPECT_EQ(RegexLastError, kRegexInvalidArgument);
  const std::string thirty_two(32, '_');
  EXPECT_EQ(RegexScan("x", "x", thirty_two.c_str()), 1);

  // A typed null out-argument is taken and left alone.
  int* none = nullptr;
  int last = 0;
  EXPECT_EQ(RegexScan("3 4", "([0-9]) ([0-9])", "_dd", none, &last), 1);
  EXPECT_EQ(last, 4);
}

TEST(RegexScan, TextsStayValidUntilTheNextCall) {
  const char* a = nullptr;
  const char* b = nullptr;
  ASSERT_EQ(RegexScan("left=right", "([a-z]+)=([a-z]+)", "_ss", &a, &b), 1);
  EXPECT_NE(a, b);
  EXPECT_STREQ(a, "left");
  EXPECT_STREQ(b, "right");
  const char* c = nullptr;
  ASSERT_EQ(RegexScan("zz", "(zz)", "_s", &c), 1);
  EXPECT_EQ(c, a);  // the buffer is reused from its start
  EXPECT_STREQ(a, "zz");
}

TEST(RegexScan, CopiesBeyondTheFirstCapacityAllStayReadable) {
  const std::string x(50, 'x'), y(70, 'y'), z(300, 'z');
  const std::string text = x + "," + y + "," + z;
  const char *sx = nullptr, *sy = nullptr, *sz = nullptr, *whole = nullptr;
  ASSERT_EQ(RegexScan(text.c_str(), "^(x+),(y+),(z+)$", "ssss", &whole, &sx, &sy, &sz), 1);
  EXPECT_EQ(whole, text);
  EXPECT_EQ(sx, x);
  EXPECT_EQ(sy, y);
  EXPECT_EQ(sz, z);
}

TEST(RegexScan, ContinuedScanExpandsAnAddressList) {
  std::vector<int> list;
  EXPECT_EQ(ExpandAddressList("1-12,24,99-113", list), 3);
  std::vector<int> expected;
  for (int n = 1; n <= 12; ++n) expected.push_back(n);
  expected.push_back(24);
  for (int n = 99; n <= 113; ++n) expected.push_back(n);
  EXPECT_EQ(list, expected);
  // 12 + 1 + 15 addresses.
  EXPECT_EQ(list.size(), 28u);
  EXPECT_EQ(RegexLastError, kRegexNoMatch);  // the walk ended with a failed scan

  // The failed scan cleared the state: the next list starts at its beginning.
  EXPECT_EQ(ExpandAddressList("5", list), 1);
  EXPECT_EQ(list, std::vector<int>{5});
  // A range written high to low matches and adds nothing.
  EXPECT_EQ(ExpandAddressList("9-3,4", list), 2);
  EXPECT_EQ(list, std::vector<int>{4});
  EXPECT_EQ(ExpandAddressList("no digits", list), 0);
  EXPECT_TRUE(list.empty());
}

TEST(RegexScan, ContinuationBelongsToThePatternPointer) {
  static const char* const kWord = "[a-z]+";
  const std::string copy(kWord);  // same text, a different pattern object
  const char* w = nullptr;
  ASSERT_EQ(RegexScan("ab cd ef", kWord, "g:s", &w), 1);
  EXPECT_STREQ(w, "ab");
  ASSERT_EQ(RegexScan("ab cd ef", kWord, "g:s", &w), 1);
  EXPECT_STREQ(w, "cd");
  // Another pattern pointer starts at the beginning and takes the state over.
  ASSERT_EQ(RegexScan("ab cd ef", copy.c_str(), "g:s", &w), 1);
  EXPECT_STREQ(w, "ab");
  // A scan without 'g' neither uses nor disturbs a walk, unless it fails.
  ASSERT_EQ(RegexScan("ab cd ef", copy.c_str(), "s", &w), 1);
  ASSERT_EQ(RegexScan("ab cd ef", copy.c_str(), "g:s", &w), 1);
  EXPECT_STREQ(w, "cd");
  EXPECT_EQ(RegexScan("123", "[a-z]", ""), 0);  // any failure clears the walk
  ASSERT_EQ(RegexScan("ab cd ef", copy.c_str(), "g:s", &w), 1);
  EXPECT_STREQ(w, "ab");
  while (RegexScan("ab cd ef", copy.c_str(), "g:s", &w)) {
  }
}

TEST(RegexScan, ContinuedScanOfEmptyMatchesEnds) {
  static const char* const kAnything = "x*";
  int calls = 0;
  while (RegexScan("abc", kAnything, "g:") && calls < 100) ++calls;
  EXPECT_EQ(calls, 4);  // empty matches before a, b, c and at the end
  EXPECT_EQ(RegexLastError, kRegexNoMatch);
}

TEST(RegexScan, MissingArgumentsAndMalformedExpressions) {
  // The library's messages in the C locale's language.
  testsupport::ScopedLocale c_messages(LC_MESSAGES, "C.UTF-8");
  EXPECT_EQ(RegexScan("12", nullptr, "d"), 0);
  EXPECT_EQ(RegexLastError, kRegexInvalidArgument);
  EXPECT_STREQ(RegexErrorText(), "invalid argument to regex routine");
  EXPECT_EQ(RegexScan(nullptr, "x", ""), 0);
  EXPECT_EQ(RegexLastError, kRegexInvalidArgument);

  struct Case {
    const char* pattern;
    int code;
    const char* text;
  };
  const Case cases[] = {
      {"([0-9", REG_EBRACK, "Unmatched [, [^, [:, [., or [="},
      {"(ab", REG_EPAREN, "Unmatched ( or \\("},
      {"a{2,1}", REG_BADBR, "Invalid content of \\{\\}"},
      {"[[:nope:]]", REG_ECTYPE, "Invalid character class name"},
      {"a\\", REG_EESCAPE, "Trailing backslash"},
      {"(a)\\2", REG_ESUBREG, "Invalid back reference"},
      {"[z-a]", REG_ERANGE, "Invalid range end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    int value = -1;
    EXPECT_EQ(RegexScan("abc", c.pattern, "d", &value), 0);
    EXPECT_EQ(RegexLastError, c.code);
    EXPECT_STREQ(RegexErrorText(), c.text);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(RegexSubstitute("abc", c.pattern, "s", "x"), nullptr);
    EXPECT_EQ(RegexLastError, c.code);
  }
  RegexLastError = kRegexNoMatch;
  EXPECT_STREQ(RegexErrorText(), "No match");
  RegexLastError = 999;
  EXPECT_STRNE(RegexErrorText(), "");
}

TEST(RegexSubstitute, ReplacesTheFirstMatchOnly) {
  const char* name = RegexSubstitute("Meter <ADDR> at <ADDR>", "<ADDR>", "s", "17");
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "Meter 17 at <ADDR>");
  EXPECT_EQ(RegexLastError, 0);

  // Chained the way instrument names are filled: each call's result is the
  // next call's text.
  std::string caption = "адрес";
  const char* step = RegexSubstitute("<TYPE> <ADDR> (<desc_ADDR>)", "<ADDR>", "s", std::string("5"));
  step = RegexSubstitute(step, "<desc_ADDR>", "s", caption);
  step = RegexSubstitute(step, "<TYPE>", "s", std::string_view("КУБ"));
  ASSERT_NE(step, nullptr);
  EXPECT_STREQ(step, "КУБ 5 (адрес)");
}

TEST(RegexSubstitute, ValuesByLetter) {
  struct Case {
    const char* format;
    int value;
    const char* expected;
  };
  const Case cases[] = {
      {"d", -3, "v-3;end"},           {"b", 10, "v10;end"},
      {"u", -3, "v4294967293;end"},   {"o", -3, "v37777777775;end"},
      {"x", 255, "vff;end"},          {"c", 'A', "vA;end"},
      {"q", 1, "v;end"},  // outside the table: takes a value, removes the text
      {"_", 1, "v;end"},  // no value, the text is removed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const char* out = RegexSubstitute("v1.2;end", "[0-9]\\.[0-9]", c.format, c.value);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, c.expected);
  }
  EXPECT_STREQ(RegexSubstitute("n=", "=", "s", static_cast<const char*>(nullptr)), "n(null)");
  // Groups that end where the whole match ends follow it in text order; an
  // unknown letter between them still takes its value.
  EXPECT_STREQ(RegexSubstitute("<x>", "x()()", "dqd", 1, 2, 3), "<13>");
}

TEST(RegexSubstitute, NoMatchAndCallerErrors) {
  const char* same = RegexSubstitute("no tag here", "<ADDR>", "s", "1");
  ASSERT_NE(same, nullptr);
  EXPECT_STREQ(same, "no tag here");
  EXPECT_EQ(RegexLastError, kRegexNoMatch);

  EXPECT_EQ(RegexSubstitute("x", nullptr, "s", "1"), nullptr);
  EXPECT_EQ(RegexLastError, kRegexInvalidArgument);
  // The whole match, then a group inside it: records out of text order.
  EXPECT_EQ(RegexSubstitute("a1b", "a([0-9])b", "sd", "x", 2), nullptr);
  EXPECT_EQ(RegexLastError, kRegexInvalidArgument);
  // Fewer values than letters, and a value of the wrong kind.
  EXPECT_EQ(RegexSubstitute("a1b", "a([0-9])b", "_dd", 1), nullptr);
  EXPECT_EQ(RegexLastError, kRegexInvalidArgument);
  EXPECT_EQ(RegexSubstitute("a1b", "a([0-9])b", "_s", 1), nullptr);
  EXPECT_EQ(RegexLastError, kRegexInvalidArgument);
  EXPECT_EQ(RegexSubstitute("a1b", "a([0-9])b", "_d", "1"), nullptr);
  EXPECT_EQ(RegexLastError, kRegexInvalidArgument);
  // Without letters the text comes back whole.
  EXPECT_STREQ(RegexSubstitute("a1b", "[0-9]", ""), "a1b");
  EXPECT_EQ(RegexLastError, 0);
}

TEST(RegexSubstitute, GroupThatTookNoPartKeepsLaterValuesAligned) {
  // Group 1 took no part: its value is taken and nothing is inserted.
  const char* out = RegexSubstitute("[x]", "x(y)?()", "sss", "A", "B", "C");
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out, "[AC]");
}

TEST(RegexSubstitute, LongResultsGrowTheBuffer) {
  const std::string tail(500, 't');
  const std::string value(1000, 'v');
  const std::string text = "<X>" + tail;
  const char* out = RegexSubstitute(text.c_str(), "<X>", "s", value);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::string(out), value + tail);
}

TEST(RegexCompiled, CompileOnceScanMany) {
  regex_t re;
  ASSERT_EQ(RegexCompile(&re, "^([0-9]+):([a-z]+)$", REG_EXTENDED), &re);
  int n = 0;
  const char* word = nullptr;
  EXPECT_EQ(RegexScanCompiled("7:abc", &re, 0, "_ds", &n, &word), 1);
  EXPECT_EQ(n, 7);
  EXPECT_STREQ(word, "abc");
  EXPECT_EQ(RegexScanCompiled("8:def", &re, 0, "_ds", &n, &word), 1);
  EXPECT_EQ(n, 8);
  EXPECT_STREQ(word, "def");
  EXPECT_EQ(RegexScanCompiled("x:def", &re, 0, "_d", &n), 0);
  EXPECT_EQ(RegexLastError, kRegexNoMatch);
  EXPECT_EQ(RegexScanCompiled("9:a", &re, REG_NOTEOL, "_d", &n), 0);
  EXPECT_EQ(RegexScanCompiled("9:a", &re, 0x4 /* REG_STARTEND */, "_d", &n), 0);
  EXPECT_EQ(RegexLastError, kRegexInvalidArgument);
  regfree(&re);

  // A record compiled without sub-matches stores empty captures.
  ASSERT_EQ(RegexCompile(&re, "([0-9]+)", REG_EXTENDED | REG_NOSUB), &re);
  n = -1;
  EXPECT_EQ(RegexScanCompiled("42", &re, 0, "_d", &n), 1);
  EXPECT_EQ(n, 0);
  regfree(&re);

  // The compile error stays visible through a null record.
  EXPECT_EQ(RegexCompile(&re, "([0-9", REG_EXTENDED), nullptr);
  EXPECT_EQ(RegexLastError, REG_EBRACK);
  EXPECT_EQ(RegexScanCompiled("1", nullptr, 0, "d", &n), 0);
  EXPECT_EQ(RegexLastError, REG_EBRACK);
  RegexLastError = 0;
  EXPECT_EQ(RegexScanCompiled("1", nullptr, 0, "d", &n), 0);
  EXPECT_EQ(RegexLastError, kRegexInvalidArgument);
}

TEST(RegexScan, ThreadsKeepTheirOwnResults) {
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      const std::string text = "dev" + std::to_string(t) + ":" + std::string(100 + t, 'a');
      for (int i = 0; i < 2000; ++i) {
        const char* s = nullptr;
        int n = -1;
        if (!RegexScan(text.c_str(), "^dev([0-9]):(a+)$", "_ds", &n, &s) || n != t ||
            std::strlen(s) != static_cast<size_t>(100 + t))
          ++failures[static_cast<size_t>(t)];
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
