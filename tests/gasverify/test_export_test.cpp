// The export of several verification tests: result files, verdicts, sheets.

#include "gasverify/test_export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/thread_cpu.h"

namespace gasverify {
namespace {

// A .klf result file: for each place 1..7 a serial (or none) and the errors
// at Qmin, 0.2 Qmax, Qmax ("" for none).
struct PlaceRow {
  // Kept as text because an empty string stands for a missing error, and because the text goes
  // into the file unchanged.
  const char* serial;
  const char* qmin;
  const char* mid;
  const char* qmax;
};
// Writes one line per place into each of four sections, joined at the end. Places are numbered
// from 1 by their position in rows, so a list of three leaves places 4 to 7 without a line, which
// the export must take as no meter.
std::string Klf(const std::vector<PlaceRow>& rows) {
  std::string grid1 = "[StringGrid1]\r\n", max = "[StringGridMax]\r\n", mid = "[StringGridMid]\r\n",
              qmin = "[StringGridAddQmin]\r\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    // The cells count from 0: the serial is cell 1, and the three corrections come last. The final
    // one, -0.10, is the correction at Qmin that the first sheet shows in row 5.
    grid1 += n + "=" + n + ";" + rows[i].serial + ";20.5;1.00000;0.50;0.25;-0.10;\r\n";
    // Three empty cells and the volume come first, which puts the error in cell 4; the middle flow
    // uses the same layout.
    max += n + "=;;;10.00;" + std::string(rows[i].qmax) + ";\r\n";
    mid += n + "=;;;10.00;" + std::string(rows[i].mid) + ";\r\n";
    std::string cells = n + "=";
    // Seventeen separators move the Qmin error into cell 17, where the export looks for it.
    for (int c = 0; c < 17; ++c) cells += ";";
    qmin += cells + rows[i].qmin + ";\r\n";
  }
  return grid1 + max + mid + qmin + "[INFO]\r\nMaxStart=14.12.2026 10:00:00\r\nRampa=A\r\nTemp=20,0\r\nNumber=001/09\r\nOperator=Иванов\r\n";
}

TEST(TestExportTest, ThreeResultFilesGiveTestAndPlaceSheetsWithVerdicts) {
  testsupport::TempDir dir;
  const std::string files[3] = {dir.File("1.klf"), dir.File("2.KLF"), dir.File("3.klf")};
  testsupport::WriteFileBytes(files[0], Klf({{"10-00001", "2.5", "1.0", "-1.4"},    // passes in verification
                                             {"10-00002", "-4.0", "0.5", "0.5"},    // 4 % slow: out
                                             {"10-00003", "", "0.5", "0.5"}}));     // Qmin missing
  testsupport::WriteFileBytes(files[1], Klf({{"10-00004", "0.1", "0.1", "0.1"}}));
  testsupport::WriteFileBytes(files[2], Klf({}));
  // All files are loaded before the first address is taken. The tests hold pointers into this
  // vector, and a later push_back could move its elements.
  std::vector<TestFile> loaded;
  for (const auto& f : files) loaded.push_back(TestFile::Load(f));
  std::vector<ExportTest> tests;
  for (int i = 0; i < 3; ++i) tests.push_back({"Испытание " + std::to_string(i + 1), &loaded[i]});

  const auto sheets = PlanTestExport(tests, true, false);
  // Three sheets for the tests and then seven for the places, so place p is found at index 2 + p.
  ASSERT_EQ(sheets.size(), 10u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(sheets[i].name, "Испытание " + std::to_string(i + 1));
  for (int p = 1; p <= 7; ++p) EXPECT_EQ(sheets[2 + p].name, "Счетчик " + std::to_string(p));

  const ExportSheet& first = sheets[0];
  struct Verdicts {
    int row;
    const char* verdict;
    int32_t colour;
  };
  // Each place takes two rows, errors above corrections, so places 1 to 3 have their verdicts in
  // rows 4, 6 and 8. Place 1 passes with 2.5 below 3.0 and 1.4 below 1.5. Place 2 fails because
  // 4.0 is over 3.0 in size. A missing error gives an unknown verdict, still in red.
  for (const Verdicts& v : {Verdicts{4, "Годен", kGreen}, Verdicts{6, "Брак", kRed}, Verdicts{8, "Неизвестно", kRed}}) {
    ASSERT_NE(first.Find(v.row, 6), nullptr);
    EXPECT_EQ(first.Find(v.row, 6)->text, v.verdict) << v.row;
    EXPECT_EQ(first.Find(v.row, 6)->colour, v.colour) << v.row;
  }
  EXPECT_EQ(first.Find(10, 6)->text, "");  // no meter at place 4
  EXPECT_EQ(first.Find(10, 6)->colour, kNoColour);
  // The file has a point and the sheet a comma, yet the cell stays marked as a number.
  EXPECT_EQ(first.Find(4, 2)->text, "2,5");
  EXPECT_TRUE(first.Find(4, 2)->number);
  EXPECT_EQ(first.Find(4, 2)->colour, kPeach);
  EXPECT_EQ(first.Find(6, 2)->colour, kRed);
  EXPECT_EQ(first.Find(5, 2)->text, "-0,10");  // correction at Qmin
  EXPECT_EQ(first.Find(18, 4)->text, "14.12.2026");
  EXPECT_EQ(first.Find(19, 4)->text, "10:00:00");
  EXPECT_EQ(first.Find(19, 6)->text, "Иванов");
  EXPECT_EQ(first.Find(1, 1)->font_size, 16);

  // Calibration limits: 2.5 at Qmin fails.
  const auto calibration = PlanTestExport(tests, false, false);
  // The limit at Qmin is 2.2 here instead of 3.0, so the same 2.5 now fails, while the 0.1 errors
  // of the second test pass in both modes.
  EXPECT_EQ(calibration[0].Find(4, 6)->text, "Брак");
  EXPECT_EQ(calibration[1].Find(4, 6)->text, "Годен");

  // The place sheets: serial and date from the first test; one row per test.
  const ExportSheet& place1 = sheets[3];
  EXPECT_EQ(place1.Find(2, 2)->text, "10-00001");
  EXPECT_EQ(place1.Find(2, 4)->text, "14.12.2026");
  // On a place sheet the tests start at row 5, so the second is in row 6 and the third in row 7.
  EXPECT_EQ(place1.Find(6, 1)->text, "Испытание 2");
  EXPECT_EQ(place1.Find(6, 2)->text, "0,1");
  EXPECT_EQ(place1.Find(7, 2)->text, "");  // the third test holds no meter
}

TEST(TestExportTest, PassLimitsOfBothModes) {
  const PassLimits v = ExportLimits(true), c = ExportLimits(false);
  EXPECT_EQ((std::vector<double>{v.qmin, v.mid, v.qmax}), (std::vector<double>{3.0, 1.5, 1.5}));
  EXPECT_EQ((std::vector<double>{c.qmin, c.mid, c.qmax}), (std::vector<double>{2.2, 1.2, 1.2}));
  struct Case {
    const char* text;
    double limit;
    bool passes;
  };
  // The sign is ignored and the limit itself is already out: 1.5 against 1.5 fails. A text that is
  // empty or no number never passes.
  for (const Case& k : {Case{"2.5", 3.0, true}, Case{"2.5", 2.2, false}, Case{"-4.0", 3.0, false},
                        Case{"", 3.0, false}, Case{"abc", 3.0, false}, Case{"1.5", 1.5, false}})
    EXPECT_EQ(ErrorPasses(k.text, k.limit), k.passes) << k.text << " " << k.limit;
}

TEST(TestExportTest, ResultFileCells) {
  EXPECT_EQ(KlfCell("a;b;c", 0), "a");
  EXPECT_EQ(KlfCell("a;b;c", 1), "b");
  EXPECT_EQ(KlfCell("a;b;c", 2), "");  // no closing ";"
  // A cell is cut at 127 characters, however long the text before the separator is.
  EXPECT_EQ(KlfCell(std::string(200, 'x') + ";", 0), std::string(127, 'x'));
  // In this kind of file each cell has its own key, with the row first and the column second: 3.17
  // is asked for as column 17, row 3.
  const TestFile klb = TestFile::FromBytes(ResultKind::kKlb, "[StringGridAddQmin]\r\n3.17=1.25\r\n");
  EXPECT_EQ(klb.Cell("StringGridAddQmin", 17, 3), "1.25");
  EXPECT_EQ(klb.Cell("StringGridAddQmin", 17, 4), "");
  EXPECT_EQ(KindOfResultFile("/x/Y.KLB"), ResultKind::kKlb);
  EXPECT_EQ(KindOfResultFile("/x/y.txt"), ResultKind::kNone);
  const TestFile missing = TestFile::Load("/nonexistent/1.klf");
  EXPECT_FALSE(missing.Present());
  EXPECT_EQ(missing.Cell("StringGrid1", 1, 1), "");
  // A missing file gives a test sheet with only its name.
  const auto sheets = PlanTestExport({{"Испытание 1", &missing}}, true, true);
  EXPECT_TRUE(sheets[0].cells.empty());
  EXPECT_EQ(sheets[1].Find(3, 10)->text, "KAPRIUM");
}

TEST(TestExportTest, TheLargestResultFileLoadsQuicklyAndALargerOneIsNotRead) {
  testsupport::TempDir dir;
  std::string bytes = Klf({{"10-00001", "0.5", "0.5", "0.5"}}) + "[PAD]\r\n";
  // Lines are added until fewer than 64 bytes or so are left. One line is shorter than that, so
  // the file cannot overshoot the limit, and the 64 blanks added later are enough to use up the
  // rest.
  for (int i = 0; bytes.size() + 64 < kMaxResultFileBytes; ++i) bytes += "K" + std::to_string(i) + "=1;2;3;4;5;6;7;8;\r\n";
  const std::string path = dir.File("big.klf");
  testsupport::WriteFileBytes(path, bytes);
  // Time used by the thread is measured, not time on the clock, so other programs on a busy
  // machine do not make the check fail.
  const double t0 = testsupport::ThreadCpuMs();
  const TestFile file = TestFile::Load(path);
  const auto sheets = PlanTestExport({{"Испытание 1", &file}}, true, false);
  const double ms = testsupport::ThreadCpuMs() - t0;
  EXPECT_EQ(sheets[0].Find(4, 6)->text, "Годен");
  EXPECT_LT(ms, 1000.0);  // processor time: well under 50 ms in a plain build; loose for sanitizers
  testsupport::WriteFileBytes(path, bytes + std::string(64, ' '));
  EXPECT_FALSE(TestFile::Load(path).Present());
}

}  // namespace
}  // namespace gasverify
