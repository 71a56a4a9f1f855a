/*
 * Pins down the text helpers: formatting, plural forms, splitting and joining, hex dumps, letter
 * case, character filters and colour conversion, mostly through tables of input and expected
 * output. Text in memory is UTF-8 with LF line ends, while text files on disk are code page 1251
 * with CRLF, and the file tests check that conversion in both directions. Many cases sit on
 * boundaries, such as empty input, stray bytes and the characters next to a letter range, because
 * that is where a rewrite would change results unnoticed.
 */
#include "foundation/text_file_functions.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "foundation/ini_text.h"
#include "platform/codepage.h"
#include "support/byte_printers.h"
#include "support/temp_dir.h"

namespace {

// Copies the list into a vector so that one EXPECT_EQ compares number, order and contents, and
// prints both sides on failure.
std::vector<std::string> Items(const TStringList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.Strings(i));
  return out;
}

TEST(FormatText, PrintfRulesAndAnyLength) {
  EXPECT_EQ(FormatText("%d %s %c %04X", -12, "порт", 'x', 0xBEEF), "-12 порт x BEEF");
  EXPECT_EQ(FormatText("%s", ""), "");
  EXPECT_EQ(FormatText("100%%"), "100%");
  // Long enough to show that the result is not cut to a small fixed buffer.
  const std::string long_text(5000, 'z');
  const std::string formatted = FormatText("<%s>%d", long_text.c_str(), 7);
  EXPECT_EQ(formatted, "<" + long_text + ">7");
}

// The last digit decides: 1 takes the first form, 2 to 4 the second, the rest the third. Numbers
// ending in 11 to 14 are the exception and take the third, so 22 gives the second form but 112 the
// third.
TEST(SelectPluralForm, RussianRules) {
  const struct {
    long long n;
    const char* expected;
  } cases[] = {
      {0, "задач"},  {1, "задача"},  {2, "задачи"},  {3, "задачи"},  {4, "задачи"},
      {5, "задач"},  {9, "задач"},   {10, "задач"},  {11, "задач"},  {12, "задач"},
      {13, "задач"}, {14, "задач"},  {19, "задач"},  {20, "задач"},  {21, "задача"},
      {22, "задачи"}, {25, "задач"}, {101, "задача"}, {104, "задачи"}, {111, "задач"},
      {112, "задач"}, {1000001, "задача"}, {1000012, "задач"},
      // A negative number whose last digit is not 0 takes the form for one.
      {-1, "задача"}, {-3, "задача"}, {-5, "задача"}, {-11, "задача"}, {-10, "задач"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SelectPluralForm(c.n, "задача", "задачи", "задач"), c.expected) << c.n;
  }
}

// An empty item still gets its separators, which is why two stand side by side in the three-item
// result.
TEST(JoinAndSplit, Join) {
  TStringList list;
  EXPECT_EQ(JoinStringList(", ", list), "");
  list.Add("один");
  EXPECT_EQ(JoinStringList(", ", list), "один");
  list.Add("");
  list.Add("три");
  EXPECT_EQ(JoinStringList(", ", list), "один, , три");
  EXPECT_EQ(JoinStringList("", list), "одинтри");
}

// The number of pieces is the number of separators plus one, so empty text gives one empty piece
// and a trailing separator adds an empty piece at the end.
TEST(JoinAndSplit, SplitCases) {
  const struct {
    const char* separator;
    const char* text;
    std::vector<std::string> pieces;
  } cases[] = {
      {";", "a;;b", {"a", "", "b"}},
      {";", "", {""}},
      {";", "a;", {"a", ""}},
      {";", ";", {"", ""}},
      {";", "abc", {"abc"}},
      {"<>", "x<>y<><>z", {"x", "y", "", "z"}},
      {"<>", "x<y>z", {"x<y>z"}},
      {"\n", "строка 1\nстрока 2\n", {"строка 1", "строка 2", ""}},
      {"long separator", "short", {"short"}},
      {"", "whole text", {"whole text"}},  // never passed; must not loop
  };
  for (const auto& c : cases) {
    TStringList list;
    SplitTextToStrings(c.separator, c.text, list);
    EXPECT_EQ(Items(list), c.pieces) << '"' << c.text << "\" by \"" << c.separator << '"';
  }
}

TEST(JoinAndSplit, SplitAppendsAndRoundTrips) {
  TStringList list;
  list.Add("before");
  // The list is not cleared first: pieces go after what it already holds.
  SplitTextToStrings(",", "a,b", list);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"before", "a", "b"}));

  const std::string text = "имя 1\n\nимя 3\n";
  auto pieces = SplitTextToList("\n", text);
  ASSERT_NE(pieces, nullptr);
  // Three line breaks make four pieces, the second and the last of them empty. Keeping those empty
  // pieces is what lets the join below restore the text exactly.
  EXPECT_EQ(pieces->Count(), 4);
  EXPECT_EQ(JoinStringList("\n", *pieces), text);
}

TEST(HexDumpText, LinesOfSixteen) {
  EXPECT_EQ(HexDumpText(nullptr, 0), "");
  const uint8_t one[] = {0x41};
  EXPECT_EQ(HexDumpText(one, 0), "");

  std::vector<uint8_t> bytes;
  // Seventeen bytes are one more than a line holds, so the last one, 2E, starts a second line at
  // offset 00000010.
  for (int i = 0; i < 17; ++i) bytes.push_back(static_cast<uint8_t>(0x1E + i));  // 1E..2E
  bytes[2] = 0x7F;  // not printable
  const std::string dump = HexDumpText(bytes.data(), bytes.size());
  const std::string line1 =
      "00000000 | 1e 1f 7f 21 22 23 24 25 26 27 28 29 2a 2b 2c 2d | ...!\"#$%&'()*+,-\r\n";
  // Each of the 15 missing bytes is padded with three blanks, and the character column with one,
  // so a short last line stays aligned with the full ones.
  const std::string line2 = "00000010 | 2e " + std::string(15 * 3, ' ') + "| ." +
                            std::string(15, ' ') + "\r\n";
  EXPECT_EQ(dump, line1 + line2);

  // Exactly sixteen bytes must not produce an empty second line.
  std::vector<uint8_t> sixteen(16, 0xFF);
  const std::string exact = HexDumpText(sixteen.data(), sixteen.size());
  EXPECT_EQ(exact, "00000000 | ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff | ................\r\n");
}

// Only A..Z and А..Я with their lower-case partners change. Ё lies outside that run of code points
// and is left alone. The brackets [ and { come directly after Z and z, so they catch a range that
// is one too long.
TEST(CaseChange, LetterRules) {
  EXPECT_EQ(LowerChar(U'A'), U'a');
  EXPECT_EQ(LowerChar(U'Z'), U'z');
  EXPECT_EQ(LowerChar(U'А'), U'а');
  EXPECT_EQ(LowerChar(U'Я'), U'я');
  EXPECT_EQ(LowerChar(U'Ё'), U'Ё');
  EXPECT_EQ(LowerChar(U'['), U'[');
  EXPECT_EQ(LowerChar(U'Ä'), U'Ä');  // no letter of the 1251 rules
  EXPECT_EQ(UpperChar(U'z'), U'Z');
  EXPECT_EQ(UpperChar(U'а'), U'А');
  EXPECT_EQ(UpperChar(U'я'), U'Я');
  EXPECT_EQ(UpperChar(U'ё'), U'ё');
  EXPECT_EQ(UpperChar(U'{'), U'{');
}

TEST(CaseChange, Texts) {
  const struct {
    const char* text;
    const char* lower;
    const char* upper_first;
  } cases[] = {
      {"", "", ""},
      {"ЁЛКА Ёж", "Ёлка Ёж", "ЁЛКА Ёж"},
      {"ЯБЛОКО", "яблоко", "ЯБЛОКО"},
      {"яблоко", "яблоко", "Яблоко"},
      {"ёж", "ёж", "ёж"},
      {"Port COM3", "port com3", "Port COM3"},
      {"abc", "abc", "Abc"},
      {"1a", "1a", "1a"},
      {"ÄÖ", "ÄÖ", "ÄÖ"},
      {"\xC0X\xFF", "\xC0x\xFF", "\xC0X\xFF"},  // stray bytes pass through
      {"\xE0\x81\x81Z", "\xE0\x81\x81z", "\xE0\x81\x81Z"},  // an overlong 'A' stays as it is
      {"\xD0", "\xD0", "\xD0"},                 // a cut-off letter
  };
  // ToLowerText and LowerCaseText share one expected column, so a change to either must keep them
  // equal.
  for (const auto& c : cases) {
    EXPECT_EQ(ToLowerText(c.text), c.lower) << c.text;
    EXPECT_EQ(LowerCaseText(c.text), c.lower) << c.text;
    EXPECT_EQ(UpperFirstChar(c.text), c.upper_first) << c.text;
  }
}

// CR and LF are removed from the end in whatever order they come, up to the first other character.
// A blank counts as such a character, and line breaks inside the text stay.
TEST(TrimTrailingNewlines, Cases) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"", ""}, {"\r\n", ""}, {"a\r\n\r\n", "a"}, {"a\n\r", "a"}, {"a\nb\n", "a\nb"}, {"a \n", "a "},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    TrimTrailingNewlines(text);
    EXPECT_EQ(text, c.expected);
  }
}

TEST(CharacterSets, KeepAndRemove) {
  EXPECT_EQ(KeepCharsInSet("0123456789", "t=12,5 °C"), "125");
  EXPECT_EQ(RemoveCharsInSet("0123456789", "t=12,5 °C"), "t=, °C");
  // Cyrillic letters take two bytes in UTF-8, and these five share the same first byte. Filtering
  // byte by byte would leave halves of в, г and д behind, so the set has to be matched by whole
  // characters.
  EXPECT_EQ(KeepCharsInSet("аб", "абвгдба"), "абба");
  EXPECT_EQ(RemoveCharsInSet("аб", "абвгдба"), "вгд");
  EXPECT_EQ(KeepCharsInSet("", "abc"), "");
  EXPECT_EQ(RemoveCharsInSet("", "abc"), "abc");
  EXPECT_EQ(KeepCharsInSet("abc", ""), "");
}

// Characters replace the placeholders from left to right. When they run out, the pattern is cut
// after the last one placed: "ab" in "**-**" loses the dash too, and "x*" with nothing to place
// gives an empty text.
TEST(FillPlaceholders, Cases) {
  const struct {
    const char* pattern;
    const char* chars;
    const char* expected;
  } cases[] = {
      {"**-**", "abcd", "ab-cd"},
      {"**-**", "abcdef", "ab-cd"},  // extra characters are not used
      {"**-**", "abc", "ab-c"},
      {"**-**", "ab", "ab"},         // the result ends after the last one placed
      {"**-", "ab", "ab-"},          // no placeholder went unfilled
      {"x*", "", ""},
      {"no placeholders", "abc", "no placeholders"},
      {"[*]", "я", "[я]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FillPlaceholders('*', c.pattern, c.chars), c.expected) << c.pattern << " / " << c.chars;
  }
}

// The separators do not matter: hex digits are collected, lowered, limited to twelve and joined in
// pairs with dashes. A short address gives fewer pairs and is not padded.
TEST(MacAddressText, AnyNotation) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"00:1A:2B:3C:4D:5E", "00-1a-2b-3c-4d-5e"},
      {"00-1a-2b-3c-4d-5e", "00-1a-2b-3c-4d-5e"},
      {"001A.2B3C.4D5E", "00-1a-2b-3c-4d-5e"},
      {"001A2B3C4D5E6F", "00-1a-2b-3c-4d-5e"},  // 14 digits: the first 12 count
      {"00:1A:2B", "00-1a-2b"},
      {"MAC: zz", "ac"},  // only the hex letters of "MAC" survive
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatMacAddress(c.text), c.expected) << c.text;
  // The x, the punctuation and G and z drop out, but the 0 of the prefix is a digit and stays,
  // hence 01fab.
  EXPECT_EQ(NormalizeHexText("0x1F:Ab-Gz"), "01fab");
}

TEST(FileText, WriteUsesCp1251AndCrLfAndReadReversesIt) {
  testsupport::TempDir dir;
  const std::string path = dir.File("za-1.txt");
  const std::string text = "Сигнал 1\n\nДатчик \"Ё\"\nlast";
  ASSERT_TRUE(WriteFileText(path, text));
  // The raw bytes are checked as well, because a mistake made alike in writing and reading would
  // cancel out in the round trip.
  const std::string on_disk = testsupport::ReadFileBytes(path);
  EXPECT_EQ(on_disk, cp::Utf8ToCp1251("Сигнал 1\r\n\r\nДатчик \"Ё\"\r\nlast"));
  EXPECT_EQ(ReadFileText(path), text);
}

TEST(FileText, ReadTurnsCrLfIntoLfOnly) {
  testsupport::TempDir dir;
  const std::string path = dir.File("names.txt");
  testsupport::WriteFileBytes(path, "a\r\nb\rc\n\r\n" + cp::Utf8ToCp1251("Я") + "\r");
  EXPECT_EQ(ReadFileText(path), "a\nb\rc\n\nЯ\r");
}

// A CR goes only when an LF follows it directly, and the result is not scanned again, so CR CR LF
// becomes CR LF. The last case passes explicit lengths because a plain literal would end at its
// NUL.
TEST(FileText, CrLfToLfDropsOnlyTheCrOfAPair) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},           {"\r", "\r"},         {"\r\n", "\n"},       {"\r\r\n", "\r\n"},
      {"\n\r", "\n\r"},     {"a\r\nb\r\n", "a\nb\n"}, {"ab", "ab"},        {std::string("a\0\r\nb", 5), std::string("a\0\nb", 4)},
  };
  for (const auto& c : cases) EXPECT_EQ(foundation::CrLfToLf(c.in), c.out) << testing::PrintToString(c.in);
}

// The ini files' texts are converted in one call; texts of ASCII alone are
// left as they are, the others come back each in its place.
TEST(FileText, ConvertEachConvertsTheCodedTextsInOneCall) {
  // Being static, the counter can be used by the lambda without a capture. It is set back to 0 in
  // case the test runs more than once in a process.
  static int calls = 0;
  calls = 0;
  auto convert = [](std::string_view in) {
    ++calls;
    return cp::Cp1251ToUtf8(in);
  };
  std::string a = "NAME", b = cp::Utf8ToCp1251("Объект 1"), c = "", d = cp::Utf8ToCp1251("Ёж"), e = "1,2";
  std::vector<std::string*> texts = {&a, &b, &c, &d, &e};
  // Only b and d hold bytes beyond ASCII, so both have to travel in a single call and be handed
  // back to their own strings.
  initext::ConvertEach(texts, convert);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(a, "NAME");
  EXPECT_EQ(b, "Объект 1");
  EXPECT_EQ(c, "");
  EXPECT_EQ(d, "Ёж");
  EXPECT_EQ(e, "1,2");
  std::vector<std::string*> plain = {&a, &e};
  initext::ConvertEach(plain, convert);
  EXPECT_EQ(calls, 1) << "nothing to convert";
}

// Five bytes over a thousand show that no tail of the old content survives. Writing an empty text
// empties the file but does not remove it.
TEST(FileText, RewriteReplacesTheWholeFile) {
  testsupport::TempDir dir;
  const std::string path = dir.File("cntrl-3.txt");
  testsupport::WriteFileBytes(path, std::string(1000, 'x'));
  ASSERT_TRUE(WriteFileText(path, "short"));
  EXPECT_EQ(testsupport::ReadFileBytes(path), "short");
  ASSERT_TRUE(WriteFileText(path, ""));
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST(FileText, MissingFilesAndBadNames) {
  testsupport::TempDir dir;
  // Reading reports failure only as an empty text, so a caller cannot tell a missing file from an
  // empty one.
  EXPECT_EQ(ReadFileText(""), "");
  EXPECT_EQ(ReadFileText(dir.File("missing.txt")), "");
  EXPECT_EQ(ReadFileText(dir.path()), "");  // a folder is no text file
  EXPECT_FALSE(WriteFileText("", "x"));
  const std::string in_missing_folder = dir.File("no-such-folder/file.txt");
  EXPECT_FALSE(WriteFileText(in_missing_folder, "x"));
  EXPECT_FALSE(std::filesystem::exists(in_missing_folder));
  // Writing over a folder fails and leaves the folder and no stray file.
  std::filesystem::create_directory(dir.File("sub"));
  EXPECT_FALSE(WriteFileText(dir.File("sub"), "x"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("sub")));
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  // Only the folder "sub" may remain; a temporary file left by the failed write would make this 2.
  EXPECT_EQ(entries, 1);
}

// Hue is a fraction of a full turn, and saturation and lightness run from 0 to 1. For 0xF0DCC8 red
// is 200, green 220 and blue 240: lightness is 440/510, saturation 40/(510-440), and hue (4 -
// 20/40)/6, about 0.583.
TEST(ColorToHSL, KnownColours) {
  const struct {
    uint32_t color;  // 0x00BBGGRR
    double h, s, l;
  } cases[] = {
      {0x0000FF, 0.0, 1.0, 0.5},                    // red
      {0x808080, 0.0, 0.0, 128.0 / 255},            // grey
      {0x00FF00, 1.0 / 3, 1.0, 0.5},                // green
      {0xFF0000, 2.0 / 3, 1.0, 0.5},                // blue
      {0xFF00FF, 5.0 / 6, 1.0, 0.5},                // magenta: green below blue
      {0xF0DCC8, 0.5833333333333334, 0.5714285714285716, 0.8627450980392157},
      {0x3CC80A, 0.37719298245614036, 0.9047619047619049, 0.4117647058823529},
      {0x0080FF, 0.08366013071895424, 1.0, 0.5},
      {0x000000, 0.0, 0.0, 0.0},
      {0xFFFFFF, 0.0, 0.0, 1.0},
      {0xFF000000u | 0x0000FF, 0.0, 1.0, 0.5},      // the high byte is ignored
  };
  for (const auto& c : cases) {
    // Starting at -1, outside the valid range, shows up an output that was never written, even
    // where 0 is expected.
    double h = -1, s = -1, l = -1;
    ColorToHSL(c.color, &h, &s, &l);
    EXPECT_NEAR(h, c.h, 1e-12) << std::hex << c.color;
    EXPECT_NEAR(s, c.s, 1e-12) << std::hex << c.color;
    EXPECT_NEAR(l, c.l, 1e-12) << std::hex << c.color;
  }
  double l = -1;
  ColorToHSL(0x808080, nullptr, nullptr, &l);  // absent outs are skipped
  EXPECT_NEAR(l, 128.0 / 255, 1e-12);
  ColorToHSL(0x808080, nullptr, nullptr, nullptr);
}

}  // namespace
