// The signal names file and the lift parameter set files: built-in values,
// keys that override them, the type count, the code page, the defaults of
// a file without settings and the round trip.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "lift/lift_param_set.h"
#include "lift/sig_names.h"
#include "support/ask_flag.h"
#include "support/temp_dir.h"
#include "support/write_fault.h"
#include "platform/folders.h"

namespace {

class SigNamesFile : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  testsupport::Setting<std::string> path{SigNamesFilePath, dir.File("SigNames.ini")};
  testsupport::Setting<int32_t> count{LiftTypeCount, 6};
};

TEST_F(SigNamesFile, WithoutAFileEverythingIsBuiltIn) {
  LoadLiftTypeCount();
  EXPECT_EQ(LiftTypeCount, 6);
  EXPECT_EQ(GetSignalName(0, 0), "Вне зоны точной остановки (303)");
  EXPECT_EQ(GetSignalName(5, 8), "Тип УЛ");
  EXPECT_EQ(GetSignalName(2, 9), "???");
  EXPECT_EQ(GetAlarmNormMask(1), 0xDC);
  EXPECT_EQ(GetAlarmTimeMask(4), 0xD3);
  EXPECT_EQ(GetTimeDelay(3), 300);
  EXPECT_EQ(GetSignalName(9, 8), "Тип 0.65 и 0.71 м/c");  // past 5: type 0's
  EXPECT_FALSE(sys::FileExists(SigNamesFilePath));
}

TEST_F(SigNamesFile, KeysOverrideAndSectionsCount) {
  testsupport::WriteFileBytes(SigNamesFilePath,
                              "[Type0]\r\nTO=\r\nAlarmNormMask=abc\r\n[type1]\r\n[Type2]\r\n[Type3]\r\n[Type4]\r\n"
                              "[Type5]\r\n[Type6]\r\nLiftName=Six\r\n[Type7]\r\n[Type9]\r\n");
  LoadLiftTypeCount();
  EXPECT_EQ(LiftTypeCount, 8);
  EXPECT_EQ(GetSignalName(0, 0), "");
  // A damaged setting is no value at all (never 0 or its leading digits).
  EXPECT_EQ(GetAlarmNormMask(0), std::nullopt);
  EXPECT_EQ(GetSignalName(6, 8), "Six");
  EXPECT_EQ(GetSignalName(7, 8), "Тип 0.65 и 0.71 м/c");
  EXPECT_EQ(GetAlarmTimeMask(7), 0xF0);

  WriteDefaultSignalNames();
  EXPECT_EQ(GetSignalName(7, 2), "Состояние блокировки (249)");
  EXPECT_EQ(GetAlarmNormMask(6), 0xCC);
  EXPECT_EQ(GetSignalName(6, 8), "Тип 0.65 и 0.71 м/c");

  // No Type0: the count stays.
  testsupport::WriteFileBytes(SigNamesFilePath, "[Type1]\r\nTO=x\r\n");
  LiftTypeCount = 6;
  LoadLiftTypeCount();
  EXPECT_EQ(LiftTypeCount, 6);
}

// The names are read from the file once while it stays as it was; a file
// edited by hand (a later time, or another size) is read again, and so is
// the file after one of our own writes.
TEST_F(SigNamesFile, AnEditedFileIsReadAgain) {
  testsupport::WriteFileBytes(SigNamesFilePath, "[Type6]\r\nLiftName=Abc\r\n");
  EXPECT_EQ(GetSignalName(6, 8), "Abc");
  const auto first = std::filesystem::last_write_time(SigNamesFilePath);
  // The same size: only the time tells.
  testsupport::WriteFileBytes(SigNamesFilePath, "[Type6]\r\nLiftName=Xyz\r\n");
  std::filesystem::last_write_time(SigNamesFilePath, first + std::chrono::seconds(1));
  EXPECT_EQ(GetSignalName(6, 8), "Xyz");
  // Another size at the same time.
  testsupport::WriteFileBytes(SigNamesFilePath, "[Type6]\r\nLiftName=Longer\r\n");
  std::filesystem::last_write_time(SigNamesFilePath, first + std::chrono::seconds(1));
  EXPECT_EQ(GetSignalName(6, 8), "Longer");
  SetSignalName(6, 8, "Own");
  EXPECT_EQ(GetSignalName(6, 8), "Own");
  EXPECT_EQ(GetSignalName(6, 0), "Вне зоны точной остановки (303)");
}

// A full disk half-way through a write: the file stays as it was (a
// missing one is not made empty) and the writer says so.
TEST_F(SigNamesFile, AWriteThatFailsHalfWayLeavesTheFileAsItWas) {
  {
    testsupport::ScopedWriteFault fault(SigNamesFilePath, 10);
    EXPECT_FALSE(WriteDefaultSignalNames());
    EXPECT_FALSE(SetSignalName(6, 8, "Own"));
  }
  EXPECT_FALSE(sys::FileExists(SigNamesFilePath));

  testsupport::WriteFileBytes(SigNamesFilePath, "[Type0]\r\nTO=Mine\r\n[Type6]\r\nLiftName=Six\r\n");
  const std::string before = testsupport::ReadFileBytes(SigNamesFilePath);
  {
    testsupport::ScopedWriteFault fault(SigNamesFilePath, 10);
    EXPECT_FALSE(WriteDefaultSignalNames(true));
    EXPECT_FALSE(SetTimeDelay(0, 100));
  }
  EXPECT_EQ(testsupport::ReadFileBytes(SigNamesFilePath), before);
  EXPECT_EQ(GetSignalName(0, 0), "Mine");

  // A fresh file holds the built-in types alone.
  ASSERT_TRUE(WriteDefaultSignalNames(true));
  EXPECT_EQ(GetSignalName(0, 0), "Вне зоны точной остановки (303)");
  EXPECT_EQ(GetSignalName(6, 8), "Тип 0.65 и 0.71 м/c");  // Type6 is gone: type 0's
  LoadLiftTypeCount();
  EXPECT_EQ(LiftTypeCount, 6);
}

TEST_F(SigNamesFile, TextsAreWrittenInCodePage1251AndReadBackAlike) {
  const std::string name(200, 'x');
  SetSignalName(3, 1, "Дверь шахты");
  SetSignalName(3, 2, name);
  SetTimeDelay(3, 125);
  const std::string bytes = testsupport::ReadFileBytes(SigNamesFilePath);
  EXPECT_NE(bytes.find("DO=\xC4\xE2\xE5\xF0\xFC \xF8\xE0\xF5\xF2\xFB\r\n"), std::string::npos);
  EXPECT_EQ(GetSignalName(3, 1), "Дверь шахты");
  EXPECT_EQ(GetSignalName(3, 2).size(), 127u);
  EXPECT_EQ(GetTimeDelay(3), 125);
  SetSignalName(3, 1, GetSignalName(3, 1));
  EXPECT_EQ(testsupport::ReadFileBytes(SigNamesFilePath), bytes);
}

TEST(LiftParamSetFile, RoundTripDefaultsAndMissingFile) {
  testsupport::TempDir dir;
  LiftParamSet set;
  EXPECT_FALSE(LoadLiftParamSet(set, dir.File("none.lcf")));

  LiftParamSet written;
  written.Name = std::string(130, 'N');
  written.EnableFaza = 90;
  written.IgStop = 255;
  written.PorogR0 = 200;
  written.ATimeMask = 0xF0;
  written.OhrMask = 7;
  written.MaxBs = 62;
  written.IfgzKs = static_cast<uint8_t>(9 + 62 + 18 + 62);
  written.LiftType = 3;
  written.UseUkl = 1;
  ASSERT_TRUE(SaveLiftParamSet(written, dir.File("a.lcf")));
  ASSERT_TRUE(LoadLiftParamSet(set, dir.File("a.lcf")));
  EXPECT_EQ(set.Name, std::string(127, 'N'));
  EXPECT_EQ(set.EnableFaza, 90);
  EXPECT_EQ(set.EnableIfgz, 255);
  EXPECT_EQ(set.IgStop, 255);
  EXPECT_EQ(set.PorogR0, 200);
  EXPECT_EQ(set.ATimeMask, 0xF0);
  EXPECT_EQ(set.OhrMask, 7);
  EXPECT_EQ(set.LiftType, 3);
  EXPECT_EQ(set.UseUkl, 1);
  EXPECT_TRUE(IsIfgzChecksumValid(set));

  testsupport::WriteFileBytes(dir.File("p.lcf"), "[Point]\r\nName=x\r\n");
  ASSERT_TRUE(LoadLiftParamSet(set, dir.File("p.lcf")));
  EXPECT_EQ(set.PorogR0, 240);
  EXPECT_EQ(set.PorogR4L, 71);
  EXPECT_EQ(set.PorogR4H, 54);
  EXPECT_EQ(set.PorogIg, 5);
  EXPECT_EQ(set.IgStop, 90);
  EXPECT_EQ(set.OhrMask, 248);
  EXPECT_EQ(set.RazgonBs, 20);
  EXPECT_EQ(set.MaxBs, 125);
  EXPECT_FALSE(IsIfgzChecksumValid(set));

  testsupport::WriteFileBytes(dir.File("bool.lcf"), "[Params]\r\nEnableIG=1\r\nIGStop=False\r\nUseOpen=-1\r\n");
  ASSERT_TRUE(LoadLiftParamSet(set, dir.File("bool.lcf")));
  EXPECT_EQ(set.EnableIg, 90);
  EXPECT_EQ(set.IgStop, 255);
  EXPECT_EQ(set.UseOpen, 1);
}

// A number that no byte can hold, or a text that is no number, is not cut
// to a byte (300 would be 44) nor read as 0, and a flag that is no flag is
// no "off" (which the controller would get as 255): the whole file is
// refused naming the file and the line, and the set stays as it was.
TEST(LiftParamSetFile, AValueNoByteHoldsRefusesTheFile) {
  testsupport::TempDir dir;
  for (const char* line : {"PorogR0=300", "ULine=-1", "MaxBS=abc", "ATime=12x", "OhrMask=", "EnableIG=maybe",
                           "UseUKL=2", "IGStop="}) {
    const std::string file = dir.File("bad.lcf");
    testsupport::WriteFileBytes(file, std::string("[Params]\r\nPorogR4L=70\r\n") + line + "\r\n");
    LiftParamSet set;
    set.PorogR4L = 1;
    std::string refusal;
    EXPECT_FALSE(LoadLiftParamSet(set, file, &refusal)) << line;
    EXPECT_EQ(refusal, "Файл " + file + " не загружен: неверное значение в строке 3: " + line) << line;
    EXPECT_EQ(set.PorogR4L, 1) << line;
  }
  testsupport::WriteFileBytes(dir.File("edge.lcf"), "[Params]\r\nPorogR0= 255 \r\nULine=0\r\n");
  LiftParamSet set;
  std::string refusal;
  ASSERT_TRUE(LoadLiftParamSet(set, dir.File("edge.lcf"), &refusal));
  EXPECT_EQ(refusal, "");
  EXPECT_EQ(set.PorogR0, 255);
  EXPECT_EQ(set.ULine, 0);
}

TEST(LiftParamSetFile, AFailedSaveKeepsTheOldFile) {
  testsupport::TempDir dir;
  LiftParamSet set;
  set.PorogR0 = 11;
  ASSERT_TRUE(SaveLiftParamSet(set, dir.File("a.lcf")));
  const std::string before = testsupport::ReadFileBytes(dir.File("a.lcf"));
  set.PorogR0 = 22;
  {
    testsupport::ScopedWriteFault fault(dir.File("a.lcf"), 10);
    EXPECT_FALSE(SaveLiftParamSet(set, dir.File("a.lcf")));
  }
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("a.lcf")), before);
}

}  // namespace
