// The threshold scanner's arithmetic: scanner types, the two scales, the
// quality, score and working range of a sweep, the descriptions, and the
// ".scan" file written and read back.

#include "multiline/threshold_scan.h"

#include <gtest/gtest.h>

#include <string>

#include "controllers/controller_kinds.h"

namespace {

using multiline::ScanCounts;

ScanCounts ScanOf(int probes, int lo, int hi, int good) {
  ScanCounts scan;
  scan.probes = probes;
  for (int k = lo; k <= hi; ++k) scan.counts[static_cast<size_t>(k)] = good;
  return scan;
}

TEST(ThresholdScan, TypesAndScales) {
  const int expected[4][2] = {{16, 1}, {8, 2}, {4, 4}, {1, 4}};
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(multiline::ScanTypeOf(t).probes, expected[t][0]) << t;
    EXPECT_EQ(multiline::ScanTypeOf(t).step, expected[t][1]) << t;
  }
  controllers::RegisterControllerConnectionKinds();
  for (int kind : {4, 5, 10}) EXPECT_TRUE(multiline::IsFnvScale(kind)) << kind;
  for (int kind : {0, 1, 2, 3, 6, 7, 8, 9, 11, 100}) EXPECT_FALSE(multiline::IsFnvScale(kind)) << kind;
  EXPECT_EQ(multiline::DisplayThreshold(0, true), -30);
  EXPECT_EQ(multiline::DisplayThreshold(255, true), 225);
  EXPECT_EQ(multiline::DisplayThreshold(0, false), -128);
  EXPECT_EQ(multiline::DisplayThreshold(255, false), 127);
  EXPECT_EQ(multiline::SelectedThresholdText(50), "0.98 В (20)");
  const ScanCounts scan = ScanOf(8, 100, 100, 6);
  EXPECT_EQ(multiline::DescribeThreshold(scan, 100, true), "Порог=70   Качество=75 %    U=1.96 В");
  EXPECT_EQ(multiline::DescribeThreshold(scan, 100, false), "Порог=-28   Качество=75 %    U=-0.04 В");
  EXPECT_EQ(multiline::DescribeThreshold(scan, 256, true), "");
}

TEST(ThresholdScan, ScoreAndWorkingRange) {
  struct Case {
    const char* what;
    ScanCounts scan;
    int score;
    const char* text;
  } cases[] = {
      {"a block heard on 40..201", ScanOf(8, 40, 201, 8), 63, "Показатель: 63 % (10..171=100% )"},
      {"heard everywhere", ScanOf(8, 0, 255, 8), 100, "Показатель: 100 % (-30..225=100% )"},
      {"never heard", ScanOf(8, 0, 255, 0), 0, "Показатель: 0 %"},
      {"one threshold only: no range", ScanOf(8, 77, 77, 8), 0, "Показатель: 0 %"},
      // With 16 probes one good answer is not above the limit of 1.
      {"16 probes, one answer", ScanOf(16, 10, 20, 1), 0, "Показатель: 0 %"},
      {"16 probes, two answers", ScanOf(16, 10, 20, 2), 0, "Показатель: 0 % (-20..-10=12% )"},
      {"4 probes, one answer", ScanOf(4, 10, 20, 1), 0, "Показатель: 0 % (-20..-10=25% )"},
      {"no probes yet", ScanOf(0, 0, 255, 3), 0, "Показатель: 0 %"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(multiline::ScanScore(c.scan), c.score) << c.what;
    EXPECT_EQ(multiline::ScoreText(c.scan, true), c.text) << c.what;
  }
  // The range's mean takes the gaps inside it.
  ScanCounts gap = ScanOf(8, 30, 39, 8);
  gap.counts[35] = 0;
  EXPECT_EQ(multiline::WorkingRangeText(gap, false), " (-98..-89=90% )");
}

TEST(ThresholdScan, ScanFileWrittenAndReadBack) {
  ScanCounts scan = ScanOf(8, 40, 201, 8);
  scan.counts[255] = 3;
  const std::string text = multiline::ScanFileText(scan);
  EXPECT_EQ(text.rfind("[Setup]\r\nQ=8\r\n[Data]\r\n0=0\r\n", 0), 0u);
  EXPECT_NE(text.find("\r\n40=8\r\n"), std::string::npos);
  const ScanCounts back = multiline::ParseScanFile(text).value();
  EXPECT_EQ(back.probes, 8);
  EXPECT_EQ(back.counts, scan.counts);

  // No [Setup]: 256 probes; missing counts are 0; other sections and keys
  // past 255 are not read.
  const ScanCounts bare =
      multiline::ParseScanFile("[Data]\n5 = 7\n300=9\n-1=4\n[Other]\n7=7\nQ=3\n[Data]\n9=2").value();
  EXPECT_EQ(bare.probes, 256);
  EXPECT_EQ(bare.counts[5], 7);
  EXPECT_EQ(bare.counts[6], 0);
  EXPECT_EQ(bare.counts[7], 0);
  EXPECT_EQ(bare.counts[9], 2);
  EXPECT_EQ(multiline::ScanScore(bare), 0);
  EXPECT_EQ(multiline::ParseScanFile("").value().probes, 256);
  // An unreadable count or one beyond its width is not 0: the file is
  // refused naming its line.
  for (const char* damaged : {"[Data]\n5=7\n6=x\n", "[Data]\n5=7\n8=99999999999999\n", "[Setup]\nX=1\nQ=8x\n"}) {
    std::string error;
    EXPECT_FALSE(multiline::ParseScanFile(damaged, "/x/1.scan", &error)) << damaged;
    EXPECT_EQ(error.rfind("Файл /x/1.scan не загружен: неверное значение в строке 3: ", 0), 0u) << error;
  }
}

}  // namespace
