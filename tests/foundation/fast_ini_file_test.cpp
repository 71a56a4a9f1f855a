/*
 * Checks how TFastIniFile turns ini text into sections and entries, answers typed reads and writes
 * the text back. Most tests take an instance built with an empty name and true, feed it through
 * LoadFromBytes and compare ToFileBytes, so no disk is involved; those about loading and saving
 * use a temporary folder. Values pass through TIniParam, whose strict number parsing lets the
 * readers fall back to the caller's default, while malformed dates throw. Writes set the Modified
 * flag, and an instance that loaded a file puts its changes back when it is destroyed.
 */
#include "foundation/fast_ini_file.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "foundation/convert_error.h"
#include "foundation/my_ini_file.h"
#include "foundation/saved_file_check.h"
#include "foundation/stored_choice.h"
#include "platform/codepage.h"
#include "ini_read_case.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

using initest::Cp;
using initest::ReadCase;

class FastIniRead : public ::testing::TestWithParam<ReadCase> {};

// Loads through a real file, not LoadFromBytes, so the constructor's path is covered too. The last
// check holds that loading and looking up a value never count as a change.
TEST_P(FastIniRead, FindsTheValueTheFormatGives) {
  const ReadCase& c = GetParam();
  TempDir dir;
  TFastIniFile ini(initest::WriteCaseFile(dir, "params.ini", c));
  initest::ExpectCaseValue(ini, c);
  EXPECT_FALSE(ini.Modified());
}

// A line of 600 characters: the first 511 are one entry, the other 89 a
// second one.
const std::string k600 = "a=" + std::string(509, 'v') + "b=" + std::string(87, 'w');

// Each row holds a label, the file's bytes, the section, the key and the expected value.
// std::nullopt means the key must not be found, which differs from "" for a key with nothing after
// the equals sign. Only Latin letters ignore case. The NUL row passes the length 14 explicitly,
// since a plain literal would end at the NUL and lose "cd" and the line end.
const ReadCase kReadCases[] = {
    {"LongLineFirstPiece", "[S]\r\n" + k600 + "\r\n", "S", "a", std::string(509, 'v')},
    {"LongLineSecondPiece", "[S]\r\n" + k600 + "\r\n", "S", "b", std::string(87, 'w')},
    {"LatinCaseIgnored", "[Form]\r\nLeft=5\r\n", "FORM", "LEFT", "5"},
    {"CyrillicUpperCaseIsAnotherKey", "[S]\r\nКлюч=1\r\nключ=2\r\n", "S", "ключ", "2"},
    {"CyrillicExactCaseFound", "[S]\r\nКлюч=1\r\nключ=2\r\n", "S", "Ключ", "1"},
    {"CyrillicMixedCaseAbsent", "[S]\r\nКлюч=1\r\n", "S", "КЛЮЧ", std::nullopt},
    {"CyrillicSectionCaseMatters", "[Окно]\r\nk=1\r\n", "окно", "k", std::nullopt},
    {"BlankAfterEqualsKept", "[S]\r\nk= x\r\n", "S", "k", " x"},
    {"TrailingBlanksRemoved", "[S]\r\nk=x   \r\n", "S", "k", "x"},
    {"ThreeBlanksReadAsOne", "[S]\r\nk=   \r\n", "S", "k", " "},
    {"EmptyValue", "[S]\r\nk=\r\n", "S", "k", ""},
    {"KeyKeepsInnerBlanks", "[S]\r\nmy key  =1\r\n", "S", "my key", "1"},
    {"KeyWithoutBlankAbsent", "[S]\r\nmy key=1\r\n", "S", "mykey", std::nullopt},
    {"LeadingTabIsPartOfKey", "[S]\r\n\tk=1\r\n", "S", "\tk", "1"},
    {"LeadingBlanksSkipped", "   [S]\r\n   k=1\r\n", "S", "k", "1"},
    {"EmptyBracketsOpenNoSection", "[S]\r\n[]\r\nk=1\r\n", "S", "k", "1"},
    {"UnclosedBracketOpensNoSection", "[S]\r\n[abc\r\nk=1\r\n", "S", "k", "1"},
    {"EntriesBeforeSectionDropped", "k=1\r\n[S]\r\n", "S", "k", std::nullopt},
    {"SectionNameKeepsBlanks", "[ S x ]\r\nk=1\r\n", " S x ", "k", "1"},
    {"SemicolonLineWithEqualsIsEntry", "[S]\r\n;c=1\r\n", "S", ";c", "1"},
    {"FirstDuplicateKeyWins", "[S]\r\nk=1\r\nK=2\r\n", "S", "k", "1"},
    {"FirstDuplicateSectionWins", "[S]\r\nk=1\r\n[S]\r\nk=2\r\n", "s", "k", "1"},
    {"EmptySectionNameIsNonamed", "[NONAMED]\r\nk=1\r\n", "", "k", "1"},
    {"CrOnlyLineEnds", "[S]\rk=1\rj=2\r", "S", "j", "2"},
    {"LfOnlyLineEnds", "[S]\nk=1\n\n\nj=2\n", "S", "j", "2"},
    {"NulEndsTheLine", std::string("[S]\r\nk=ab\0cd\r\n", 14), "S", "k", "ab"},
};

// gtest needs a unique name for each case, so a new row needs a label of its own.
INSTANTIATE_TEST_SUITE_P(Cases, FastIniRead, ::testing::ValuesIn(kReadCases), initest::CaseName);

TEST(FastIniFile, TypedReadsAndWrites) {
  TFastIniFile ini("", true);
  ini.LoadFromBytes("[N]\r\ni=12\r\ne=\r\nb=2\r\nf=2.5\r\nh=$1F\r\n");
  EXPECT_EQ(ini.ReadInteger("N", "i", 7), 12);
  EXPECT_EQ(ini.ReadInteger("N", "h", 7), 31);
  EXPECT_EQ(ini.ReadInteger("N", "e", 7), 7) << "an empty value is no number";
  EXPECT_EQ(ini.ReadInteger("N", "missing", 7), 7);
  EXPECT_EQ(ini.ReadInteger("missing", "i", 7), 7);
  // The stored 2 is true, so truth is not limited to 1. The empty value on the next line takes the
  // default, as it does for numbers.
  EXPECT_TRUE(ini.ReadBool("N", "b", false));
  EXPECT_TRUE(ini.ReadBool("N", "e", true));
  EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "f", 0), 2.5);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "e", 9), 9);
  // Floats are stored with six decimals, so digits beyond that are rounded away: 3.14159265 comes
  // out as 3.141593 in the bytes below.
  ini.WriteFloat("N", "pi", 3.14159265);
  ini.WriteBool("N", "t", true);
  ini.WriteInteger("New", "i", -3);
  ini.WriteString("", "x", "y");
  EXPECT_TRUE(ini.Modified());
  // New keys go to the end of their section and new sections to the end of the file, in the order
  // of the writes. An empty section name is written as [NONAMED], while the untouched lines keep
  // their text, such as $1F.
  EXPECT_EQ(ini.ToFileBytes(),
            "[N]\r\ni=12\r\ne=\r\nb=2\r\nf=2.5\r\nh=$1F\r\npi=3.141593\r\nt=1\r\n"
            "[New]\r\ni=-3\r\n[NONAMED]\r\nx=y\r\n");
}

TEST(FastIniFile, WritingTheSameValueStillMarksModified) {
  TFastIniFile ini("", true);
  ini.LoadFromBytes("[S]\r\nk=1\r\n");
  EXPECT_FALSE(ini.Modified());
  // The flag tells that a write took place, not that the text differs; the old and new values are
  // not compared.
  ini.WriteInteger("S", "k", 1);
  EXPECT_TRUE(ini.Modified());
}

TEST(FastIniFile, SectionsOperations) {
  TFastIniFile ini("", true);
  ini.LoadFromBytes("[A]\r\n[B]\r\nk=1\r\n[A]\r\nk=2\r\n");
  TStringList names;
  // Sections of the same name are not merged, so the list has A, B and A again. Lookups by name
  // stop at the first, and the second [A] is reachable by its index.
  EXPECT_EQ(ini.ReadSections(names), 3);
  EXPECT_EQ(names.Strings(2), "A");
  EXPECT_TRUE(ini.SectionExists("a"));
  EXPECT_FALSE(ini.ValueExists("A", "k")) << "the first [A] is empty";
  ASSERT_NE(ini.SectionAt(1), nullptr);
  EXPECT_EQ(ini.SectionAt(1)->Name(), "B");
  EXPECT_EQ(ini.SectionAt(3), nullptr);
  EXPECT_EQ(ini.SectionAt(-1), nullptr);
  // Erasing removes just the first [A]. The second then becomes the one that lookups find, which
  // is why k now reads 2.
  ini.EraseSection("A");
  EXPECT_TRUE(ini.Modified());
  EXPECT_EQ(ini.ReadString("A", "k", ""), "2");
  ini.EraseSection("none");
  // AddSection appends even when the name exists. After the erase B and A were left, and the
  // attempt on "none" removed nothing, so the count is 2 + 1 = 3.
  TIniSection* added = ini.AddSection("B");
  EXPECT_EQ(ini.SectionCount(), 3);
  EXPECT_EQ(ini.FindSection("B")->Name(), "B");
  EXPECT_NE(ini.FindSection("B"), added) << "lookups take the first section";
  EXPECT_EQ(ini.AddSection("")->Name(), "NONAMED");
}

TEST(FastIniFile, WritesThroughASectionMarkTheFileModified) {
  TFastIniFile ini("", true);
  ini.LoadFromBytes("[S]\r\nk=1\r\n");
  TIniSection* s = ini.FindSection("S");
  ASSERT_NE(s, nullptr);
  // The section belongs to the ini object, yet a write made straight through its pointer must
  // still reach the file's Modified flag.
  s->WriteString("k", "2");
  EXPECT_TRUE(ini.Modified());
  // The constructor's string is the value, so the name has to be set separately. Add takes
  // ownership and does not look for an existing key: both entries named k stay, reads by name get
  // the first, and the second is reached through ParamAt(1).
  auto entry = std::make_unique<TIniParam>(std::string("v"));
  entry->SetName("k");
  s->Add(std::move(entry));
  EXPECT_EQ(s->Count(), 2);
  EXPECT_EQ(s->ReadString("k", ""), "2");
  EXPECT_EQ(s->ParamAt(1)->AsString(), "v");
  EXPECT_EQ(s->ParamAt(2), nullptr);
  // An entry without a name never matches.
  s->Add(std::make_unique<TIniParam>(std::string("nameless")));
  EXPECT_FALSE(s->HasKey(""));
}

TEST(FastIniFile, TIniParamTexts) {
  // The constructor's argument type picks the text form: uint32_t becomes hexadecimal with a $,
  // int16_t is shown as its unsigned 16 bits (65536 - 1 = 65535), and floating types get six
  // decimals. The "text" row also guards overload choice, because without a const char*
  // constructor the pointer would convert to bool and give "1".
  struct Case {
    TIniParam param;
    const char* text;
  } cases[] = {
      {TIniParam(static_cast<uint8_t>(200)), "200"},
      {TIniParam(static_cast<int16_t>(-1)), "65535"},
      {TIniParam(static_cast<int32_t>(-7)), "-7"},
      {TIniParam(static_cast<uint32_t>(255)), "$FF"},
      {TIniParam(static_cast<uint32_t>(0xDEADBEEF)), "$DEADBEEF"},
      {TIniParam(true), "1"},
      {TIniParam(false), "0"},
      {TIniParam(3.5), "3.500000"},
      {TIniParam(0.25f), "0.250000"},
      {TIniParam("text"), "text"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.param.AsString(), c.text);
}

TEST(FastIniFile, TIniParamAccessors) {
  const TIniParam hex(static_cast<uint32_t>(255));
  EXPECT_EQ(hex.WholeInteger(), 255);
  // The text is $FFFFFFFF, and its 32 bits are taken as a signed number, hence -1. The int16_t
  // below was already widened as unsigned, so -2 stays 65534.
  EXPECT_EQ(TIniParam(static_cast<uint32_t>(0xFFFFFFFF)).WholeInteger(), -1);
  EXPECT_EQ(TIniParam(" -40").WholeInteger(), -40);
  EXPECT_EQ(TIniParam(static_cast<int16_t>(-2)).WholeInteger(), 65534);
  EXPECT_EQ(TIniParam("300").WholeInteger(), 300) << "never cut to a byte";
  EXPECT_DOUBLE_EQ(TIniParam("-1.25e2").WholeDecimal().value_or(0), -125.0);
  EXPECT_DOUBLE_EQ(TIniParam(" 2.5 ").WholeDecimal().value_or(0), 2.5);
  const TIniParam empty;
  EXPECT_FALSE(empty.HasValue());
  EXPECT_EQ(empty.AsString(), "");
  // No value at all gives the zero date, unlike unreadable text, which throws.
  EXPECT_EQ(empty.AsDateTime(), foundation::ZeroDateTime());
}

// A stored number that is damaged is no number: never its leading digits,
// 0 for junk or a value cut to a byte; the ini readers then give the
// caller's default.
TEST(FastIniFile, DamagedStoredNumbersAreNoNumbers) {
  // Each text goes through the parameter itself, the file reader, the section reader and
  // TMYIniFile, so that they agree. 99999999999 is all digits but does not fit in 32 bits, and a
  // bare $ or 0x has a prefix without digits.
  for (const char* damaged : {"12abc", "7x", "abc", "", " ", "99999999999", "1.5", "-1.25e2z", "$", "$FG", "0x"}) {
    SCOPED_TRACE(std::string("value \"") + damaged + "\"");
    EXPECT_EQ(TIniParam(damaged).WholeInteger(), std::nullopt);
    TFastIniFile fast("", true);
    fast.LoadFromBytes(std::string("[N]\r\nk=") + damaged + "\r\n");
    EXPECT_EQ(fast.ReadInteger("N", "k", 7), 7);
    EXPECT_EQ(fast.FindSection("N")->ReadInteger("k", 7), 7);
    // Both defaults are tried, as a reader that gave a fixed answer for damaged text would pass
    // with one of them.
    EXPECT_TRUE(fast.ReadBool("N", "k", true));
    EXPECT_FALSE(fast.ReadBool("N", "k", false));
    TMYIniFile my("", true);
    my.LoadFromBytes(std::string("[N]\r\nk=") + damaged + "\r\n");
    EXPECT_EQ(my.ReadInteger("N", "k", 7), 7);
    EXPECT_TRUE(my.ReadBool("N", "k", true));
  }
  // 1e999 is well formed but overflows a double, and nan and inf are refused although C's own
  // parsers accept them.
  for (const char* damaged : {"2.5x", "abc", "", "1e999", "nan", "inf", "1,5,6"}) {
    SCOPED_TRACE(std::string("value \"") + damaged + "\"");
    EXPECT_EQ(TIniParam(damaged).WholeDecimal(), std::nullopt);
    TFastIniFile fast("", true);
    fast.LoadFromBytes(std::string("[N]\r\nf=") + damaged + "\r\n");
    EXPECT_DOUBLE_EQ(fast.ReadFloat("N", "f", 9.5), 9.5);
    TMYIniFile my("", true);
    my.LoadFromBytes(std::string("[N]\r\nf=") + damaged + "\r\n");
    EXPECT_DOUBLE_EQ(my.ReadFloat("N", "f", 9.5), 9.5);
  }
}

// A window's stored colour is a whole number of 24 bits: a damaged or a
// larger one keeps the window's own, never cut to 24 bits; with a check the
// refusal names the line.
TEST(FastIniFile, StoredColoursAreWholeAndWithin24Bits) {
  // 16777215 is 2^24 - 1, the largest colour accepted. 4278190335 is 0xFF0000FF and would turn
  // into plain red if cut to 24 bits. $FF is refused here even though ReadInteger reads such text.
  // The fallback 0x123456 doubles as the mark of a refused row.
  const struct {
    const char* stored;
    uint32_t colour;
  } cases[] = {{"16711680", 0xFF0000}, {"0", 0},          {"16777215", 0xFFFFFF}, {"16777216", 0x123456},
               {"-1", 0x123456},       {"7x", 0x123456},  {"abc", 0x123456},      {"", 0x123456},
               {"$FF", 0x123456},      {"4278190335", 0x123456}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    TFastIniFile ini("", true);
    ini.LoadFromBytes(std::string("[G]\r\nColor=") + c.stored + "\r\n");
    EXPECT_EQ(foundation::ReadStoredColour(ini, "G", "Color", 0x123456), c.colour);
    foundation::SavedFileCheck check("look.ini", ini.ToFileBytes());
    EXPECT_EQ(foundation::ReadStoredColour(ini, "G", "Color", 0x123456, &check), c.colour);
    EXPECT_EQ(check.ok(), c.colour != 0x123456) << check.error();
    if (!check.ok()) EXPECT_NE(check.error().find("в строке 2"), std::string::npos) << check.error();
  }
  TFastIniFile none("", true);
  EXPECT_EQ(foundation::ReadStoredColour(none, "G", "Color", 0xABCDEF), 0xABCDEFu);
}

TEST(FastIniFile, TIniParamDateTime) {
  const QDateTime when(QDate(2024, 3, 9), QTime(7, 5, 3));
  const TIniParam p(when);
  EXPECT_EQ(p.AsDateTime(), when);
  EXPECT_EQ(TIniParam("09.03.2024 07:05:03").AsDateTime(), when);
  // The day comes first, with dots or slashes between the parts, and a missing time means
  // midnight. 9/3 is therefore 9 March.
  EXPECT_EQ(TIniParam("9/3/2024").AsDateTime(), QDateTime(QDate(2024, 3, 9), QTime(0, 0)));
  EXPECT_THROW(TIniParam("31/02/2024 00:00:00").AsDateTime(), EConvertError);
  EXPECT_THROW(TIniParam("01/01/2024 25:00:00").AsDateTime(), EConvertError);
  EXPECT_THROW(TIniParam("abc").AsDateTime(), EConvertError);
}

TEST(FastIniFile, DateTimeAndTimeReadBackInSeveralLocales) {
  // The default locale is shared by the whole process, so it is kept here and put back after the
  // loop; otherwise later tests would run under the last one tried.
  const QLocale saved;
  for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::Russian, QLocale::Russia),
                                QLocale(QLocale::English, QLocale::UnitedStates)}) {
    QLocale::setDefault(locale);
    TFastIniFile ini("", true);
    // A 24th of December cannot pass with day and month swapped, since there is no month 24.
    const QDateTime when(QDate(2031, 12, 24), QTime(23, 59, 58));
    const QDateTime midnight(QDate(1999, 1, 2), QTime(0, 0));
    ini.WriteDateTime("D", "when", when);
    ini.WriteDateTime("D", "midnight", midnight);
    ini.WriteTime("D", "time", QTime(13, 4, 5));
    EXPECT_EQ(ini.ReadDateTime("D", "when", QDateTime()), when) << locale.name().toStdString();
    EXPECT_EQ(ini.ReadDateTime("D", "midnight", QDateTime()), midnight);
    EXPECT_EQ(ini.ReadString("D", "midnight", "").find(':'), std::string::npos)
        << "the time is left out at midnight";
    EXPECT_EQ(ini.ReadTime("D", "time", QTime()), QTime(13, 4, 5));
    EXPECT_EQ(ini.ReadDateTime("D", "missing", midnight), midnight);
    ini.WriteString("D", "bad", "not a date");
    // A key that is there but holds no date throws; the default is for a missing key, as two lines
    // above.
    EXPECT_THROW(ini.ReadDateTime("D", "bad", QDateTime()), EConvertError);
    EXPECT_THROW(ini.ReadTime("D", "bad", QTime()), EConvertError);
    const TIniParam p(when);
    EXPECT_EQ(p.AsDateTime(), when) << p.AsString();
  }
  QLocale::setDefault(saved);
}

TEST(FastIniFile, ReadValueAndWriteValueUseValueSection) {
  TFastIniFile ini("", true);
  ini.ValueSection = "Scanner";
  ini.WriteValue("mask", TIniParam(static_cast<uint32_t>(0x1F)));
  ini.WriteValue("count", TIniParam(static_cast<int32_t>(12)));
  EXPECT_TRUE(ini.ValueExists("mask"));
  EXPECT_EQ(ini.ReadString("Scanner", "mask", ""), "$1F");
  // The reference points to one object that the next ReadValue fills again. It first holds 12, and
  // after mask is read it holds 31 ($1F), so a caller that needs a value for longer must copy it.
  TIniParam& shared = ini.ReadValue(std::string("count"));
  EXPECT_EQ(shared.WholeInteger(), 12);
  const TIniParam copy = ini.ReadValue("mask");
  EXPECT_EQ(copy.WholeInteger(), 31);
  EXPECT_EQ(shared.WholeInteger(), 31) << "the shared object holds the last read";
  EXPECT_FALSE(ini.ReadValue(std::string("absent")).HasValue());
}

// A string grid in memory.
class MemoryGrid final : public TGridCells {
 public:
  MemoryGrid(int cols, int rows) : cols_(cols), cells_(static_cast<size_t>(rows)) {
    for (auto& r : cells_) r.resize(static_cast<size_t>(cols));
  }
  int ColCount() const override { return cols_; }
  int RowCount() const override { return static_cast<int>(cells_.size()); }
  // Rows added by the first resize are empty vectors, so each must be widened to the column count
  // or Cell would index past its end. Rows that stay keep their text.
  void SetRowCount(int rows) override {
    cells_.resize(static_cast<size_t>(rows));
    for (auto& r : cells_) r.resize(static_cast<size_t>(cols_));
  }
  // Indexes are not checked here, so col and row must lie inside the grid.
  std::string Cell(int col, int row) const override {
    return cells_[static_cast<size_t>(row)][static_cast<size_t>(col)];
  }
  // at() throws when the cell is outside the grid, so a loader that wrote surplus cells would fail
  // the test and not corrupt memory.
  void SetCell(int col, int row, const std::string& text) override {
    cells_.at(static_cast<size_t>(row)).at(static_cast<size_t>(col)) = text;
  }

 private:
  // Kept apart from the cells because a grid of no rows could not tell its width.
  int cols_;
  std::vector<std::vector<std::string>> cells_;
};

TEST(FastIniFile, SaveRowsWritesEveryCellWithASemicolon) {
  MemoryGrid grid(3, 3);
  grid.SetCell(0, 0, "title");
  grid.SetCell(0, 1, "a");
  grid.SetCell(2, 1, "c");
  grid.SetCell(1, 2, "Б");
  TFastIniFile ini("", true);
  ini.LoadFromBytes("[Grid]\r\n7=stays\r\n");
  // Saving starts at row 1, which leaves the title row out, and the row's index is the key. Empty
  // cells still get their semicolon, so positions survive, and entries already in the section,
  // such as 7, stay.
  ini.SaveRows("Grid", grid, 1);
  EXPECT_EQ(ini.ToFileBytes(), Cp("[Grid]\r\n7=stays\r\n1=a;;c;\r\n2=;Б;;\r\n"));
  ini.SaveRows("Grid", grid, 0);
  EXPECT_EQ(ini.ReadString("Grid", "0", ""), "title;;;");
}

TEST(FastIniFile, LoadRowsGrowsTheGridAndStopsAtTheFirstMissingKey) {
  TFastIniFile ini("", true);
  const std::string long_cell(300, 'x');
  // Key 4 is absent, so loading ends there and 5 is not reached: rows 0 to 3 make a row count of
  // 4. Cells are cut to 255 characters, and those past the grid's two columns are dropped.
  ini.LoadFromBytes("[Grid]\r\n1=a;\r\n2=" + long_cell + ";;extra;more;\r\n3=p;q;tail\r\n5=skip;\r\n");
  MemoryGrid grid(2, 2);
  grid.SetCell(1, 1, "keep");
  ini.LoadRows("Grid", grid, 1);
  ASSERT_EQ(grid.RowCount(), 4);
  EXPECT_EQ(grid.Cell(0, 1), "a");
  EXPECT_EQ(grid.Cell(1, 1), "keep") << "a cell the row does not name keeps its text";
  EXPECT_EQ(grid.Cell(0, 2), std::string(255, 'x'));
  EXPECT_EQ(grid.Cell(1, 2), "");
  EXPECT_EQ(grid.Cell(0, 3), "p");
  EXPECT_EQ(grid.Cell(1, 3), "q");
  MemoryGrid untouched(2, 1);
  untouched.SetCell(0, 0, "keep");
  ini.LoadRows("Grid", untouched, 0);  // no key "0"
  EXPECT_EQ(untouched.RowCount(), 1);
  EXPECT_EQ(untouched.Cell(0, 0), "keep");
}

TEST(FastIniFile, ColumnWidthsAndBounds) {
  TFastIniFile ini("", true);
  std::vector<int> widths = {10, 20, 30};
  EXPECT_FALSE(ini.LoadColumnWidths("Form", "Grid1", widths));
  ini.StoreColumnWidths("Form", "Grid1", {11, 22});
  EXPECT_TRUE(ini.LoadColumnWidths("Form", "Grid1", widths));
  // Two widths were stored, so the third keeps 30. The keys count columns from 1, which makes
  // Grid1_col2 the second width.
  EXPECT_EQ(widths, (std::vector<int>{11, 22, 30}));
  EXPECT_EQ(ini.ReadInteger("Form", "Grid1_col2", 0), 22);
  int l = 1, t = 2, w = 3, h = 4;
  // Left decides whether bounds are stored at all. Once it exists, any other missing number leaves
  // the caller's value, as t = 2 shows.
  EXPECT_FALSE(ini.LoadBounds("Form", l, t, w, h)) << "no Left key";
  ini.WriteInteger("Form", "Left", 100);
  EXPECT_TRUE(ini.LoadBounds("Form", l, t, w, h));
  EXPECT_EQ(l, 100);
  EXPECT_EQ(t, 2);
  ini.StoreBounds("Form", 5, 6, 7, 8);
  EXPECT_TRUE(ini.LoadBounds("form", l, t, w, h));
  EXPECT_EQ((std::vector<int>{l, t, w, h}), (std::vector<int>{5, 6, 7, 8}));
}

TEST(FastIniFile, FontStoreRules) {
  TFastIniFile ini("", true);
  ini.StoreBounds("Wnd", 1, 2, 3, 4);
  TFontInfo font;
  font.Name = "DejaVu Sans";
  font.Charset = 204;
  font.Size = 11;
  font.Color = 0x0000FF;
  font.Bold = true;
  font.StrikeOut = true;
  // Writing a font clears everything else in the section, so bounds kept in the same section must
  // be stored after the font.
  ini.WriteFontInfo("Wnd", "Main", font);
  EXPECT_FALSE(ini.ValueExists("Wnd", "Left")) << "the whole section is erased first";
  EXPECT_EQ(ini.ReadString("Wnd", "Main_Bold", ""), "1");
  EXPECT_FALSE(ini.ValueExists("Wnd", "Main_Italic"));
  TFontInfo back;
  // Set beforehand to show that a missing style key switches the style off; true styles are the
  // ones written, so absence has to mean false.
  back.Italic = true;
  EXPECT_TRUE(ini.ReadFontInfo("Wnd", "Main", back));
  EXPECT_EQ(back.Name, "DejaVu Sans");
  EXPECT_EQ(back.Charset, 204);
  EXPECT_EQ(back.Size, 11);
  EXPECT_EQ(back.Color, 0x0000FF);
  EXPECT_TRUE(back.Bold);
  EXPECT_FALSE(back.Italic);
  EXPECT_TRUE(back.StrikeOut);

  // Stored charset 0, colour 12345678 and no style keys.
  ini.LoadFromBytes("[F]\r\nX_Name=\r\nX_Charset=0\r\nX_Size=0\r\nX_Color=12345678\r\n");
  // An empty name, charset 0, size 0 and this stored colour leave the current settings alone,
  // whereas the four styles are cleared because their keys are missing.
  TFontInfo current;
  current.Name = "Mono";
  current.Charset = 1;
  current.Size = 9;
  current.Color = 0x123456;
  current.Bold = current.Italic = current.Underline = current.StrikeOut = true;
  EXPECT_TRUE(ini.ReadFontInfo("F", "X", current));
  EXPECT_EQ(current.Name, "Mono");
  EXPECT_EQ(current.Charset, 1);
  EXPECT_EQ(current.Size, 9);
  EXPECT_EQ(current.Color, 0x123456);
  EXPECT_FALSE(current.Bold || current.Italic || current.Underline || current.StrikeOut);
  EXPECT_FALSE(ini.ReadFontInfo("Absent", "X", current));
}

TEST(FastIniFile, FileSurvivesALoadAndSaveWithItsStructure) {
  TempDir dir;
  const std::string path = dir.File("params.ini");
  WriteFileBytes(path, Cp("junk=1\r\n  [Empty]\r\n[S]\r\n  k  = v  \r\nk=dup\r\n\r\n[S]\r\nЯ=ю\r\n"));
  {
    TFastIniFile ini(path);
    EXPECT_TRUE(ini.SectionExists("Empty"));
    // The destructor at the end of this block saves the file, so the bytes are read after it.
    // Loading dropped the line before the first section and the blank lines, and the write changes
    // the first k but not its duplicate.
    ini.WriteString("S", "k", " v");
  }
  EXPECT_EQ(ReadFileBytes(path), Cp("[Empty]\r\n[S]\r\nk= v\r\nk=dup\r\n[S]\r\nЯ=ю\r\n"));
}

TEST(FastIniFile, MissingFileIsCreatedEmptyByALoadingInstance) {
  TempDir dir;
  const std::string path = dir.File("params.ini");
  { TFastIniFile ini(path); }
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(ReadFileBytes(path), "");
  const std::string other = dir.File("table.ini");
  { TFastIniFile ini(other, true); }
  EXPECT_FALSE(std::filesystem::exists(other)) << "a no-load instance touches nothing";
}

TEST(FastIniFile, SaveFailureKeepsContentAndModifiedFlag) {
  TFastIniFile ini("/nonexistent-folder-ormix/params.ini");
  ini.WriteString("S", "k", "v");
  // The flag must stay set after a failed save, so that the pending change is not taken for
  // stored.
  EXPECT_FALSE(ini.Save());
  EXPECT_TRUE(ini.Modified());
  EXPECT_EQ(ini.ReadString("S", "k", ""), "v");
}

TEST(FastIniFile, LineBreakInAValueCannotForgeEntries) {
  TFastIniFile ini("", true);
  // CR and LF each become a blank, so CR LF gives two and the lone CR one. Since a lone CR also
  // ends a line on loading, replacing LF alone would still let Auto=1 become an entry.
  ini.WriteString("S", "Name", "x\r\n[UPDATE]\rAuto=1");
  TFastIniFile back("", true);
  back.LoadFromBytes(ini.ToFileBytes());
  EXPECT_FALSE(back.SectionExists("UPDATE"));
  EXPECT_EQ(back.ReadString("S", "Name", ""), "x  [UPDATE] Auto=1");
}

}  // namespace

namespace {

TEST(FastIniFile, ReadsAUtf8FileAsUtf8AndWritesCp1251) { initest::ExpectEitherEncodingReadsTheSameNames<TFastIniFile>("params.ini"); }

}  // namespace
