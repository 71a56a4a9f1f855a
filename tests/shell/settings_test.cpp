/*
 * Writes small settings files into a temporary data folder, reads them through the shell's
 * settings code and checks both the program's globals and the bytes a save leaves on disk. A case
 * runs in a fixed order: write the file, read it with ReadSetupSection or ReadProgramSettings,
 * change values, save, then compare with bytes taken beforehand. The attempts, site list,
 * instrument registry and port map are process-wide, so what one case reads stays for the next
 * unless the fixture or the case puts it back. The cases outside the fixture check the command
 * line, the splash rule, the service copy and the port lists, and restore what they change in the
 * same way.
 */
#include "shell/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "channels/gk_settings.h"
#include "foundation/dialog_seam.h"
#include "foundation/program_globals.h"
#include "foundation/my_ini_file.h"
#include "instruments/device_registry.h"
#include "link/link_settings.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/net_adapters.h"
#include "platform/safe_file.h"
#include "platform/serial_device.h"
#include "services/file_backup.h"
#include "shell/shell_helpers.h"
#include "site/site_list.h"
#include "support/data_folder.h"
#include "support/program_log.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// CR LF lines in code page 1251, as the program's ini files are kept.
std::string IniBytes(const std::vector<std::string>& lines) {
  // The lines are joined in UTF-8 and converted once at the end. The last line gets its CR LF too,
  // and an empty string in the list becomes a blank line: {"[SETUP]", ""} gives "[SETUP]\r\n\r\n".
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return cp::Utf8ToCp1251(text);
}

// The bytes of the section `name` (header up to the next header).
std::string SectionBytes(const std::string& bytes, const std::string& name) {
  const std::string header = "[" + name + "]";
  const size_t start = bytes.find(header);
  // A missing section gives an empty string, which the cases also use as the sign that a section
  // is gone.
  if (start == std::string::npos) return std::string();
  // The search starts at the section's own bracket, so its header is not taken for the next one.
  // In "[A]\r\nk=1\r\n[B]" the match is at 9, and next + 1 keeps 10 bytes, line end included.
  // Blank lines before the next header count as part of this section.
  const size_t next = bytes.find("\n[", start);
  return bytes.substr(start, next == std::string::npos ? std::string::npos : next + 1 - start);
}

// Each case gets a fresh object of this fixture, so it starts in an empty folder of its own. The
// globals are not fresh, which is why SetUp and TearDown are needed.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DataFolder = dir_.path();
    // The map is copied before the case reads anything, because ReadProgramSettings installs the
    // file's [PORTS] entries for the whole process.
    saved_map_ = sys::GetComPortMap();
  }
  // Runs even after a failed ASSERT has left the case early. It does not empty the instrument
  // registry, so a case that reads [DEVICE] sections has to clear DeviceRegistry.devices itself.
  void TearDown() override {
    sys::SetComPortMap(saved_map_);
    shell::ApplySetupValues(SSetupValues{});
    ComLogEnabled = false;
    UseConfigFile.clear();
    SiteCount = 0;
  }
  // Takes UTF-8 text and stores it in CP1251. A case that needs other bytes on disk must call
  // WriteFileBytes directly.
  void WriteIni(const std::vector<std::string>& lines) {
    WriteFileBytes(shell::ProgramSettingsFileName(), IniBytes(lines));
  }

  TempDir dir_;
  // Declared after dir_, so it is destroyed first, while the temporary folder still exists.
  testsupport::ScopedDataFolder saved_folders_;
  std::map<int, std::string> saved_map_;
};

// Zero, a negative number and a missing key all give 2 attempts, while 7 is taken as it stands.
// Each small file holds a single key, so the remaining checks in the loop are on the defaults of
// absent keys.
TEST_F(SettingsTest, SetupKeysAndTheirDefaults) {
  struct Case {
    const char* line;
    int32_t test_opros;
  } cases[] = {{"TestOpros=0", 2}, {"TestOpros=-5", 2}, {"Other=1", 2}, {"TestOpros=7", 7}};
  for (const Case& c : cases) {
    WriteIni({"[SETUP]", c.line});
    TMYIniFile ini(shell::ProgramSettingsFileName());
    shell::ReadSetupSection(ini);
    EXPECT_EQ(TestOpros, c.test_opros) << c.line;
    EXPECT_EQ(DetectDRBF, 1) << c.line;
    EXPECT_EQ(LocalNetInterface, "0.0.0.0") << c.line;
    EXPECT_EQ(TcpConnectionTimeout, 5) << c.line;
    EXPECT_FALSE(ComLogEnabled) << c.line;
  }
  // DebugRS232 is the key behind ComLogEnabled. IgnoredPorts mixes a bare name with a full path
  // and has a blank after the comma, and both forms must work.
  WriteIni({"[SETUP]", "DetectDRBF=0", "LocalNetInterface=10.1.2.3", "TcpConnectionTimeout=9", "DebugRS232=1",
            "ProgramMode=2", "InstrumentMode=1", "IgnoredPorts=ttyS0, /dev/ttyS1"});
  TMYIniFile ini(shell::ProgramSettingsFileName());
  shell::ReadSetupSection(ini);
  EXPECT_EQ(DetectDRBF, 0);
  EXPECT_EQ(LocalNetInterface, "10.1.2.3");
  EXPECT_EQ(TcpConnectionTimeout, 9);
  EXPECT_TRUE(ComLogEnabled);
  EXPECT_EQ(ProgramMode, 2);
  EXPECT_TRUE(InstrumentMode);
  EXPECT_TRUE(services::IsIgnoredPort("/dev/ttyS0"));
  EXPECT_TRUE(services::IsIgnoredPort("/dev/ttyS1"));
  // The whole name is compared: "/dev/ttyS1" is in the list, but "/dev/ttyS10", which merely
  // begins with it, is not ignored.
  EXPECT_FALSE(services::IsIgnoredPort("/dev/ttyS10"));
  // TearDown does not name these three, so they are put back here, or later cases would run in
  // another mode or miss ports.
  ProgramMode = 0;
  InstrumentMode = false;
  IgnoredPorts.clear();
}

// A damaged number of the program's settings read at start (the exchange
// attempts, the monitoring server's port, an instrument's type) is never its
// leading digits: a box names the file and the line, the attempts and the
// server keep the settings in use, and the instrument list ends there with
// the section kept as it is.
TEST_F(SettingsTest, DamagedStartNumbersAreShownNamingTheLine) {
  testsupport::ScriptedDialogs dialogs;
  WriteIni({"[SETUP]", "TestOpros=3x", "GKHost=10.0.0.9", "GKPort=3100x", "", "[DEVICE1]", "type=1", "name=Первый", "",
            "[DEVICE2]", "type=7x", "name=Второй"});
  // The answers are scripted before the read, since the boxes come up while ReadProgramSettings is
  // running.
  dialogs.Expect("не загружен: неверное значение в строке 2: TestOpros=3x", IDOK);
  dialogs.Expect("не загружен: неверное значение в строке 4: GKPort=3100x", IDOK);
  dialogs.Expect("не загружен: неверное значение в строке 11: type=7x", IDOK);
  shell::ReadProgramSettings();
  EXPECT_EQ(dialogs.Shown().size(), 3u);
  EXPECT_EQ(TestOpros, 2);
  EXPECT_EQ(channels::GKSettings().GKPort, 3000);
  EXPECT_EQ(channels::GKSettings().GKHost, "127.0.0.1");
  ASSERT_EQ(DeviceRegistry.devices.size(), 1u);
  // The section that stopped the list is held in unread, from where a later save writes it back.
  EXPECT_EQ(DeviceRegistry.unread.size(), 1u);
  DeviceRegistry.devices.clear();
  DeviceRegistry.unread.clear();
}

// The broadcast adapter: applied once when read (the loopback adapter is
// there in every network namespace); an adapter that is not there leaves
// the system's choice, and its name is kept and written back.
TEST_F(SettingsTest, BroadcastInterfaceIsAppliedWhenReadAndKept) {
  // The chosen adapter is process-wide. A destructor resets it even when an ASSERT returns from
  // the middle of the case.
  struct ResetChoice {
    ~ResetChoice() { sys::SetBroadcastInterface(std::string()); }
  } reset;
  struct Case {
    const char* name;
    const char* applied;
  } cases[] = {{"lo", "lo"}, {"nosuch0", ""}, {"LO", ""}};
  for (const Case& c : cases) {
    // Without this, "lo" from the first pass would still be set, and an empty result could not be
    // put down to the reading of this pass's name.
    sys::SetBroadcastInterface(std::string());
    WriteIni({"[SETUP]", std::string("BroadcastInterface=") + c.name});
    TMYIniFile ini(shell::ProgramSettingsFileName());
    shell::ReadSetupSection(ini);
    EXPECT_EQ(sys::BroadcastInterface(), c.applied) << c.name;
    // The applied adapter and the remembered name are two separate values: for "nosuch0" the
    // system's choice is empty while the settings still hold "nosuch0".
    EXPECT_EQ(shell::CurrentSetupValues().BroadcastInterface, c.name) << c.name;
    ASSERT_TRUE(shell::SaveProgramSettings(false));
    EXPECT_NE(ReadFileBytes(shell::ProgramSettingsFileName()).find(std::string("BroadcastInterface=") + c.name + "\r\n"),
              std::string::npos)
        << c.name;
  }
  // Not set and not in the file: the key is not added.
  WriteIni({"[SETUP]", "TestOpros=3"});
  {
    TMYIniFile ini(shell::ProgramSettingsFileName());
    shell::ReadSetupSection(ini);
  }
  ASSERT_TRUE(shell::SaveProgramSettings(false));
  // The bare key name is searched for, so even an empty "BroadcastInterface=" line would fail
  // here.
  EXPECT_EQ(ReadFileBytes(shell::ProgramSettingsFileName()).find("BroadcastInterface"), std::string::npos);
}

TEST_F(SettingsTest, PortsSectionBecomesThePortMap) {
  // Only the first two lines make entries. The prefix may be in small letters, while a key without
  // a number, port 0 and an empty path are left out.
  WriteIni({"[SETUP]", "[PORTS]", "COM7=/dev/ttyUSB0", "com3=/dev/pts/9", "COMX=/dev/null", "COM0=/dev/null",
            "COM4="});
  TMYIniFile ini(shell::ProgramSettingsFileName());
  const auto map = shell::ReadPortsSection(ini);
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at(7), "/dev/ttyUSB0");
  EXPECT_EQ(map.at(3), "/dev/pts/9");
  // The call above is checked by the map it returns; this full read has to make the same map the
  // one that ComPortDevicePath looks in.
  shell::ReadProgramSettings();
  EXPECT_EQ(sys::ComPortDevicePath(7), "/dev/ttyUSB0");
}

TEST_F(SettingsTest, SharedConfigFileGivesTheSitesAndIsLogged) {
  testsupport::ScopedProgramLog log;
  TempDir shared_dir;
  sys::MakeFolders(dir_.path() + "local");
  sys::MakeFolders(shared_dir.path() + "net1");
  sys::MakeFolders(shared_dir.path() + "net2");
  const std::string shared = shared_dir.File("shared.ini");
  WriteFileBytes(shared, IniBytes({"[OBJECT1]", "NAME=Сетевой 1", "CfgPath=" + shared_dir.path() + "net1",
                                   "[OBJECT2]", "NAME=Сетевой 2", "CfgPath=" + shared_dir.path() + "net2"}));
  // The local file has a site of its own. A count of 2 rather than 3 after the read shows that the
  // shared list replaces the local one and is not added to it.
  WriteIni({"[SETUP]", "USECONFIGFILE=" + shared, "[OBJECT1]", "NAME=Местный", "CfgPath=local"});
  shell::ReadProgramSettings();
  ASSERT_EQ(SiteCount, 2);
  EXPECT_EQ(SiteRecords[0].Name, "Сетевой 1");
  // The folder gets a closing slash that CfgPath does not have. A relative CfgPath, as in the
  // second half of the case, is taken from the data folder.
  EXPECT_EQ(SiteRecords[1].Folder, shared_dir.path() + "net2/");
  const std::string expected =
      "INFO\tПереключение на сетевую работу. Чтение файла настроек \"" + shared + "\"...";
  bool logged = false;
  // A part of the line is enough, so whatever the log puts before the level does not matter.
  for (const auto& line : log.Lines()) logged |= line.find(expected) != std::string::npos;
  EXPECT_TRUE(logged);

  // A USECONFIGFILE that names no file: the local list.
  WriteIni({"[SETUP]", "USECONFIGFILE=" + shared_dir.File("gone.ini"), "[OBJECT1]", "NAME=Местный",
            "CfgPath=local"});
  shell::ReadProgramSettings();
  ASSERT_EQ(SiteCount, 1);
  EXPECT_EQ(SiteRecords[0].Name, "Местный");
  EXPECT_EQ(SiteRecords[0].Folder, dir_.path() + "local/");
}

TEST_F(SettingsTest, SaveKeepsARollBackCopyAndLeavesOtherSectionsAlone) {
  sys::MakeFolders(dir_.path() + "site1");
  // The sections to be left alone hold blanks around "=", a line without "=" and leading blanks. A
  // save that parsed and rewrote them would change these bytes.
  WriteIni({"; settings of ORMIX", "[SETUP]", "TestOpros=0", "DebugRS232=0", "", "[PORTS]", "COM5=/dev/ttyUSB3",
            "", "[OBJECT1]", "NAME=Дом 1", "CONNECTION=0", "RS232=5", "CfgPath=site1", "",
            "[NOTES]", "Name = Счетчик тепла", "comment without equals", "Addr=17", "",
            "[Custom Section]", "  Key With Blanks = value  ", "last=1"});
  const std::string before = ReadFileBytes(shell::ProgramSettingsFileName());
  shell::ReadProgramSettings();
  ASSERT_EQ(SiteCount, 1);
  // The change starts from the current values, so fields not set here keep what was read.
  // ApplySetupValues has to come before the save, which writes the values in use.
  SSetupValues values = shell::CurrentSetupValues();
  values.TestOpros = 5;
  values.DebugRS232 = true;
  values.LocalNetInterface = "192.168.5.1";
  shell::ApplySetupValues(values);

  ASSERT_TRUE(shell::SaveProgramSettings(true));
  const std::string after = ReadFileBytes(shell::ProgramSettingsFileName());
  EXPECT_EQ(ReadFileBytes(services::RollBackCopyPath(shell::ProgramSettingsFileName(), 1)), before);
  for (const char* name : {"PORTS", "NOTES", "Custom Section"}) {
    EXPECT_EQ(SectionBytes(after, name), SectionBytes(before, name)) << name;
    // SectionBytes gives an empty string for a missing section, so two lost sections would compare
    // equal without this check.
    EXPECT_FALSE(SectionBytes(after, name).empty()) << name;
  }
  // rfind with position 0 can match only at the very start, so this asks whether the file still
  // begins with its comment line.
  EXPECT_EQ(after.rfind(cp::Utf8ToCp1251("; settings of ORMIX\r\n"), 0), 0u);

  TMYIniFile saved(shell::ProgramSettingsFileName());
  EXPECT_EQ(saved.ReadInteger("SETUP", "TestOpros", 0), 5);
  EXPECT_TRUE(saved.ReadBool("SETUP", "DebugRS232", false));
  EXPECT_EQ(saved.ReadString("SETUP", "LocalNetInterface", ""), "192.168.5.1");
  EXPECT_FALSE(saved.ReadString("OBJECT1", "CfgPath", "").empty());
  LocalNetInterface = "0.0.0.0";

  // Without the flag the save rewrites the site list and the registry as
  // well, so it keeps a roll-back copy too.
  ASSERT_TRUE(shell::SaveProgramSettings(false));
  // Copy 1 is the newest. The second save stores the file as the first save left it there and
  // moves the oldest text on to copy 2.
  EXPECT_EQ(ReadFileBytes(services::RollBackCopyPath(shell::ProgramSettingsFileName(), 1)), after);
  EXPECT_EQ(ReadFileBytes(services::RollBackCopyPath(shell::ProgramSettingsFileName(), 2)), before);
}

// A settings file typed in a UTF-8 editor: the site's name reads as typed,
// and saving the settings writes the whole file in CP1251 (the sections left
// alone included), so the file never mixes two code pages.
TEST_F(SettingsTest, Utf8FileReadsAsTypedAndIsSavedInCp1251) {
  sys::MakeFolders(dir_.path() + "sim");
  const std::string typed =
      "[SETUP]\r\nTestOpros=2\r\n[OBJECT1]\r\nCfgPath=sim\r\nNAME=Симулятор\r\nCONNECTION=0\r\nRS232=7\r\n"
      "[NOTES]\r\nName=Счётчик тепла\r\n";
  // Written directly, since WriteIni would convert the text to CP1251.
  WriteFileBytes(shell::ProgramSettingsFileName(), typed);
  shell::ReadProgramSettings();
  ASSERT_EQ(SiteCount, 1);
  EXPECT_EQ(SiteRecords[0].Name, "Симулятор");
  // The site's own settings file takes the name over, in CP1251.
  const std::string object_par = ReadFileBytes(dir_.path() + "sim/object.par");
  // The case made only an empty folder for the site, so object.par was created by the read.
  EXPECT_NE(object_par.find(cp::Utf8ToCp1251("Симулятор")), std::string::npos);

  SSetupValues values = shell::CurrentSetupValues();
  values.TestOpros = 4;
  shell::ApplySetupValues(values);
  ASSERT_TRUE(shell::SaveProgramSettings(false));
  const std::string after = ReadFileBytes(shell::ProgramSettingsFileName());
  // This works because the file holds Cyrillic text; plain ASCII would pass as UTF-8 in either
  // code page. In CP1251 the name begins with D1 E8, and E8 cannot follow D1 in UTF-8.
  EXPECT_FALSE(cp::IsValidUtf8(after));
  EXPECT_EQ(SectionBytes(after, "NOTES"), cp::Utf8ToCp1251("[NOTES]\r\nName=Счётчик тепла\r\n"));
  // The second read meets a CP1251 file, so both code pages must lead to the same name.
  shell::ReadProgramSettings();
  ASSERT_EQ(SiteCount, 1);
  EXPECT_EQ(SiteRecords[0].Name, "Симулятор");
  EXPECT_EQ(TestOpros, 4);
  TestOpros = 2;
}

// A window may set the line attempts for the rest of the run (the ЗСФ
// window leaves 1 after writing a serial number, 10 during it); the settings
// file and the settings dialog keep the engineer's value, and only the
// dialog's OK replaces both.
TEST_F(SettingsTest, AttemptsAWindowSetsForTheRunAreNotSaved) {
  WriteIni({"[SETUP]", "TestOpros=3"});
  shell::ReadProgramSettings();
  for (int32_t set_by_window : {1, 10}) {
    // Set directly, as a window does, without going through ApplySetupValues. The link layer sees
    // the new number at once, while the remembered setting stays 3.
    TestOpros = set_by_window;
    EXPECT_EQ(link_layer::TestOprosAttempts(), set_by_window);
    EXPECT_EQ(shell::CurrentSetupValues().TestOpros, 3) << set_by_window;
    ASSERT_TRUE(shell::SaveProgramSettings(false));
    EXPECT_EQ(TMYIniFile(shell::ProgramSettingsFileName()).ReadInteger("SETUP", "TestOpros", 0), 3) << set_by_window;
    // The save must not put the stored 3 back into use either: the window's number holds for the
    // rest of the run.
    EXPECT_EQ(TestOpros, set_by_window);
  }
  SSetupValues values = shell::CurrentSetupValues();
  values.TestOpros = 6;
  shell::ApplySetupValues(values);
  EXPECT_EQ(TestOpros, 6);
  ASSERT_TRUE(shell::SaveProgramSettings(false));
  EXPECT_EQ(TMYIniFile(shell::ProgramSettingsFileName()).ReadInteger("SETUP", "TestOpros", 0), 6);
  // A new read of the settings ends what a window has set: the 6 in the file replaces this 1.
  TestOpros = 1;
  shell::ReadProgramSettings();
  EXPECT_EQ(TestOpros, 6);
  EXPECT_EQ(shell::CurrentSetupValues().TestOpros, 6);
  TestOpros = 2;
}

TEST_F(SettingsTest, SaveFailsWithoutTouchingTheFileWhenItCannotBeWritten) {
  WriteIni({"[SETUP]", "TestOpros=3"});
  const std::string before = ReadFileBytes(shell::ProgramSettingsFileName());
  // Behaves like a rename refused by the system: -1 with errno set. The new text then cannot take
  // the old file's place, and the save has to report false.
  sys::SetRenameHookForTests([](const char*, const char*) {
    errno = EACCES;
    return -1;
  });
  SSetupValues values = shell::CurrentSetupValues();
  values.TestOpros = 9;
  shell::ApplySetupValues(values);
  const bool saved = shell::SaveProgramSettings(false);
  // The hook is process-wide, so it is removed before any check. The result is kept in a variable
  // for that reason.
  sys::SetRenameHookForTests(nullptr);
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadFileBytes(shell::ProgramSettingsFileName()), before);
}

// Parameters are matched by their beginning and without regard to letter case, so "OBJ" finds
// "obj3". An empty name matches nothing, although every text begins with it.
TEST(ShellHelpers, CommandLineParameters) {
  shell::SetCommandLineParams({"obj3", "-CONNECT", "-adr17", "-par=abc", "-adr5"});
  EXPECT_TRUE(HasCommandLineParam("-connect"));
  EXPECT_TRUE(HasCommandLineParam("OBJ"));
  EXPECT_FALSE(HasCommandLineParam("-modbus"));
  EXPECT_FALSE(HasCommandLineParam(""));
  // Both "-adr17" and "-adr5" fit, and the first one given wins.
  EXPECT_EQ(GetCommandLineParamInt("-adr"), 17);
  EXPECT_EQ(GetCommandLineParamInt("obj"), 3);
  // Text that is not a number gives 0, the same as a parameter that is absent. A caller who must
  // tell them apart has to ask HasCommandLineParam as well.
  EXPECT_EQ(GetCommandLineParamInt("-par="), 0);
  EXPECT_EQ(GetCommandLineParamInt("-none"), 0);
  shell::SetCommandLineParams({});
}

TEST(ShellHelpers, SplashRules) {
  const char* old = std::getenv("ORMIX_NOSPLASH");
  // The value is copied because the setenv calls below may invalidate the pointer from getenv.
  // Afterwards the pointer only tells whether the variable was set at all.
  const std::string saved = old ? old : "";
  ::setenv("ORMIX_NOSPLASH", "", 1);
  shell::SetCommandLineParams({});
  // An empty variable counts as not set; "1" further down turns the splash off even without a mode
  // on the command line.
  EXPECT_TRUE(shell::SplashWanted());
  for (const char* mode : {"dr", "RREAD", "dcoll"}) {
    shell::SetCommandLineParams({mode});
    EXPECT_FALSE(shell::SplashWanted()) << mode;
  }
  shell::SetCommandLineParams({"obj1"});
  EXPECT_TRUE(shell::SplashWanted());
  ::setenv("ORMIX_NOSPLASH", "1", 1);
  EXPECT_FALSE(shell::SplashWanted());
  if (old) ::setenv("ORMIX_NOSPLASH", saved.c_str(), 1); else ::unsetenv("ORMIX_NOSPLASH");
  shell::SetCommandLineParams({});
}

TEST(ShellHelpers, ServiceCopy) {
  TempDir dir;
  testsupport::ScopedDataFolder saved_folders;
  ProgramFolder = dir.path();
  EXPECT_FALSE(IsServiceCopy());
  // The file's presence alone decides, so an empty one will do. The answer changes within the
  // case, which means it is not remembered from the first call.
  WriteFileBytes(dir.File("ormix.iss"), "");
  EXPECT_TRUE(IsServiceCopy());
}

TEST(ShellHelpers, PortListsLeaveOutIgnoredPorts) {
  const auto saved_map = sys::GetComPortMap();
  TempDir dir;
  WriteFileBytes(dir.File("fake0"), "");
  WriteFileBytes(dir.File("fake1"), "");
  sys::SetComPortMap({{201, dir.File("fake0")}, {202, dir.File("fake1")}});
  // The port is ignored by its device path, yet it has to vanish from both lists: by path from the
  // usable ports and as COM202 from the names.
  IgnoredPorts = dir.File("fake1");
  TStringList usable;
  ASSERT_TRUE(GetUsablePorts(usable));
  EXPECT_NE(usable.IndexOf(dir.File("fake0")), -1);
  EXPECT_EQ(usable.IndexOf(dir.File("fake1")), -1);
  TStringList names;
  names.Add("first");
  ASSERT_TRUE(FillPortNames(names));
  // FillPortNames adds to the list it is given and does not empty it, so entries put in beforehand
  // keep their place.
  EXPECT_EQ(names.Strings(0), "first");
  const int i = names.IndexOf("COM201");
  ASSERT_NE(i, -1);
  // The port number travels with the name as the item's object, so it need not be parsed out of
  // the text.
  EXPECT_EQ(names.Objects(i), 201);
  EXPECT_EQ(names.IndexOf("COM202"), -1);
  IgnoredPorts.clear();
  sys::SetComPortMap(saved_map);
}

}  // namespace

namespace {

// The instrument registry lives in the file that holds the site list: read
// with it, written with it, and sections of removed instruments go.
TEST_F(SettingsTest, InstrumentRegistryIsReadAndSavedWithTheSettings) {
  WriteIni({"[SETUP]", "TestOpros=2", "", "[DEVICE1]", "type=1", "name=ТЭМ кв. 1", "addr=5", "",
            "[DEVICE2]", "type=6", "name=Меркурий", "addr=100", "", "[DEVICE3]", "type=1", "name=Третий", "addr=7",
            "", "[Custom]", "k=v"});
  const std::string before = ReadFileBytes(shell::ProgramSettingsFileName());
  shell::ReadProgramSettings();
  ASSERT_EQ(DeviceRegistry.devices.size(), 3u);
  EXPECT_EQ(DeviceRegistry.devices[0]->get_name().value, "ТЭМ кв. 1");
  EXPECT_EQ(DeviceRegistry.devices[1]->type, 6u);
  // Read again: the registry is replaced, not doubled.
  shell::ReadProgramSettings();
  ASSERT_EQ(DeviceRegistry.devices.size(), 3u);

  // Removing the entry from the vector is all a deletion takes; the save then drops the third
  // section because no instrument stands for it.
  DeviceRegistry.devices.pop_back();
  ASSERT_TRUE(shell::SaveProgramSettings(false));
  const std::string after = ReadFileBytes(shell::ProgramSettingsFileName());
  EXPECT_TRUE(SectionBytes(after, "DEVICE3").empty());
  EXPECT_FALSE(SectionBytes(after, "DEVICE2").empty());
  EXPECT_EQ(SectionBytes(after, "Custom"), SectionBytes(before, "Custom"));
  shell::ReadProgramSettings();
  ASSERT_EQ(DeviceRegistry.devices.size(), 2u);
  EXPECT_EQ(DeviceRegistry.devices[1]->get_name().value, "Меркурий");
  EXPECT_EQ(DeviceRegistry.devices[1]->get_addr().value, "100");

  // With network work on, the registry goes into the shared file.
  const std::string shared = dir_.path() + "shared.ini";
  WriteFileBytes(shared, IniBytes({"[DEVICE1]", "type=1", "name=Общий", "addr=3"}));
  WriteIni({"[SETUP]", "USECONFIGFILE=" + shared});
  shell::ReadProgramSettings();
  ASSERT_EQ(DeviceRegistry.devices.size(), 1u);
  EXPECT_EQ(DeviceRegistry.devices[0]->get_name().value, "Общий");
  DeviceRegistry.devices[0]->set_name("Общий 2");
  ASSERT_TRUE(shell::SaveProgramSettings(false));
  // The instrument must not also be written to the local file, or there would be two differing
  // lists.
  EXPECT_TRUE(SectionBytes(ReadFileBytes(shell::ProgramSettingsFileName()), "DEVICE1").empty());
  TMYIniFile reread(shared);
  EXPECT_EQ(reread.ReadString("DEVICE1", "name", ""), "Общий 2");
  DeviceRegistry.devices.clear();
}

TEST_F(SettingsTest, ABrokenInstrumentSectionIsReportedInTheLog) {
  testsupport::ScopedProgramLog log;
  // Type 77 is unknown, and reading stops at that section. The third one is valid but is not read
  // either, hence the single instrument below.
  WriteIni({"[DEVICE1]", "type=1", "name=Первый", "", "[DEVICE2]", "type=77", "name=Новый тип", "", "[DEVICE3]",
            "type=1", "name=Третий"});
  shell::ReadProgramSettings();
  EXPECT_EQ(DeviceRegistry.devices.size(), 1u);
  bool reported = false;
  for (const std::string& line : log.Lines())
    reported |= line.find("WARNING\tСписок приборов прочитан до секции [DEVICE2]") != std::string::npos;
  EXPECT_TRUE(reported);
  DeviceRegistry.devices.clear();
}

// A section the program cannot read (an unknown type, no name) and the ones
// after it survive every save of the settings, as they were and in their
// place after the instruments read, and every save keeps a roll-back copy.
TEST_F(SettingsTest, ASaveAfterADamagedInstrumentSectionKeepsEverySection) {
  // [DEVICE4] has no name, so it could not be read even on its own. The extra key in [DEVICE2]
  // shows whether unknown keys survive.
  WriteIni({"[SETUP]", "TestOpros=2", "", "[DEVICE1]", "type=1", "name=Первый", "addr=5", "", "[DEVICE2]",
            "type=77", "name=Новый тип", "extra=1,2,3", "", "[DEVICE3]", "type=1", "name=Третий", "addr=7", "",
            "[DEVICE4]", "type=1", "addr=9", "", "[Custom]", "k=v"});
  const std::string before = ReadFileBytes(shell::ProgramSettingsFileName());
  shell::ReadProgramSettings();
  ASSERT_EQ(DeviceRegistry.devices.size(), 1u);
  DeviceRegistry.devices[0]->set_name("Первый, новое имя");
  ASSERT_TRUE(shell::SaveProgramSettings(false));
  const std::string after = ReadFileBytes(shell::ProgramSettingsFileName());
  for (const char* kept : {"DEVICE2", "DEVICE3", "DEVICE4", "Custom"})
    EXPECT_EQ(SectionBytes(after, kept), SectionBytes(before, kept)) << kept;
  EXPECT_NE(SectionBytes(after, "DEVICE1").find(cp::Utf8ToCp1251("Первый, новое имя")), std::string::npos);
  EXPECT_EQ(ReadFileBytes(services::RollBackCopyPath(shell::ProgramSettingsFileName(), 1)), before);

  // Without the one instrument read, the kept sections move up one place
  // and keep their keys; a second save keeps the first one's copy.
  shell::ReadProgramSettings();
  // Only the instruments that were read are removed; unread still holds three sections. The save
  // numbers them from 1, so 2, 3 and 4 become 1, 2 and 3, and no fourth is left.
  DeviceRegistry.devices.clear();
  ASSERT_TRUE(shell::SaveProgramSettings(false));
  EXPECT_EQ(ReadFileBytes(services::RollBackCopyPath(shell::ProgramSettingsFileName(), 1)), after);
  TMYIniFile reread(shell::ProgramSettingsFileName());
  EXPECT_EQ(reread.ReadString("DEVICE1", "name", ""), "Новый тип");
  EXPECT_EQ(reread.ReadString("DEVICE1", "extra", ""), "1,2,3");
  EXPECT_EQ(reread.ReadString("DEVICE2", "name", ""), "Третий");
  EXPECT_EQ(reread.ReadString("DEVICE3", "addr", ""), "9");
  EXPECT_FALSE(reread.SectionExists("DEVICE4"));
  DeviceRegistry.devices.clear();
  // Cleared as well, because a later save in the same process would write these sections into
  // another case's file.
  DeviceRegistry.unread.clear();
}

}  // namespace
