// The stand's settings carried in one file: the keys of "DATA", the sensor
// tables, the refusal of a file without "DATA" and the volume minimums.

#include "gasstand/settings_export.h"

#include <gtest/gtest.h>

#include "foundation/fast_ini_file.h"
#include "support/temp_dir.h"

namespace {

using namespace gasstand;

// One round trip through the file: the export writes every part of the setup, the raw keys are
// read one by one, then the import fills a fresh setup. The export also changes the setup handed
// to it, so the raised volumes 9.99 to 10 and 0 to 1 are seen both in `data` and in the file.
TEST(StandSettingsExport, WritesDataTheOperatorsAndTheTablesAndReadsThemBack) {
  testsupport::TempDir dir;
  const std::string path = dir.File("stand.ini");
  StandSetupData data;
  data.settings.PogMax[0] = -0.15;
  data.settings.PogMin2[7] = 0.25;
  data.settings.VolumeQmax = 9.99;
  data.settings.VolumeQmin = 0;
  data.settings.SetRampText("A.1");
  data.password = "secret";
  data.type = 2;
  data.remote_adr = "10.0.0.5";
  data.operators = {{"Иванов", "11"}, {"Петров", ""}};
  KALIBPARAM t1, t2, press;
  t1.SetPoint({100, 20.5f});
  press.SetPoint({500, 760.0f});
  ASSERT_TRUE(ExportStandSettings(path, data, {&t1, &t2, &press}));
  EXPECT_EQ(data.settings.VolumeQmax, 10) << "the minimums apply to the export";
  EXPECT_EQ(data.settings.VolumeQmin, 1);

  const TFastIniFile file(path);
  EXPECT_NEAR(file.ReadFloat("DATA", "PogQMax1_0", 9), -0.15, 1e-9);
  EXPECT_NEAR(file.ReadFloat("DATA", "PogQMin2_7", 9), 0.25, 1e-9);
  EXPECT_EQ(file.ReadString("DATA", "Password", ""), "secret");
  EXPECT_EQ(file.ReadInteger("DATA", "Type", -5), 2);
  // ComPort is not set above, so -1 is the value a new setup holds. The fallback 0 differs from
  // it, which proves that the key was written.
  EXPECT_EQ(file.ReadInteger("DATA", "ComPort", 0), -1);
  EXPECT_EQ(file.ReadString("DATA", "Operator1", ""), "Петров");
  // Two operators take the keys 0 and 1, yet a key 2 follows. Its name must read as blank, since
  // that ends the list on import and the two operators come back as they were.
  EXPECT_TRUE(file.ValueExists("DATA", "Operator2"));
  EXPECT_NEAR(file.ReadFloat("DATA", "VolumeQmax", 0), 10, 1e-9);
  EXPECT_TRUE(file.SectionExists("KALIBDATA_T1"));
  EXPECT_TRUE(file.SectionExists("KALIBDATA_PRESS"));
  EXPECT_FALSE(file.ValueExists("DATA", "OpenClapans")) << "the valve option is not carried";

  StandSetupData back;
  // Given a known value first, because the file has no such key and the import must leave the
  // field alone.
  back.settings.OpenClapans = 0;
  ASSERT_TRUE(ImportStandSettings(file, back));
  EXPECT_NEAR(back.settings.PogMax[0], -0.15, 1e-9);
  EXPECT_EQ(back.settings.GetRampText(), "A.1");
  EXPECT_EQ(back.settings.OpenClapans, 0) << "left as it was";
  EXPECT_EQ(back.operators, data.operators);
  EXPECT_EQ(back.remote_adr, "10.0.0.5");
  ASSERT_TRUE(HasSensorTables(file));
  KALIBPARAM r1, r2, rp;
  r2.SetPoint({1, 1.0f});
  ImportSensorTables(file, {&r1, &r2, &rp});
  EXPECT_EQ(r1.Count(), 1);
  EXPECT_EQ(rp.Points()[0].Code, 500);
}

TEST(StandSettingsExport, AFileWithoutDataChangesNothing) {
  testsupport::TempDir dir;
  TFastIniFile file(dir.File("other.ini"));
  file.WriteString("OTHER", "Qmax", "1");
  // A section whose name only begins with "DATA" must not count as "DATA".
  file.WriteFloat("DATA_", "VolumeQmin", 0);
  StandSetupData data;
  data.settings.Qmax = 7;
  EXPECT_FALSE(ImportStandSettings(file, data));
  EXPECT_EQ(data.settings.Qmax, 7);
  EXPECT_EQ(std::string(kNoSettingsDataText), "Выбранный файл не содержит настроечных данных...");

  // A file with DATA: missing keys keep the values, volumes get their minimums.
  file.WriteFloat("DATA", "VolumeQmax", 9.99);
  file.WriteFloat("DATA", "VolumeQmin", 0);
  ASSERT_TRUE(ImportStandSettings(file, data));
  // The file has "DATA" now but no Qmax in it, so the 7 set before the refused import is still
  // there.
  EXPECT_EQ(data.settings.Qmax, 7);
  EXPECT_EQ(data.settings.VolumeQmax, 10);
  EXPECT_EQ(data.settings.VolumeQmin, 1);
  EXPECT_EQ(data.settings.Volume02Qmax, 20);

  // The operators end at the first missing key or a name of blanks.
  file.WriteString("DATA", "Operator0", "Иванов");
  file.WriteString("DATA", "Operator1", "   ");
  file.WriteString("DATA", "Operator2", "Петров");
  ASSERT_TRUE(ImportStandSettings(file, data));
  // Operator1 is three blanks, so the reading ends there and Operator2 is not reached although its
  // name is good.
  ASSERT_EQ(data.operators.size(), 1u);
  EXPECT_EQ(data.operators[0].first, "Иванов");
}

// A decimal comma passes, while letters after a number, a switch of 2, an empty integer and a
// table code of 70000 are named as section/key. Free text such as the password is not judged.
TEST(StandSettingsExport, ADamagedValueIsNamedSoThatNothingIsTaken) {
  // Each row: the section, key and text written into an otherwise sound
  // file, and the value named as damaged (empty: the file is sound).
  const struct {
    const char* section;
    const char* key;
    const char* text;
    const char* damaged;
  } cases[] = {{"DATA", "Qmax", "6,5", ""},
               {"DATA", "PogQMin2_7", "-0.25", ""},
               {"DATA", "Qmax", "шесть", "DATA/Qmax"},
               {"DATA", "VolumeQmin", "3.5x", "DATA/VolumeQmin"},
               {"DATA", "EnableHerm", "2", "DATA/EnableHerm"},
               {"DATA", "Type", "", "DATA/Type"},
               {"DATA", "Password", "любой текст", ""},
               {"KALIBDATA_T1", "Val0", "abc", "KALIBDATA_T1/Val0"},
               {"KALIBDATA_PRESS", "Adc0", "70000", "KALIBDATA_PRESS/Adc0"}};
  for (const auto& c : cases) {
    testsupport::TempDir dir;
    TFastIniFile file(dir.File("stand.ini"), true);
    // Gives each file a sound "DATA" and three sound tables, so that the only value that can be
    // named is the one the row writes.
    file.WriteFloat("DATA", "Qmid", 1.2);
    for (const char* table : {"KALIBDATA_T1", "KALIBDATA_T2", "KALIBDATA_PRESS"}) {
      file.WriteInteger(table, "Adc0", 100);
      file.WriteFloat(table, "Val0", 20.0);
    }
    // Written last, so it replaces a sound value where the key exists already: Val0 of
    // KALIBDATA_T1 turns from 20.0 into "abc".
    file.WriteString(c.section, c.key, c.text);
    EXPECT_EQ(DamagedSettingsValue(file), c.damaged) << c.section << "/" << c.key << "=" << c.text;
    file.LoadFromBytes({});
  }
}

}  // namespace
