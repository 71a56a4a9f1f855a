/*
 * Pins how TMYIniFile reads, changes and writes INI text. Simple lookups run as a parameterised
 * suite over a table; other tests load bytes into an object built with an empty name, or work on
 * real files in a TempDir. Changes stay in memory until UpdateFile or the destructor writes them,
 * which is why the file tests close an inner scope before they read the bytes back. Names and
 * values are UTF-8 at the interface and Windows-1251 in the written file.
 */
#include "foundation/my_ini_file.h"

#include "foundation/ini_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "platform/codepage.h"
#include "ini_read_case.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

using initest::Cp;
using initest::ReadCase;

class MYIniRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(MYIniRead, FindsTheValueTheFormatGives) {
  const ReadCase& c = GetParam();
  TempDir dir;
  // The folder is declared before the object, so it is destroyed after it and still exists when
  // the object goes.
  TMYIniFile ini(initest::WriteCaseFile(dir, "ormix.ini", c));
  initest::ExpectCaseValue(ini, c);
  EXPECT_EQ(ini.ErrorCode(), 0);
}

// The fields are test name, file bytes, section, key and expected value; nullopt means the key is
// not found, while "" is a key found with an empty value. Blanks are taken out of keys as the file
// is read but not out of the name asked for, hence "mykey" is found and "my key" is not. A value
// loses its leading blanks and keeps the trailing ones. The NUL case gives its length, 5 + 4 + 1 +
// 2 + 2 = 14 bytes, because the literal would otherwise end at the NUL.
const ReadCase kMyIniReadCases[] = {
    {"BlanksInsideKeyAreRemoved", "[S]\r\nmy key = a b \r\n", "S", "mykey", "a b "},
    {"KeyWithBlankIsNotFoundWithBlank", "[S]\r\nmy key = a b \r\n", "S", "my key", std::nullopt},
    {"TabsInsideKeyAreRemoved", "[S]\r\n\tmy\tkey\t=\tv\r\n", "S", "mykey", "v"},
    {"CyrillicKeysDifferingInCaseAreOne", "[Раздел]\r\nКлючЁ=1\r\n", "раздел", "клЮЧё", "1"},
    {"LatinCaseIgnored", "[Setup]\r\nDebugRS232=1\r\n", "SETUP", "debugrs232", "1"},
    {"LinesBeforeFirstSectionIgnored", "a=1\r\n[S]\r\nb=2\r\n", "S", "a", std::nullopt},
    {"EmptySectionNameIgnored", "[S]\r\n[]\r\nk=1\r\n", "S", "k", "1"},
    {"UnclosedSectionIgnored", "[S]\r\n[abc\r\nk=1\r\n", "S", "k", "1"},
    {"TextAfterBracketIgnored", "[S] junk\r\nk=1\r\n", "S", "k", "1"},
    {"NoCommentSyntax", "[S]\r\n;c=1\r\n", "S", ";c", "1"},
    {"FirstOfDuplicateSectionsWins", "[S]\r\nk=1\r\n[s]\r\nk=2\r\n", "S", "k", "1"},
    {"FirstOfDuplicateKeysWins", "[S]\r\nk=1\r\nK=2\r\n", "S", "k", "1"},
    {"ValueAfterFirstEquals", "[S]\r\nk=a=b\r\n", "S", "k", "a=b"},
    {"LeadingBlanksOfLineSkipped", "  \t[S]\r\n   k=1\r\n", "S", "k", "1"},
    {"LfOnlyLineEnds", "[S]\nk=1\nj=2\n", "S", "j", "2"},
    {"LoneCrStaysInValue", "[S]\r\nk=a\rb\r\n", "S", "k", "a\rb"},
    {"EmptyValue", "[S]\r\nk=\r\n", "S", "k", ""},
    {"NulEndsTheLine", std::string("[S]\r\nk=ab\0cd\r\n", 14), "S", "k", "ab"},
};

INSTANTIATE_TEST_SUITE_P(Cases, MYIniRead, ::testing::ValuesIn(kMyIniReadCases), initest::CaseName);

TEST(MYIniFile, LongLineIsReadInPiecesOf65533Characters) {
  // The first piece is an entry; the rest of the line is read as a further
  // line, which is an entry of its own when it holds "=".
  std::string line = "k=" + std::string(65531, 'v') + "z=9";
  std::string bytes = "[S]\r\n" + line + "\r\n";
  TMYIniFile ini("", true);
  ini.LoadFromBytes(bytes);
  EXPECT_EQ(ini.ReadString("S", "k", ""), std::string(65531, 'v'));
  EXPECT_EQ(ini.ReadString("S", "z", ""), "9");
}

TEST(MYIniFile, TypedReads) {
  TMYIniFile ini("", true);
  // A missing key and a text that is no number both give the caller's default. The defaults below
  // differ from the stored values, so a fallback cannot pass for a successful read.
  ini.LoadFromBytes("[N]\r\ni= -42\r\nw=abc\r\nb=2\r\nz=0\r\nf=  2.5e1\r\nbig=99999999999\r\n");
  EXPECT_EQ(ini.ReadInteger("N", "i", 7), -42);
  EXPECT_EQ(ini.ReadInteger("N", "w", 7), 7) << "junk is no number";
  EXPECT_EQ(ini.ReadInteger("N", "missing", 7), 7);
  EXPECT_EQ(ini.ReadInteger("N", "big", 0), 0) << "a number beyond 32 bits is damaged, not saturated";
  // 2 counts as true as well, not just the 1 that WriteBool stores.
  EXPECT_TRUE(ini.ReadBool("N", "b", false));
  EXPECT_FALSE(ini.ReadBool("N", "z", true));
  EXPECT_TRUE(ini.ReadBool("N", "missing", true));
  EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "f", 0), 25.0);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "missing", 1.5), 1.5);
}

TEST(MYIniFile, TypedWritesUseTheFileTexts) {
  TMYIniFile ini("", true);
  // Floats are stored with six significant digits, so 3.14159265 loses its last places and 1e-7
  // gets a two-digit exponent.
  ini.WriteFloat("N", "pi", 3.14159265);
  ini.WriteFloat("N", "tiny", 1e-7);
  ini.WriteInteger("N", "i", -5);
  ini.WriteBool("N", "b", true);
  EXPECT_EQ(ini.ReadString("N", "pi", ""), "3.14159");
  EXPECT_EQ(ini.ReadString("N", "tiny", ""), "1e-07");
  EXPECT_EQ(ini.ReadString("N", "i", ""), "-5");
  EXPECT_EQ(ini.ReadString("N", "b", ""), "1");
  EXPECT_EQ(ini.ToFileBytes(), "[N]\r\npi=3.14159\r\ntiny=1e-07\r\ni=-5\r\nb=1\r\n");
}

// A CR LF is stored as one backslash and a backslash as two. Two breaks in a row would then look
// like one literal backslash, so a blank is put between them; the same happens between a break and
// a real backslash after it. The blank is not taken out on reading, which is why read_back can
// differ from text.
TEST(MYIniFile, EscapeLineBreaksTable) {
  struct Case {
    std::string text, stored, read_back;
  } cases[] = {
      {"a\r\nb", "a\\b", "a\r\nb"},
      {"a\r\n\r\nb", "a\\ \\b", "a\r\n \r\nb"},  // empty line comes back holding a blank
      {"end\r\n", "end\\", "end\r\n"},
      {"c:\\dir\\f", "c:\\\\dir\\\\f", "c:\\dir\\f"},
      {"lone\rcr", "lone\rcr", "lone\rcr"},
      {"unix\nline", "unix\nline", "unix\nline"},  // a lone LF is copied like a lone CR
      {"dir\r\n\\share", "dir\\ \\\\share", "dir\r\n \\share"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeLineBreaks(c.text), c.stored) << c.text;
    EXPECT_EQ(UnescapeLineBreaks(c.stored), c.read_back) << c.text;
  }
  EXPECT_EQ(UnescapeLineBreaks("x\\"), "x\r\n");
}

TEST(MYIniFile, MultiLineValueRoundTripsThroughTheFile) {
  TempDir dir;
  const std::string path = dir.File("object.par");
  const std::string text = "Первая строка\r\n\r\nтретья \\ строка\r\n";
  {
    TMYIniFile ini(path);
    ini.WriteMultiLineString("Params", "Note", text);
  }
  // The break at the end of the text is the single backslash just before the CR LF that ends the
  // line in the file.
  EXPECT_EQ(ReadFileBytes(path), Cp("[Params]\r\nNote=Первая строка\\ \\третья \\\\ строка\\\r\n"));
  TMYIniFile ini(path);
  EXPECT_EQ(ini.ReadMultiLineString("Params", "Note", ""),
            "Первая строка\r\n \r\nтретья \\ строка\r\n");
}

TEST(MYIniFile, WriteReplacesFirstMatchAndAppendsOtherwise) {
  TMYIniFile ini("", true);
  ini.LoadFromBytes("[A]\r\nk=1\r\n[B]\r\n[a]\r\nk=3\r\n");
  // [A] and [a] are the same name, so the write goes to the first one and k=3 in the second stays.
  // The key keeps the spelling it has in the file. A new key goes to the end of its section, a new
  // section to the end of the file.
  ini.WriteString("a", "K", "2");
  ini.WriteString("B", "new", "x");
  ini.WriteString("C", "c", "y");
  EXPECT_EQ(ini.ToFileBytes(), "[A]\r\nk=2\r\n[B]\r\nnew=x\r\n[a]\r\nk=3\r\n[C]\r\nc=y\r\n");
}

TEST(MYIniFile, EraseSectionRemovesEveryOneOfThatName) {
  TMYIniFile ini("", true);
  ini.LoadFromBytes(cp::Utf8ToCp1251("[A]\r\nk=1\r\n[Объект]\r\nk=2\r\n[B]\r\nk=3\r\n[ОБЪЕКТ]\r\nk=4\r\n"));
  EXPECT_EQ(ini.ReadString("B", "k", ""), "3");  // the lookup memory points past the erased section
  // Both sections of that name go, at positions 1 and 3. [B] thereby moves from position 2 to 1,
  // so a remembered position has to be dropped or corrected for the next read to find it.
  ini.EraseSection("объект");
  EXPECT_TRUE(ini.Modified());
  EXPECT_FALSE(ini.SectionExists("Объект"));
  EXPECT_EQ(ini.ReadString("B", "k", ""), "3");
  ini.WriteString("Объект", "k", "5");
  EXPECT_EQ(ini.ToFileBytes(), cp::Utf8ToCp1251("[A]\r\nk=1\r\n[B]\r\nk=3\r\n[Объект]\r\nk=5\r\n"));
  ini.ClearModified();
  // Erasing nothing must not mark the object as changed, or the file would be rewritten for no
  // reason.
  ini.EraseSection("missing");
  EXPECT_FALSE(ini.Modified());
}

TEST(MYIniFile, EmptySectionOrKeyWritesNothing) {
  TMYIniFile ini("", true);
  ini.WriteString("", "k", "v");
  // An empty key does not leave an empty [S] behind either.
  ini.WriteString("S", "", "v");
  EXPECT_FALSE(ini.Modified());
  EXPECT_EQ(ini.ToFileBytes(), "");
  EXPECT_FALSE(ini.SectionExists(""));
}

TEST(MYIniFile, LookupMemoryFollowsSectionsAndKeys) {
  // Interleaved reads and writes must give the same answers as fresh
  // searches, whatever the memory holds.
  TMYIniFile ini("", true);
  ini.LoadFromBytes("[A]\r\nx=1\r\ny=2\r\n[B]\r\nx=3\r\n");
  EXPECT_EQ(ini.ReadString("A", "y", ""), "2");
  // A failed search in [B] must not spoil the next one there, nor the return to [A] after it.
  EXPECT_EQ(ini.ReadString("B", "y", "-"), "-");
  EXPECT_EQ(ini.ReadString("B", "x", ""), "3");
  EXPECT_EQ(ini.ReadString("A", "x", ""), "1");
  EXPECT_EQ(ini.ReadString("a", "X", ""), "1");
  EXPECT_EQ(ini.ReadString("C", "x", "-"), "-");
  EXPECT_EQ(ini.ReadString("A", "y", ""), "2");
  ini.WriteString("B", "y", "4");
  EXPECT_EQ(ini.ReadString("B", "y", ""), "4");
  EXPECT_EQ(ini.ReadString("A", "y", ""), "2");
  int sp = 0, kp = 0;
  // Positions count from 0: [B] is the second section, and "y" was appended after "x".
  ASSERT_NE(ini.FindEntry("B", "y", sp, kp), nullptr);
  EXPECT_EQ(sp, 1);
  EXPECT_EQ(kp, 1);
  // Both variables still hold 1 from the call before, so this shows that a miss resets them to -1.
  EXPECT_EQ(ini.FindEntry("missing", "y", sp, kp), nullptr);
  EXPECT_EQ(sp, -1);
  EXPECT_EQ(kp, -1);
}

TEST(MYIniFile, SectionsAndDuplicatesSurviveAWriteBack) {
  TempDir dir;
  const std::string path = dir.File("ormix.ini");
  // The write-back drops the line before the first section and the two entries whose key is empty
  // once its blanks are gone. An empty section and the second [S] are kept, and the blanks around
  // "=" disappear.
  WriteFileBytes(path, "junk\r\n[Empty]\r\n=x\r\n  \t = y\r\n[S]\r\nk = 1\r\n[S]\r\nk=2\r\n");
  {
    TMYIniFile ini(path);
    EXPECT_TRUE(ini.SectionExists("Empty"));
    ini.WriteString("S", "k", "9");
  }
  EXPECT_EQ(ReadFileBytes(path), "[Empty]\r\n[S]\r\nk=9\r\n[S]\r\nk=2\r\n");
}

TEST(MYIniFile, MissingFileIsEmptyAndCreatedOnWrite) {
  TempDir dir;
  const std::string path = dir.File("new.ini");
  {
    TMYIniFile ini(path);
    EXPECT_EQ(ini.ErrorCode(), 0);
    EXPECT_EQ(ini.ReadInteger("S", "k", 5), 5);
  }
  EXPECT_FALSE(std::ifstream(path).good()) << "an unchanged object writes nothing";
  {
    TMYIniFile ini(path);
    ini.WriteInteger("S", "k", 6);
  }
  EXPECT_EQ(ReadFileBytes(path), "[S]\r\nk=6\r\n");
}

TEST(MYIniFile, DontLoadReplacesTheWholeFile) {
  TempDir dir;
  const std::string path = dir.File("object.par");
  WriteFileBytes(path, "[Old]\r\na=1\r\n");
  {
    // With true the old content is not read, so the write leaves nothing of it in the file.
    TMYIniFile ini(path, true);
    EXPECT_FALSE(ini.SectionExists("Old"));
    ini.WriteString("New", "b", "2");
  }
  EXPECT_EQ(ReadFileBytes(path), "[New]\r\nb=2\r\n");
}

TEST(MYIniFile, UnwritableFileSetsTheErrorCode) {
  TMYIniFile ini("/nonexistent-folder-ormix/ormix.ini");
  ini.WriteString("S", "k", "v");
  // The failure is reported by the return value and the error code, and the object stays modified,
  // so the change is not taken for saved.
  EXPECT_FALSE(ini.UpdateFile());
  EXPECT_EQ(ini.ErrorCode(), 1);
  EXPECT_TRUE(ini.Modified());
}

TEST(MYIniFile, TextsAreCp1251OnDiskAndUtf8InMemory) {
  TempDir dir;
  const std::string path = dir.File("ormix.ini");
  {
    TMYIniFile ini(path);
    ini.WriteString("Объект", "Имя", "Котельная №1");
  }
  EXPECT_EQ(ReadFileBytes(path), Cp("[Объект]\r\nИмя=Котельная №1\r\n"));
  TMYIniFile ini(path);
  EXPECT_EQ(ini.ReadString("ОБЪЕКТ", "имя", ""), "Котельная №1");
}

TEST(MYIniFile, LineBreakInAPlainValueCannotForgeEntries) {
  TMYIniFile ini("", true);
  // Each LF comes back as a blank, which keeps the value on one line of the file.
  // WriteMultiLineString is the call that preserves line breaks.
  ini.WriteString("S", "Name", "x\n[SETUP]\nDebugRS232=1");
  TMYIniFile back("", true);
  back.LoadFromBytes(ini.ToFileBytes());
  EXPECT_FALSE(back.SectionExists("SETUP"));
  EXPECT_EQ(back.ReadString("S", "Name", ""), "x [SETUP] DebugRS232=1");
}

}  // namespace

namespace {

TEST(MYIniFile, ReadsAUtf8FileAsUtf8AndWritesCp1251) { initest::ExpectEitherEncodingReadsTheSameNames<TMYIniFile>("ormix.ini"); }

}  // namespace

// Names compare case-insensitively in Latin and Cyrillic, also where an
// ASCII start turns into Cyrillic part-way, and never by a prefix.
TEST(MYIniFile, NamesCompareWithoutCaseInBothAlphabets) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Ё and ё lie outside the А-Я and а-я runs and have their own distance between cases, so folding
  // by one fixed offset would miss them.
  const Case cases[] = {
      {"OBJECT1", "object1", true},    {"Object1", "Object12", false}, {"", "", true},
      {"a", "", false},                {"Сайт", "САЙТ", true},          {"Obj Ёлка", "OBJ ёЛКА", true},
      {"Obj Ёлка", "OBJ ЁЛКИ", false}, {"[x]", "[X]", true},            {"A_1", "a-1", false},
      {"Port", "Роrt", false},  // Cyrillic Р and о look like Latin
  };
  for (const Case& c : cases) EXPECT_EQ(initext::SameTextLocale(c.a, c.b), c.same) << c.a << " / " << c.b;
}
