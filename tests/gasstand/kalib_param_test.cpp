// The sensor calibration table: interpolation, points kept sorted and
// unique, the text lines with the user's separator, the ini sections and
// the calibration file with its safe save.

#include <gtest/gtest.h>

#include <string>

#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "gasstand/kalib_param.h"
#include "support/temp_dir.h"
#include "support/write_fault.h"

namespace {

using gasstand::KALIBPARAM;

// Builds small KALIBPARAM tables through SetPoint and checks them in memory, as editable text
// lines, as a calibration file and as ini sections. The ways of filling a table treat trouble
// differently: FromStrings returns an empty string on success, or a refusal text while the old
// points stay, whereas LoadFromFile replaces whatever the table held, even when the file is
// absent. The cases share no state, and those that need files make their own temporary directory.
TEST(KalibParam, InterpolatesBetweenNeighboursAndGivesZeroOutside) {
  KALIBPARAM table;
  EXPECT_EQ(table.Interpolate(1000), 0.0) << "no points";
  table.SetPoint({1000, 0.0f});
  EXPECT_EQ(table.Interpolate(1000), 0.0) << "one point";
  table.SetPoint({3000, 100.0f});
  // Both end points belong to the range, and codes beyond them give 0 instead of an extrapolated
  // value. Between them the line is followed: 1500 lies a quarter of the way from 1000 to 3000, so
  // the value is 25.
  const struct {
    uint16_t code;
    double value;
  } rows[] = {{2000, 50.0}, {1000, 0.0}, {3000, 100.0}, {999, 0.0}, {3001, 0.0}, {1500, 25.0}, {65535, 0.0}};
  for (const auto& row : rows) EXPECT_DOUBLE_EQ(table.Interpolate(row.code), row.value) << row.code;
}

TEST(KalibParam, PointsStaySortedWithOneValuePerCode) {
  KALIBPARAM table;
  table.SetPoint({3000, 3.0f});
  table.SetPoint({1000, 1.0f});
  table.SetPoint({2000, 7.5f});
  // Setting a code that is already present replaces its value, so four calls leave three points.
  table.SetPoint({2000, 8.0f});
  ASSERT_EQ(table.Count(), 3);
  EXPECT_EQ(table.Points()[0].Code, 1000);
  EXPECT_EQ(table.Points()[1].Code, 2000);
  EXPECT_EQ(table.Points()[1].Value, 8.0f);
  EXPECT_EQ(table.Points()[2].Code, 3000);
}

TEST(KalibParam, TextLinesCarryTheUsersSeparatorAndReadBack) {
  KALIBPARAM table;
  table.SetPoint({1000, 12.5f});
  TStringList lines;
  EXPECT_EQ(table.ToStrings(lines), 1);
  ASSERT_EQ(lines.Count(), 1);
  // The value is written with three decimals, 12.5 as 12 and 500, and the separator is asked of
  // the system so that the check holds under either locale.
  EXPECT_EQ(lines.Strings(0), std::string("1000=12") + foundation::SystemDecimalSeparator() + "500");
  if (foundation::SystemDecimalSeparator() == ',') EXPECT_EQ(lines.Strings(0), "1000=12,500");

  TStringList edited;
  edited.Add(lines.Strings(0));
  // A dot here and a comma in the last row: both are read whatever the system separator is.
  edited.Add("2000=13.25");
  edited.Add(" = ");  // a blank row of the editor
  edited.Add("3000=-1,5");
  EXPECT_EQ(table.FromStrings(edited), "");
  ASSERT_EQ(table.Count(), 3);
  EXPECT_EQ(table.Points()[0].Code, 1000);
  EXPECT_FLOAT_EQ(table.Points()[0].Value, 12.5f);
  EXPECT_FLOAT_EQ(table.Points()[1].Value, 13.25f);
  EXPECT_EQ(table.Points()[2].Code, 3000);
  EXPECT_FLOAT_EQ(table.Points()[2].Value, -1.5f);

  // A row that is no point refuses the list with its row and column named;
  // the table stays as it was: never a point at 0, never a row left out.
  const struct {
    const char* line;
    const char* refusal;
  } refused[] = {
      {"4000=not a number", "Строка 2, Значение: Значение «not a number» не принято: введите число"},
      {"4000=", "Строка 2, Значение: Значение «» не принято: введите число"},
      {"4000=7x", "Строка 2, Значение: Значение «7x» не принято: введите число"},
      {"70000=1", "Строка 2, Код: Значение «70000» не принято: введите число от 0 до 65535"},
      {"-1=1", "Строка 2, Код: Значение «-1» не принято: введите число от 0 до 65535"},
      {"no equals sign", "Строка 2, Код: Значение «no equals sign» не принято: введите число от 0 до 65535"},
      {"garbage=1", "Строка 2, Код: Значение «garbage» не принято: введите число от 0 до 65535"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.line);
    // The good row comes first on purpose. It makes the refused row number 2, counting from 1, and
    // had it been applied before the refusal, 5000 would appear as a fourth point.
    TStringList damaged;
    damaged.Add("5000=1");
    damaged.Add(c.line);
    EXPECT_EQ(table.FromStrings(damaged), c.refusal);
    ASSERT_EQ(table.Count(), 3);
    EXPECT_EQ(table.Points()[2].Code, 3000);
  }
}

TEST(KalibParam, FileRoundTripAndAGapInTheKeys) {
  testsupport::TempDir dir;
  KALIBPARAM table;
  table.SetPoint({100, -20.0f});
  table.SetPoint({2000, 0.5f});
  table.SetPoint({4000, 60.25f});
  const std::string path = dir.File("sensor.ini");
  ASSERT_TRUE(table.SaveToFile(path));
  EXPECT_NE(testsupport::ReadFileBytes(path).find("[KALIBDATA]"), std::string::npos);
  KALIBPARAM loaded;
  // This point must vanish on loading; if the file were merged into the table, the count would be
  // 4.
  loaded.SetPoint({1, 1.0f});
  loaded.LoadFromFile(path);
  ASSERT_EQ(loaded.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(loaded.Points()[i].Code, table.Points()[i].Code);
    EXPECT_FLOAT_EQ(loaded.Points()[i].Value, table.Points()[i].Value);
  }

  const std::string gap = dir.File("gap.ini");
  // Adc2 is absent, so reading stops after the pairs 0 and 1, and the complete pair 3 is never
  // reached.
  testsupport::WriteFileBytes(gap, "[KALIBDATA]\r\nAdc0=10\r\nVal0=1.5\r\nAdc1=20\r\nVal1=2.5\r\nAdc3=40\r\nVal3=4.5\r\n");
  loaded.LoadFromFile(gap);
  EXPECT_EQ(loaded.Count(), 2) << "the list ends at the first missing code key";

  loaded.LoadFromFile(dir.File("missing.ini"));
  EXPECT_EQ(loaded.Count(), 0);
  EXPECT_TRUE(testsupport::ReadFileBytes(dir.File("missing.ini")).empty());
}

TEST(KalibParam, AFailedSaveLeavesTheOldFileWhole) {
  testsupport::TempDir dir;
  const std::string path = dir.File("sensor.ini");
  KALIBPARAM table;
  table.SetPoint({10, 1.0f});
  table.SetPoint({20, 2.0f});
  ASSERT_TRUE(table.SaveToFile(path));
  const std::string before = testsupport::ReadFileBytes(path);
  // The extra point makes the new contents differ from the saved ones, so a save that wrongly went
  // through would show in the comparison.
  table.SetPoint({30, 3.0f});
  {
    testsupport::ScopedWriteFault fault(path, 10);
    EXPECT_FALSE(table.SaveToFile(path));
  }
  EXPECT_EQ(testsupport::ReadFileBytes(path), before);
}

TEST(KalibParam, SettingsSectionsShrinkAndMissingSectionsBehaveApart) {
  TFastIniFile ini("", true);
  KALIBPARAM table;
  table.SetPoint({1, 1.0f});
  table.SetPoint({2, 2.0f});
  table.SetPoint({3, 3.0f});
  table.WriteToSettings(ini, "Temp1Data");
  KALIBPARAM shorter;
  shorter.SetPoint({5, 5.0f});
  shorter.SetPoint({6, 6.0f});
  // Writing two points over three has to remove the third pair too, or it would follow the new
  // ones without a gap and be read back as a stale point.
  shorter.WriteToSettings(ini, "Temp1Data");
  table.ReadFromSettings(ini, "Temp1Data");
  EXPECT_EQ(table.Count(), 2) << "the old third point is gone from the section";

  // This goes before ReadFromSettings because the table must still hold its two points to show
  // that they are kept.
  table.ReadFromIni(ini, "NoSuchSection");
  EXPECT_EQ(table.Count(), 2) << "ReadFromIni leaves the table as it is";
  table.ReadFromSettings(ini, "NoSuchSection");
  EXPECT_EQ(table.Count(), 0) << "ReadFromSettings gives an empty table";
}

}  // namespace
