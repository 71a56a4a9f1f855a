// The stand's settings: the defaults of a fresh "params.ini", the round
// trip of every key, the run-time estimate and the operator list.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"
#include "gasstand/stand_settings.h"

namespace {

using gasstand::STAND_SETTINGS;

TEST(StandSettings, AFreshSettingsFileGivesTheDefaults) {
  TFastIniFile ini("", true);
  gasstand::StandSettingsStore store;
  // Qmax and PogMax[3] are spoilt before the read, so the checks below pass only if reading an ini
  // without keys assigns the defaults and does not just leave the fields alone.
  store.settings.Qmax = 99;
  store.settings.PogMax[3] = 5;
  ReadStandSettings(ini, store);
  const STAND_SETTINGS& s = store.settings;
  EXPECT_EQ(s.Qmax, 6.0);
  EXPECT_EQ(s.Qmid, 1.2);
  EXPECT_EQ(s.Qmin, 0.04);
  EXPECT_EQ(s.VolumeQmax, 50.0);
  EXPECT_EQ(s.Volume02Qmax, 20.0);
  EXPECT_EQ(s.VolumeQmin, 3.5);
  EXPECT_EQ(s.WaitQmax, 0.3);
  EXPECT_EQ(s.Wait02Qmax, 0.3);
  EXPECT_EQ(s.WaitQmin, 0.3);
  // The defaults step down with the index, from -0.1 at index 0 to -0.8 at index 7. The products
  // are not exact in binary, hence EXPECT_DOUBLE_EQ here and plain EXPECT_EQ for the constants.
  for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(s.PogMax[i], -0.1 * (i + 1)) << i;
  EXPECT_EQ(s.GetMeterType(), "ИРБАС УВ G4");
  EXPECT_EQ(s.GetRampText(), "A");
  EXPECT_EQ(s.AtmAddon, 1000);
  EXPECT_EQ(s.EnableKapriumButtons, 0);
  EXPECT_EQ(s.OpenClapans, 1);
  EXPECT_EQ(store.link.ConnectionType, 0);
  EXPECT_EQ(store.link.GetRemoteAdr(), "localhost");
  EXPECT_EQ(store.link.ComPort, 1);
  EXPECT_EQ(store.window.From, "10-01");
  EXPECT_EQ(store.window.To, "13-00");
  EXPECT_FALSE(store.window.ShowPressureIzb);
  EXPECT_EQ(store.pressure_table.Count(), 0);
}

TEST(StandSettings, EveryKeySurvivesAWriteAndARead) {
  gasstand::StandSettingsStore store;
  // The values differ from the defaults (5.5 against 6.0, -300 against 1000, type 3 against 0), so
  // a key missing from the write or the read comes back as its default and fails. The fractions
  // have exact binary forms, which allows exact comparison.
  store.settings.Qmax = 5.5;
  store.settings.PogMin2[7] = -1.25;
  store.settings.EnableQmin = 0;
  store.settings.AtmAddon = -300;
  store.settings.SetOperator("Иванов И.И.");
  store.settings.SetBatch("Партия 7");
  store.settings.Pressure = 745.5;
  store.link.ConnectionType = 3;
  store.link.SetRemoteAdr("10.0.0.7");
  store.link.RemotePort = 4001;
  store.window.ShowPressureIzb = true;
  store.window.SetupPassword = "секрет";
  store.temp2_table.SetPoint({1000, 20.5f});
  store.temp2_table.SetPoint({2000, 40.5f});
  TFastIniFile ini("", true);
  WriteStandSettings(ini, store);
  // A second ini object is filled from the bytes of the first, so the file's text form is tested
  // too, Cyrillic included, and not just values held in memory.
  TFastIniFile reread("", true);
  reread.LoadFromBytes(ini.ToFileBytes());
  gasstand::StandSettingsStore back;
  ReadStandSettings(reread, back);
  EXPECT_EQ(back.settings.Qmax, 5.5);
  EXPECT_EQ(back.settings.PogMin2[7], -1.25);
  EXPECT_EQ(back.settings.EnableQmin, 0);
  EXPECT_EQ(back.settings.AtmAddon, -300);
  EXPECT_EQ(back.settings.GetOperator(), "Иванов И.И.");
  EXPECT_EQ(back.settings.GetBatch(), "Партия 7");
  EXPECT_EQ(back.settings.Pressure, 745.5);
  EXPECT_EQ(back.link.ConnectionType, 3);
  EXPECT_EQ(back.link.GetRemoteAdr(), "10.0.0.7");
  EXPECT_EQ(back.link.RemotePort, 4001);
  EXPECT_TRUE(back.window.ShowPressureIzb) << "survives closing and reopening the window";
  EXPECT_EQ(back.window.SetupPassword, "секрет");
  EXPECT_EQ(back.temp2_table.Count(), 2);
  // 1500 lies halfway between the two points: 20.5 + 0.5 * (40.5 - 20.5) = 30.5. A point lost or
  // changed on the way would shift this result.
  EXPECT_DOUBLE_EQ(back.temp2_table.Interpolate(1500), 30.5);
}

TEST(StandSettings, TextsAreCutTo63CharactersAndBadNumbersRefuseTheSettings) {
  STAND_SETTINGS s;
  s.SetOperator(std::string(70, 'x'));
  EXPECT_EQ(s.GetOperator().size(), 63u);
  std::string cyrillic;
  for (int i = 0; i < 70; ++i) cyrillic += "ж";
  s.SetMeterType(cyrillic);
  // Each of these letters takes two bytes in UTF-8, so 63 letters are 126 bytes. A limit counted
  // in bytes would stop in the middle of the 32nd letter.
  EXPECT_EQ(s.GetMeterType(), cyrillic.substr(0, 63 * 2)) << "whole letters";

  TFastIniFile ini("", true);
  ini.LoadFromBytes("[IrbasStend]\r\nRemoteAdr=" + std::string(100, 'h') + "\r\n");
  gasstand::StandSettingsStore store;
  // An overlong text is shortened and the read still succeeds, unlike a damaged number, which
  // refuses everything.
  ASSERT_TRUE(ReadStandSettings(ini, store));
  EXPECT_EQ(store.link.GetRemoteAdr().size(), 79u);

  // A damaged number is neither wrapped nor replaced: the settings are
  // refused naming the line, and the window keeps what it shows.
  for (const char* damaged : {"AtmAddon=70000", "Qmax=nan", "ConnectionType=258", "ComPort=7x", "BrelokNum=abc"}) {
    SCOPED_TRACE(damaged);
    TFastIniFile bad("params.ini", true);
    bad.LoadFromBytes(std::string("[IrbasStend]\r\nRemoteAdr=h\r\n") + damaged + "\r\n");
    gasstand::StandSettingsStore kept;
    foundation::SavedFileCheck check("params.ini", bad.ToFileBytes());
    EXPECT_FALSE(ReadStandSettings(bad, kept, &check));
    EXPECT_EQ(kept.settings.AtmAddon, 1000);
    EXPECT_EQ(kept.settings.Qmax, 6.0);
    EXPECT_EQ(kept.link.ConnectionType, 0);
    // RemoteAdr=h is valid and stands before the damaged line, yet it must not be taken over: a
    // refused read changes none of the checked fields.
    EXPECT_EQ(kept.link.GetRemoteAdr(), "localhost");
    EXPECT_EQ(check.error(), std::string("Файл params.ini не загружен: неверное значение в строке 3: ") + damaged);
    bad.LoadFromBytes("");
  }
}

TEST(StandSettings, RunEstimate) {
  STAND_SETTINGS s;
  EXPECT_EQ(gasstand::EstimateRunSeconds(s), 597) << "31 + 50 + 84 + 400 + 32";
  s.VolumeQmax = 26.7;
  // The default 50 litres need two periods and 26.7 just one, which saves 16 seconds. Counting the
  // exact boundary as a started second period would leave the estimate at 597.
  EXPECT_EQ(gasstand::EstimateRunSeconds(s), 597 - 16) << "exactly 26.7 litres is one period";
  STAND_SETTINGS none;
  none.EnableHerm = none.EnableQmax = none.Enable02Qmax = none.EnableQmin = none.EnableCorrToCnt = 0;
  EXPECT_EQ(gasstand::EstimateRunSeconds(none), 1);
  none.EnableQmax = 1;
  // Near 1e300 neighbouring doubles lie so far apart that subtracting 26.7 changes nothing, and
  // the seconds would not fit an int. The estimate must therefore be bounded to return at all and
  // to stay positive.
  none.VolumeQmax = 1e300;
  EXPECT_GT(gasstand::EstimateRunSeconds(none), 0) << "a volume beyond reason ends";
}

TEST(StandSettings, OperatorListEndsAtTheFirstMissingKey) {
  TFastIniFile ini("", true);
  // Operator2 is absent, so the list stops after two names and Operator3 is not reached.
  ini.LoadFromBytes(
      "[Kaprium]\r\nOperator0=Петров\r\nOperator1=Сидоров\r\nPass1=12\r\nOperator3=Лишний\r\n");
  EXPECT_EQ(gasstand::ReadOperatorList(ini), (std::vector<std::string>{"Петров", "Сидоров"}));

  STAND_SETTINGS s;
  s.SetOperator("Сидоров");
  std::vector<std::string> offered;
  // -2 is no list index, so the later check for 1 shows that the callback ran and was given the
  // current operator's position.
  int preselected = -2;
  std::string asked, status;
  gasstand::OperatorChoice choice;
  choice.choose = [&](const std::vector<std::string>& names, int current) -> std::optional<int> {
    offered = names;
    preselected = current;
    return 1;
  };
  choice.password_ok = [&](const std::string& expected) {
    asked = expected;
    return false;
  };
  choice.status = [&](const std::string& text) { status = text; };
  s.SetOperator("Сидоров");
  EXPECT_FALSE(gasstand::SelectOperator(ini, s, choice)) << "the password was not confirmed";
  EXPECT_EQ(offered.size(), 2u);
  EXPECT_EQ(preselected, 1);
  EXPECT_EQ(asked, "12");
  // Operator0 has no Pass0 key. password_ok still answers false, so success here shows that such
  // an operator is accepted without its consent.
  choice.choose = [](const std::vector<std::string>&, int) -> std::optional<int> { return 0; };
  s.SetOperator("Кто-то");
  EXPECT_TRUE(gasstand::SelectOperator(ini, s, choice));
  EXPECT_EQ(s.GetOperator(), "Петров");
  EXPECT_EQ(status, "Оператор:Петров");

  TFastIniFile empty("", true);
  EXPECT_TRUE(gasstand::SelectOperator(empty, s, choice));
  EXPECT_EQ(status, "Нет списка операторов...");
}

}  // namespace
