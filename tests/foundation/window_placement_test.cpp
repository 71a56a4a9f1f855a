/*
 * Checks how saved window bounds are fitted to a desktop, how bounds and parameters are kept in a
 * window's ini section, and how the list of recent documents is maintained. It needs no widgets:
 * it works on numbers, ini files in a temporary folder and, for damaged values, the bytes of the
 * file itself. Parameters that are missing and parameters that are damaged are treated
 * differently, and the tests keep the two apart. The document list is changed with AddLastDocument
 * and read back through ReadLastDocuments.
 */
#include "foundation/window_placement.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/my_ini_file.h"
#include "foundation/saved_file_check.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

TEST(WindowPlacement, FitWindowToDesktopTable) {
  // Bounds are Left, Top, Width, Height. A window past the right edge is moved, not cut: 1920 -
  // 800 = 1120. One wider than the desktop is cut to 1920 and starts at 0. At the bottom 1080 -
  // 300 = 780. With a desktop starting at -1280 a Left of -1200 is valid and stays. A -10000,
  // shown here in Left and in Height, means nothing was saved: the result is false with 50, 50,
  // 300, 300.
  struct Case {
    TDesktopArea desktop;
    TWindowBounds in, out;
    bool saved;
  } cases[] = {
      {{0, 0, 1920, 1080}, {2000, 100, 800, 600}, {1120, 100, 800, 600}, true},
      {{0, 0, 1920, 1080}, {100, 100, 3000, 600}, {0, 100, 1920, 600}, true},
      {{0, 0, 1920, 1080}, {-50, -30, 400, 300}, {0, 0, 400, 300}, true},
      {{0, 0, 1920, 1080}, {10, 900, 400, 300}, {10, 780, 400, 300}, true},
      {{0, 0, 1920, 1080}, {120, 80, 640, 480}, {120, 80, 640, 480}, true},
      {{-1280, 0, 3200, 1080}, {-1200, 10, 640, 480}, {-1200, 10, 640, 480}, true},
      {{0, 0, 1920, 1080}, {-10000, 5, 6, 7}, {50, 50, 300, 300}, false},
      {{0, 0, 1920, 1080}, {5, 6, 7, -10000}, {50, 50, 300, 300}, false},
  };
  for (const Case& c : cases) {
    // The function changes its arguments in place, so it gets a copy and the table keeps its
    // input.
    TWindowBounds b = c.in;
    EXPECT_EQ(FitWindowToDesktop(b.Left, b.Top, b.Width, b.Height, c.desktop), c.saved);
    EXPECT_EQ(b.Left, c.out.Left);
    EXPECT_EQ(b.Top, c.out.Top);
    EXPECT_EQ(b.Width, c.out.Width);
    EXPECT_EQ(b.Height, c.out.Height);
  }
}

TEST(WindowPlacement, PlacementAndParamsInTheWindowSection) {
  TempDir dir;
  const std::string path = dir.File("position.ini");
  const TDesktopArea desktop{0, 0, 1920, 1080};
  {
    TMYIniFile ini(path);
    foundation::WriteWindowPlacement(ini, "AllTestForm", TWindowBounds{120, 80, 640, 480});
    const int ints[] = {5, -7};
    foundation::WriteWindowParams(ini, "AllTestForm", ints, 2);
    const double doubles[] = {0.5};
    foundation::WriteWindowParams(ini, "GraphForm", doubles, 1);
    const std::string texts[] = {"COM3", "Журнал"};
    foundation::WriteWindowParams(ini, "TermForm", texts, 2);
  }
  // Parameters are numbered from 1 and follow the bounds. Only the start of the file is compared,
  // because the sections of the other windows come after it.
  const std::string expected_start =
      "[AllTestForm]\r\nLeft=120\r\nTop=80\r\nWidth=640\r\nHeight=480\r\nPARAM1=5\r\nPARAM2=-7\r\n";
  EXPECT_EQ(ReadFileBytes(path).substr(0, expected_start.size()), expected_start);
  TMYIniFile ini(path);
  TWindowBounds b;
  EXPECT_TRUE(foundation::ReadWindowPlacement(ini, "AllTestForm", desktop, b));
  EXPECT_EQ(b.Left, 120);
  EXPECT_EQ(b.Height, 480);
  EXPECT_FALSE(foundation::ReadWindowPlacement(ini, "NeverSaved", desktop, b));
  int ints[3] = {9, 9, 9};
  foundation::ReadWindowParams(ini, "AllTestForm", ints, 3);
  EXPECT_EQ(ints[0], 5);
  EXPECT_EQ(ints[1], -7);
  EXPECT_EQ(ints[2], 0) << "a missing key overwrites the caller's value with 0";
  double d[2] = {3, 3};
  foundation::ReadWindowParams(ini, "GraphForm", d, 2);
  EXPECT_DOUBLE_EQ(d[0], 0.5);
  EXPECT_DOUBLE_EQ(d[1], 0);
  std::string t[3] = {"x", "x", "x"};
  foundation::ReadWindowParams(ini, "TermForm", t, 3);
  EXPECT_EQ(t[1], "Журнал");
  EXPECT_EQ(t[2], "");
  // A null array with a count of 3 must be passed over without a write through it.
  foundation::ReadWindowParams(ini, "AllTestForm", static_cast<int*>(nullptr), 3);
}

// A stored number is read whole: a damaged one leaves the window's default
// (what the caller filled in), never its leading digits, a number cut into
// its range or 0, and the check names its line; a good one and a missing
// one read as always.
TEST(WindowPlacement, DamagedParamsKeepTheWindowsDefault) {
  TempDir dir;
  const std::string path = dir.File("position.ini");
  struct Case {
    // A missing key and an empty value differ: the first gives 0 and is no damage, the second
    // keeps the default and is reported.
    const char* stored;  // nullptr: no key
    foundation::WindowParamRange range;
    int expected;  // the default is 77
  } ints[] = {
      {"120", {}, 120},          {" -7 ", {}, -7},         {nullptr, {}, 0},       {"abc", {}, 77},
      {"", {}, 77},              {"7x", {}, 77},           {"12.5", {}, 77},       {"2147483648", {}, 77},
      {"-2147483649", {}, 77},   {"255", {0, 255}, 255},   {"256", {0, 255}, 77},  {"-1", {0, 255}, 77},
      {"0", {1, 10000}, 77},     {"0x10", {}, 77},
  };
  for (const Case& c : ints) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    std::string bytes = "[W]\r\nLeft=1\r\n";
    if (c.stored) bytes += std::string("PARAM1=") + c.stored + "\r\n";
    WriteFileBytes(path, bytes);
    TMYIniFile ini(path);
    foundation::SavedFileCheck check(path, bytes);
    int value = 77;
    foundation::ReadWindowParams(ini, "W", &value, 1, &c.range, &check);
    EXPECT_EQ(value, c.expected);
    // Damage is recognised by the expected default, so no good case in the table may store 77; the
    // same goes for 2.5 in the second table.
    const bool damaged = c.expected == 77;
    EXPECT_EQ(check.ok(), !damaged) << check.error();
    if (damaged) EXPECT_NE(check.error().find("в строке 3: PARAM1="), std::string::npos) << check.error();
  }
  struct DoubleCase {
    const char* stored;
    // Both the point and the comma are accepted as decimal sign. A number too large for a double
    // (1e999), nan, inf, hexadecimal and an exponent without digits count as damage.
    double expected;  // the default is 2.5
  } doubles[] = {{"0.25", 0.25}, {"-4,5", -4.5}, {"1e+06", 1e6}, {"1.5e-05", 1.5e-5}, {nullptr, 0},
                 {"abc", 2.5},   {"", 2.5},      {"7x", 2.5},    {"1,5,", 2.5},      {"1e999", 2.5},
                 {"nan", 2.5},   {"inf", 2.5},   {"0x10", 2.5},  {"1e", 2.5}};
  for (const DoubleCase& c : doubles) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    std::string bytes = "[G]\r\n";
    if (c.stored) bytes += std::string("PARAM1=") + c.stored + "\r\n";
    WriteFileBytes(path, bytes);
    TMYIniFile ini(path);
    foundation::SavedFileCheck check(path, bytes);
    double value = 2.5;
    foundation::ReadWindowParams(ini, "G", &value, 1, &check);
    EXPECT_DOUBLE_EQ(value, c.expected);
    EXPECT_EQ(check.ok(), c.expected != 2.5) << check.error();
  }
}

std::string Doc(int i) { return "/home/user/doc" + std::to_string(i) + ".zdr"; }

TEST(LastDocuments, NewestFirstAndAtMostTen) {
  TempDir dir;
  const std::string ini = dir.File("lastdev.ini");
  // Twelve are added and ten stay: the newest, 12, is at index 0 and 3 is at index 9, while 1 and
  // 2 have dropped out.
  for (int i = 1; i <= 12; ++i) AddLastDocument(ini, Doc(i));
  const auto docs = foundation::ReadLastDocuments(ini);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(docs[static_cast<size_t>(k)], Doc(12 - k)) << k;
  TMYIniFile file(ini);
  EXPECT_FALSE(file.ValueExists("LASTDOCS", "11"));
}

TEST(LastDocuments, ReopenedDocumentMovesFirstAndClosesTheGap) {
  TempDir dir;
  const std::string ini = dir.File("lastdev.ini");
  for (int i = 1; i <= 10; ++i) AddLastDocument(ini, Doc(i));
  // List now: 10, 9, 8, ..., 1. Reopen the third one in another letter case.
  std::string third = Doc(8);
  // "/home" becomes "/Home". The path must still be taken for the old entry, and the new spelling
  // is the one kept.
  third[1] = 'H';
  AddLastDocument(ini, third);
  const auto docs = foundation::ReadLastDocuments(ini);
  EXPECT_EQ(docs[0], third);
  EXPECT_EQ(docs[1], Doc(10));
  EXPECT_EQ(docs[2], Doc(9));
  // Taking 8 out from between 9 and 7 closes the gap, so the order is 8, 10, 9, 7 and on down to
  // 1, with nothing lost.
  EXPECT_EQ(docs[3], Doc(7));
  EXPECT_EQ(docs[8], Doc(2));
  EXPECT_EQ(docs[9], Doc(1)) << "the old tenth entry stays the tenth";
}

TEST(LastDocuments, ShortListCyrillicCaseAndEmptyPath) {
  TempDir dir;
  const std::string ini = dir.File("lastdev.ini");
  AddLastDocument(ini, "");
  EXPECT_FALSE(std::filesystem::exists(ini)) << "an empty path changes nothing";
  AddLastDocument(ini, "/data/Объект.zdr");
  AddLastDocument(ini, "/data/b.zdr");
  // Matches the first path only if letter case is also ignored for Cyrillic letters, which plain
  // ASCII folding would not do.
  AddLastDocument(ini, "/data/ОБЪЕКТ.zdr");
  const auto docs = foundation::ReadLastDocuments(ini);
  EXPECT_EQ(docs[0], "/data/ОБЪЕКТ.zdr");
  EXPECT_EQ(docs[1], "/data/b.zdr");
  // The result has a fixed number of places; unused ones are empty strings.
  for (size_t k = 2; k < docs.size(); ++k) EXPECT_EQ(docs[k], "") << k;
  TMYIniFile file(ini);
  // Entries are written for empty places too: number 9 exists although only two documents are
  // listed.
  EXPECT_TRUE(file.ValueExists("LASTDOCS", "9"));
  EXPECT_FALSE(file.ValueExists("LASTDOCS", "10"));
}

// Takes a string, not a char, because a Cyrillic letter is two bytes in UTF-8; n counts letters.
std::string Repeat(const std::string& ch, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += ch;
  return s;
}

TEST(LastDocuments, MenuTextIsAtMost259Characters) {
  TempDir dir;
  const std::string ini = dir.File("lastdev.ini");
  AddLastDocument(ini, "/" + Repeat("ж", 300));
  // The path has 301 characters and keeps 259: the slash and 258 letters. That is 1 + 2 * 258 =
  // 517 bytes, so the limit counts characters and never splits a letter.
  EXPECT_EQ(foundation::ReadLastDocuments(ini)[0], "/" + Repeat("ж", 258));
}

}  // namespace
