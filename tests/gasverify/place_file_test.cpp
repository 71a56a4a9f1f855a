// The bench place errors and the place files of the verification window.

#include "gasverify/place_file.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "foundation/number_text.h"
#include "platform/safe_file.h"
#include "support/scoped_locale.h"
#include "support/temp_dir.h"
#include "support/thread_cpu.h"

namespace gasverify {
namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// The files are written with the decimal separator of the current locale, so expected texts are
// built with it and hold on a machine with a point as well as with a comma.
std::string Sep() { return std::string(1, foundation::SystemDecimalSeparator()); }

TEST(PlaceFileTest, SavingDefaultsWritesPlaceErrorsDurationsAndBenchInOrder) {
  // The Russian locale may be missing on the machine. The check with a literal comma then drops
  // out, while the ones built with Sep() still run.
  testsupport::ScopedLocale ru(LC_NUMERIC, testsupport::kRussianLocale);
  TempDir dir;
  const std::string path = dir.File("bench.rmp");
  ASSERT_TRUE(SavePlaceFile(path, PlaceSetup{}));
  const std::string text = ReadFileBytes(path);
  if (ru.active()) EXPECT_NE(text.find("QMax1=-0,10\r\n"), std::string::npos) << text;
  // The keys go place by place, the three flows of place 1 before place 2, with two decimals each.
  const std::string expected_start = "[SETUP]\r\nQMax1=-0" + Sep() + "10\r\nQMid1=0" + Sep() + "00\r\nQMin1=0" +
                                     Sep() + "00\r\nQMax2=-0" + Sep() + "20\r\n";
  EXPECT_EQ(text.substr(0, expected_start.size()), expected_start);
  // The last text runs from QMin7 to Rampa in one piece, so it also checks that the durations and
  // the bench directly follow the errors of the last place.
  for (const std::string& line : {"QMax7=-0" + Sep() + "70\r\n", "QMid7=-0" + Sep() + "30\r\n",
                                 "QMin7=-0" + Sep() + "20\r\nTimeQmax=60\r\nTime02Qmax=300\r\nTimeQmin=900\r\nRampa=A\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST(PlaceFileTest, LoadingOnlyOneKeyChangesOnlyThatValue) {
  TempDir dir;
  const std::string path = dir.File("one.rmp");
  WriteFileBytes(path, "[SETUP]\r\nQMax3=-0,45\r\n");
  PlaceSetup setup;
  // A key missing from the file falls back to the value already in the setup, not to the factory
  // default. That value passes through a text with two decimals, so -0.123 comes back as -0.12.
  setup.errors.values[kMid][2] = -0.123f;  // typed by the operator before
  setup.rampa = "C";
  ASSERT_TRUE(LoadPlaceFile(path, setup));
  PlaceSetup expected;
  expected.errors.values[kQmax][3] = -0.45f;
  expected.errors.values[kMid][2] = -0.12f;  // through its "0.00" default
  expected.rampa = "C";
  for (FlowPoint flow : {kQmax, kMid, kQmin})
    for (int place = 1; place <= kBenchPlaces; ++place)
      EXPECT_FLOAT_EQ(setup.errors.values[flow][place], expected.errors.values[flow][place])
          << flow << " " << place;
  EXPECT_EQ(setup.durations, expected.durations);
  EXPECT_EQ(setup.rampa, "C");
}

TEST(PlaceFileTest, DamagedNumbersRefuseTheFileNamingTheLineAndSavedFilesReadBack) {
  struct Case {
    const char* file;
    bool loads;
    float qmax1;
    int time_qmin;
    const char* rampa;
    int bad_line;  // the line a refusal names
  };
  const Case cases[] = {
      {"[SETUP]\r\nQMax1=abc\r\nTimeQmin=600\r\n", false, -0.1f, 900, "A", 2},   // not a number
      {"[SETUP]\r\nQMax1=1\r\nTimeQmin=0\r\nRampa=B\r\n", false, -0.1f, 900, "A", 3},  // no duration
      {"[SETUP]\r\nQMax1=1e9\r\nTimeQmin=-5\r\n", false, -0.1f, 900, "A", 2},    // out of range
      {"[SETUP]\r\nTimeQmin=12x\r\n", false, -0.1f, 900, "A", 2},                   // leading digits
      {"[SETUP]\r\nQMax1=-0.25\r\nTimeQmin=1200\r\nRampa=B\r\n", true, -0.25f, 1200, "B", 0},
      {"[OTHER]\r\nQMax1=5\r\n", true, -0.1f, 900, "A", 0},                         // another kind of .rmp
  };
  for (const Case& c : cases) {
    PlaceSetup setup;
    std::string error;
    // The contents are passed in directly; the path is there for the message, and no such file has
    // to exist.
    EXPECT_EQ(LoadPlaceFileBytes(c.file, setup, &error, "/d/x.rmp"), c.loads) << c.file;
    EXPECT_FLOAT_EQ(setup.errors.values[kQmax][1], c.qmax1) << c.file;
    EXPECT_EQ(setup.durations[kQmin], c.time_qmin) << c.file;
    EXPECT_EQ(setup.rampa, c.rampa) << c.file;
    if (c.bad_line > 0)
      EXPECT_NE(error.find("Файл /d/x.rmp не загружен: неверное значение в строке " + std::to_string(c.bad_line)),
                std::string::npos)
          << error;
    else
      EXPECT_EQ(error, "") << c.file;
  }
  // Saving into an existing file keeps its other sections.
  TempDir dir;
  const std::string path = dir.File("shared.rmp");
  // QMax1=3 is in the file to be replaced: reading it back as -0.1 at the end shows that the save
  // overwrote the old key.
  WriteFileBytes(path, "[STAND]\r\nKeep=1\r\n[SETUP]\r\nQMax1=3\r\n");
  PlaceSetup changed;
  changed.durations = {61, 301, 901};
  // A Cyrillic letter, so the bench name has to survive the file's encoding in both directions.
  changed.rampa = "Б";
  ASSERT_TRUE(SavePlaceFile(path, changed));
  EXPECT_NE(ReadFileBytes(path).find("Keep=1"), std::string::npos);
  PlaceSetup back;
  back.rampa = "A";
  ASSERT_TRUE(LoadPlaceFile(path, back));
  EXPECT_EQ(back.durations, changed.durations);
  EXPECT_EQ(back.rampa, "Б");
  EXPECT_FLOAT_EQ(back.errors.values[kQmax][1], -0.1f);
}

TEST(PlaceFileTest, UnreadableOrOversizedFilesChangeNothingAndAFailedSaveKeepsTheOldFile) {
  TempDir dir;
  PlaceSetup setup;
  setup.rampa = "X";
  EXPECT_FALSE(LoadPlaceFile(dir.File("missing.rmp"), setup));
  const std::string big = dir.File("big.rmp");
  // The spaces alone fill the limit, so the lines before them push the file over it. Rampa=Y is
  // valid, so a loader that cut the file off at the limit would show up as "Y" in place of "X".
  WriteFileBytes(big, "[SETUP]\r\nRampa=Y\r\n" + std::string(kMaxPlaceFileBytes, ' '));
  EXPECT_FALSE(LoadPlaceFile(big, setup));
  EXPECT_EQ(setup.rampa, "X");
  // A disk that fills up half-way leaves the old file whole.
  const std::string path = dir.File("old.rmp");
  WriteFileBytes(path, "[SETUP]\r\nRampa=OLD\r\n");
  sys::SetWriteFaultHookForTests([](const std::string&) { return 10L; });
  EXPECT_FALSE(SavePlaceFile(path, PlaceSetup{}));
  // The hook stays set until it is cleared, and later writes in this test program would fail with
  // it.
  sys::SetWriteFaultHookForTests(nullptr);
  EXPECT_EQ(ReadFileBytes(path), "[SETUP]\r\nRampa=OLD\r\n");
}

TEST(PlaceFileTest, TheLargestPlaceFileLoadsQuickly) {
  // Each pass adds the same QMax3 and a new key, named after the size so far and so not repeated.
  // This makes key lookup as costly as the size limit allows. A pass adds 18 characters plus the
  // digits of the size, within the 32 kept free, so the text stays below the limit.
  std::string bytes = "[SETUP]\r\n";
  while (bytes.size() + 32 < kMaxPlaceFileBytes) bytes += "QMax3=-0,45\r\nX" + std::to_string(bytes.size()) + "=1\r\n";
  PlaceSetup setup;
  // Processor time of this thread is measured, not elapsed time, so a busy machine does not make
  // the test fail.
  const double t0 = testsupport::ThreadCpuMs();
  ASSERT_TRUE(LoadPlaceFileBytes(bytes, setup));
  const double ms = testsupport::ThreadCpuMs() - t0;
  EXPECT_FLOAT_EQ(setup.errors.values[kQmax][3], -0.45f);
  EXPECT_LT(ms, 500.0);  // processor time: well under 50 ms in a plain build; loose for sanitizers
}

}  // namespace
}  // namespace gasverify
