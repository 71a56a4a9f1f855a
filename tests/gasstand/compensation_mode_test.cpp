// The stand's compensation mode: marks, reference errors kept in
// Etalon.ini, results, and the ending that sets the compensations or the
// place errors and its log lines.

#include "gasstand/compensation_mode.h"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <string>

#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "support/temp_dir.h"

namespace {

using namespace gasstand;

// Packs a serial number with the year in the upper 16 bits: S(10, 5) is shown as 10-5.
uint32_t S(int year, int number) { return static_cast<uint32_t>(year) << 16 | static_cast<uint32_t>(number); }

std::string Sep() { return std::string(1, foundation::SystemDecimalSeparator()); }
// Builds an expected number with the system's separator. The whole part is passed as text because
// an integer could not keep the minus sign of -0.
std::string D(const std::string& whole, const std::string& fraction) { return whole + Sep() + fraction; }

TEST(CompensationMode, MarksFillReferencesAndResultsFollow) {
  CompensationModel m(false);
  // A mark needs a meter in the place, so without a serial number the toggle has no effect.
  m.ToggleMark(0);
  EXPECT_FALSE(m.Marked(0)) << "no serial: no mark";
  m.SetPlaceSerial(0, S(10, 5), nullptr);
  EXPECT_EQ(m.Cell(2, 0), "10-5");
  m.ToggleMark(0);
  ASSERT_TRUE(m.Marked(0));
  // Marking a place fills its empty QMax reference with zero.
  EXPECT_EQ(m.Cell(3, 0), D("0", "00"));
  // The arguments are flow, place and error, with flow 0 for QMax. The error appears in column 6,
  // and column 9 gets reference minus error: 0.00 - 0.35 = -0.35.
  m.SetError(0, 0, 0.35);
  EXPECT_EQ(m.Cell(6, 0), D("0", "35"));
  EXPECT_EQ(m.Cell(9, 0), D("-0", "35"));
  m.ToggleMark(0);
  EXPECT_FALSE(m.Marked(0));
  EXPECT_EQ(m.Cell(9, 0), "") << "unmarked: results emptied";
  m.SetError(1, 9, 1.0);  // no such place: ignored
  m.SetPlaceSerial(0, 0, nullptr);
  EXPECT_EQ(m.Cell(2, 0), "");
}

TEST(CompensationMode, EndingSetsTheMeanForBothRampsAndLogsIt) {
  CompensationModel m(false);
  for (int place : {1, 4}) {
    m.SetPlaceSerial(place, S(10, 100 + place), nullptr);
    m.ToggleMark(place);
  }
  m.SetPlaceSerial(6, S(10, 7), nullptr);  // not marked: not counted
  // With references of 0 the results are 0.10 and 0.30, and their mean is 0.20. The 5.0 of the
  // unmarked place would pull the mean far away if it were counted.
  m.SetError(0, 1, -0.10);
  m.SetError(0, 4, -0.30);
  m.SetError(0, 6, 5.0);
  STAND_SETTINGS settings;
  // A value set beforehand shows that a flow without a result leaves the earlier compensation as
  // it is.
  settings.CompensationQMinRamp1 = settings.CompensationQMinRamp2 = 0.7;
  const CompensationModel::Ending ending = m.End({true, true, true});
  // Stops the test when there is no value, as the next line reads it.
  ASSERT_TRUE(ending.compensation[0]);
  EXPECT_NEAR(*ending.compensation[0], 0.20, 1e-6);
  EXPECT_FALSE(ending.compensation[2]) << "no result at Qmin: no compensation";
  ApplyCompensationEnding(ending, true, settings);
  EXPECT_NEAR(settings.CompensationQMaxRamp1, 0.20, 1e-6);
  EXPECT_NEAR(settings.CompensationQMaxRamp2, 0.20, 1e-6);
  EXPECT_EQ(settings.CompensationQMinRamp2, 0.7);
  // The log counts places from 1, so places 1 and 4 appear as 2 and 5.
  EXPECT_EQ(ending.log, "Компенсация давления\r\n2. Счетчик: 10-101\r\n  QMax:     " + D("0", "10") +
                            "\r\n5. Счетчик: 10-104\r\n  QMax:     " + D("0", "30") +
                            "\r\n  Установлена компенсация QMax:     " + D("0", "20") + "\r\n");

  // The QMax box off: nothing at QMax.
  const CompensationModel::Ending off = m.End({false, true, true});
  EXPECT_FALSE(off.compensation[0]);
  EXPECT_EQ(off.log.find("QMax:"), std::string::npos);
}

TEST(CompensationMode, UnderTheCLocaleTheLogHasAPoint) {
  // The log line is written with the system's separator: a point under C.
  if (foundation::SystemDecimalSeparator() != '.') GTEST_SKIP() << "a comma system";
  CompensationModel m(false);
  for (int place : {0, 1}) {
    m.SetPlaceSerial(place, S(11, place + 1), nullptr);
    m.ToggleMark(place);
  }
  m.SetError(0, 0, -0.10);
  m.SetError(0, 1, -0.30);
  // The expected text has the point written out and does not go through D, so this also checks the
  // separator itself.
  EXPECT_NE(m.End({true, true, true}).log.find("  Установлена компенсация QMax:     0.20\r\n"), std::string::npos);
}

TEST(CompensationMode, PlaceErrorsGoToTheRampTestedLast) {
  // With true the model works out place errors and no compensation.
  CompensationModel m(true);
  m.SetPlaceSerial(2, S(10, 3), nullptr);
  m.ToggleMark(2);
  m.SetError(2, 2, 0.25);  // Qmin: reference 0 - 0.25
  const CompensationModel::Ending ending = m.End({true, true, true});
  EXPECT_EQ(ending.log.rfind("Калибровка стенда\r\n3. Счетчик: 10-3\r\n  QMin:     ", 0), 0u) << ending.log;
  STAND_SETTINGS settings;
  // The value of ramp 1 is noted first, so the check holds whatever the settings start with.
  const double ramp1 = settings.PogMin[2];
  // With false the results go to ramp 2: PogMin2 changes and PogMin does not.
  ApplyCompensationEnding(ending, false, settings);
  EXPECT_NEAR(settings.PogMin2[2], -0.25, 1e-6);
  EXPECT_EQ(settings.PogMin[2], ramp1);
  EXPECT_FALSE(ending.compensation[2]) << "place-error mode sets no compensation";
}

TEST(CompensationMode, EtalonFileKeepsTheReferencesOfMarkedMeters) {
  testsupport::TempDir dir;
  const std::string path = dir.File("Etalon.ini");
  {
    TFastIniFile etalons(path);
    CompensationModel m(false);
    m.SetPlaceSerial(0, S(10, 1), &etalons);
    m.SetPlaceSerial(1, S(10, 2), &etalons);
    m.ToggleMark(0);
    // The reference is typed with a comma and must be read as 0.15 whatever separator the system
    // has.
    m.SetCell(3, 0, "0,15");
    m.SetCell(4, 1, "0,50");  // not marked: not kept
    // The references go into the ini object first, and Save then writes it to disk. The file is
    // read again below by a new object.
    EXPECT_TRUE(m.SaveEtalons(etalons));
    ASSERT_TRUE(etalons.Save());
  }
  TFastIniFile etalons(path);
  EXPECT_FALSE(etalons.SectionExists("10-2"));
  EXPECT_NEAR(etalons.ReadFloat("10-1", "QMax", 0), 0.15, 1e-6);
  // This is not saved to disk: the model reads the reference from the object it is handed.
  etalons.WriteFloat("10-9", "QMax", -0.4);  // only QMax stored
  CompensationModel m(false);
  m.SetCell(4, 3, "0,70");
  // A new serial number makes the model look up its section. Only QMax is found there, so column 3
  // is filled and the text already in column 4 stays.
  m.SetPlaceSerial(3, S(10, 9), &etalons);
  EXPECT_TRUE(m.Marked(3)) << "a stored reference marks the place";
  EXPECT_EQ(m.Cell(3, 3), D("-0", "40"));
  EXPECT_EQ(m.Cell(4, 3), "0,70") << "the others keep their texts";
  m.SetCell(3, 3, "1");
  // The typed 1 would turn back into -0.40 if the serial were looked up again.
  m.SetPlaceSerial(3, S(10, 9), &etalons);
  EXPECT_EQ(m.Cell(3, 3), "1") << "the same serial again does not reload";
}

TEST(CompensationMode, LogIsAppendedInCp1251) {
  testsupport::TempDir dir;
  const std::string path = dir.File("Компенсация.txt");
  ASSERT_TRUE(AppendCompensationLog(path, CompensationLogHeading("01.02.2026 10:00:00") + "Компенсация давления\r\n"));
  ASSERT_TRUE(AppendCompensationLog(path, "x\r\n"));
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // The buffer is larger than the short log and is then cut to the number of bytes read.
  std::string bytes(4096, '\0');
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  EXPECT_EQ(bytes.rfind(std::string(46, '-') + "\r\n", 0), 0u);
  // The text given above as UTF-8 must be in the file with one byte for each letter. The line of
  // the second call follows directly, so that call added to the file and did not replace it.
  EXPECT_NE(bytes.find("\xCA\xEE\xEC\xEF\xE5\xED\xF1\xE0\xF6\xE8\xFF \xE4\xE0\xE2\xEB\xE5\xED\xE8\xFF\r\nx\r\n"),
            std::string::npos);
}

TEST(CompensationMode, ARunTakesTheWindowsChoices) {
  // Each row: the window's mode and boxes, and what the run copy keeps.
  const struct {
    bool place_errors;
    bool leak;
    std::array<bool, 3> flows;
  } cases[] = {{false, true, {true, false, true}}, {true, false, {false, true, false}}};
  // The two rows are opposites in each choice, so a box that was ignored or mixed up with its
  // neighbour fails in at least one of them.
  for (const auto& c : cases) {
    STAND_SETTINGS run;
    run.EnableCorrToCnt = 1;
    run.CompensationQMaxRamp1 = 0.4;
    run.CompensationQMinRamp2 = -0.2;
    run.PogMax[3] = -0.3;
    run.Pog02Max2[7] = 0.1;
    run.VolumeQmax = 33;
    ApplyCompensationChoices({c.leak, c.flows, c.place_errors}, run);
    EXPECT_EQ(run.EnableCorrToCnt, 0) << "no corrections are written into the reference meters";
    EXPECT_EQ(run.EnableHerm, c.leak);
    EXPECT_EQ(run.EnableQmax, c.flows[0]);
    EXPECT_EQ(run.Enable02Qmax, c.flows[1]);
    EXPECT_EQ(run.EnableQmin, c.flows[2]);
    // The compensations are cleared in both modes, so a new one is not measured on top of the old.
    EXPECT_EQ(run.CompensationQMaxRamp1, 0);
    EXPECT_EQ(run.CompensationQMinRamp2, 0);
    // The place errors are cleared only when they are what is being measured. Otherwise they stay
    // in force for the run.
    EXPECT_EQ(run.PogMax[3], c.place_errors ? 0 : -0.3);
    EXPECT_EQ(run.Pog02Max2[7], c.place_errors ? 0 : 0.1);
    EXPECT_EQ(run.VolumeQmax, 33) << "the rest of the run stays";
  }
}

}  // namespace
