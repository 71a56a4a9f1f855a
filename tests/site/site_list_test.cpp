#include "site/site_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/program_globals.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "site/equipment_table.h"
#include "support/scripted_dialogs.h"
#include "support/data_folder.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// Settings files are code page 1251 with CR LF line ends.
void WriteIniText(const std::string& path, const std::string& utf8_lines) {
  std::string crlf;
  for (char c : utf8_lines) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  WriteFileBytes(path, cp::Utf8ToCp1251(crlf));
}

std::string ObjectPar(const std::string& name, int kind = 0, const std::string& rs232 = "1") {
  return "[SETUP]\nNAME=" + name + "\nDN=17\n[CONNECTION]\nCONNECTION=" + std::to_string(kind) +
         "\nRS232=" + rs232 + "\n[DRIVER]\nGKPeriod=700\n";
}

// Site folders and the data folder for each test.
class SiteListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DataFolder = dir_.path();
  }
  void TearDown() override {
    SiteCount = 0;
    for (auto& r : SiteRecords) ResetObjectSetup(r);
    TMYIniFile reset(dir_.File("reset.ini"), true);
    site::LoadSiteList(reset);  // forget the sections of this test's list
  }

  std::string MakeSite(const std::string& folder, const std::string& object_par) {
    const std::string path = dir_.File(folder) + "/";
    EXPECT_TRUE(sys::MakeFolders(path));
    if (!object_par.empty()) WriteIniText(path + "object.par", object_par);
    return path;
  }

  std::string IniPath() const { return dir_.File("ormix.ini"); }

  TempDir dir_;
  testsupport::ScopedDataFolder saved_folders_;
};

TEST_F(SiteListTest, GapEndsTheListAndRelativeFoldersLieInTheDataFolder) {
  MakeSite("Site1", ObjectPar("Первый"));
  const std::string site2 = MakeSite("Site2", ObjectPar("Второй"));
  MakeSite("Site4", ObjectPar("Четвертый"));
  WriteIniText(IniPath(), "[SETUP]\nTestOpros=2\n[OBJECT1]\nCfgPath=Site1\n[OBJECT2]\nCfgPath=" + site2 +
                              "\n[OBJECT4]\nCfgPath=Site4\\\n");
  TMYIniFile ini(IniPath());
  site::LoadSiteList(ini);
  ASSERT_EQ(SiteCount, 2);
  EXPECT_EQ(SiteRecords[0].Folder, dir_.path() + "Site1/");
  EXPECT_EQ(SiteRecords[1].Folder, site2);
  EXPECT_EQ(SiteRecords[0].Name, "Первый");
  EXPECT_EQ(SiteRecords[1].Name, "Второй");
  EXPECT_EQ(SiteRecords[0].Address, 17);
  EXPECT_EQ(SiteRecords[0].GKPeriod, 700);
  // The record defaults stand behind the list.
  EXPECT_EQ(SiteRecords[2].Name, "");
  EXPECT_EQ(SiteRecords[2].Folder, "");
}

TEST_F(SiteListTest, SavingKeepsTheSiteBehindTheGapAndEndsDeletedSites) {
  MakeSite("Site1", ObjectPar("S1"));
  MakeSite("Site2", ObjectPar("S2"));
  MakeSite("Site4", ObjectPar("S4"));
  WriteIniText(IniPath(),
               "[OBJECT1]\nCfgPath=Site1\n[OBJECT2]\nCfgPath=Site2\n[OBJECT4]\nCfgPath=Site4\nNAME=old4\n");
  {
    TMYIniFile ini(IniPath());
    site::LoadSiteList(ini);
    ASSERT_EQ(SiteCount, 2);
    site::SaveSiteList(ini);
    ASSERT_TRUE(ini.UpdateFile());
  }
  {
    // The hidden site is still in the file after the save.
    TMYIniFile ini(IniPath());
    EXPECT_EQ(ini.ReadString("OBJECT1", "CfgPath", ""), "Site1");
    EXPECT_EQ(ini.ReadString("OBJECT4", "CfgPath", ""), "Site4");
    site::LoadSiteList(ini);
    ASSERT_EQ(SiteCount, 2);
    // The operator adds two sites: the list grows over the hidden section,
    // which moves up instead of being overwritten.
    for (int i : {2, 3}) {
      ResetObjectSetup(SiteRecords[static_cast<size_t>(i)]);
      SiteRecords[static_cast<size_t>(i)].Folder = MakeSite("New" + std::to_string(i), ObjectPar("N"));
      SiteRecords[static_cast<size_t>(i)].Name = "N";
    }
    SiteCount = 4;
    site::SaveSiteList(ini);
    ASSERT_TRUE(ini.UpdateFile());
  }
  {
    TMYIniFile ini(IniPath());
    site::LoadSiteList(ini);
    ASSERT_EQ(SiteCount, 5);
    EXPECT_EQ(SiteRecords[2].Folder, dir_.path() + "New2/");
    EXPECT_EQ(SiteRecords[3].Folder, dir_.path() + "New3/");
    EXPECT_EQ(SiteRecords[4].Folder, dir_.path() + "Site4/");
    EXPECT_EQ(SiteRecords[4].Name, "S4");
    EXPECT_EQ(ini.ReadString("OBJECT5", "NAME", ""), "old4");
    // Two sites are deleted: they must not come back at the next start.
    SiteCount = 3;
    site::SaveSiteList(ini);
    ASSERT_TRUE(ini.UpdateFile());
  }
  TMYIniFile ini(IniPath());
  site::LoadSiteList(ini);
  EXPECT_EQ(SiteCount, 3);
}

// A saved list writes back each folder as it was read or typed while it
// still names the site's folder: a folder relative to the data folder stays
// relative (site folders move between installations), a Windows one keeps
// its separators; a folder the operator changed is written as it now is.
TEST_F(SiteListTest, SavingWritesBackEachFolderAsReadOrTyped) {
  const std::string absolute = MakeSite("Abs", ObjectPar("A"));
  MakeSite("Rel", ObjectPar("R"));
  MakeSite("Win", ObjectPar("W"));
  MakeSite("Moved", ObjectPar("M"));
  MakeSite("Typed", ObjectPar("T"));
  WriteIniText(IniPath(), "[OBJECT1]\nCfgPath=" + absolute +
                              "\n[OBJECT2]\nCfgPath=Rel\n[OBJECT3]\nCfgPath=Win\\\n[OBJECT4]\nCfgPath=Moved\n"
                              "[OBJECT5]\nCfgPath=" + absolute + "\n");
  {
    TMYIniFile ini(IniPath());
    site::LoadSiteList(ini);
    ASSERT_EQ(SiteCount, 5);
    // Site 4 moved to another folder; site 5 was given a relative one.
    SiteRecords[3].Folder = dir_.path() + "Rel/";
    SiteRecords[4].FolderText = "Typed/";
    SiteRecords[4].Folder = SiteFolderOfText("Typed/");
    site::SaveSiteList(ini);
    ASSERT_TRUE(ini.UpdateFile());
  }
  struct Case {
    const char* section;
    std::string written;
    std::string folder;
  } cases[] = {
      {"OBJECT1", absolute, absolute},
      {"OBJECT2", "Rel", dir_.path() + "Rel/"},
      {"OBJECT3", "Win\\", dir_.path() + "Win/"},
      {"OBJECT4", dir_.path() + "Rel/", dir_.path() + "Rel/"},
      {"OBJECT5", "Typed/", dir_.path() + "Typed/"},
  };
  TMYIniFile ini(IniPath());
  site::LoadSiteList(ini);
  ASSERT_EQ(SiteCount, 5);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(ini.ReadString(cases[i].section, "CfgPath", ""), cases[i].written) << cases[i].section;
    EXPECT_EQ(SiteRecords[i].Folder, cases[i].folder) << cases[i].section;
  }
}

// The section a new site takes over from a hidden site keeps none of the
// hidden site's keys: at the next start a new site whose "object.par" is not
// there (yet) must not come up with the hidden site's name, kind and address.
TEST_F(SiteListTest, SectionTakenOverFromAHiddenSiteKeepsNoneOfItsKeys) {
  MakeSite("Site1", ObjectPar("S1"));
  MakeSite("Site3", "");
  WriteIniText(IniPath(),
               "[OBJECT1]\nCfgPath=Site1\n[OBJECT3]\nNAME=Скрытый\nCfgPath=Site3\nCONNECTION=3\n"
               "UDP=10.0.0.9,5000\nDN=12\n");
  {
    TMYIniFile ini(IniPath());
    site::LoadSiteList(ini);
    ASSERT_EQ(SiteCount, 1);
    // Two new sites; the second has no "object.par" yet (its folder cannot
    // be written, say).
    for (int i : {1, 2}) {
      SObjectRecord& r = SiteRecords[static_cast<size_t>(i)];
      ResetObjectSetup(r);
      r.Folder = dir_.File("New" + std::to_string(i)) + "/";
      r.Name = "N" + std::to_string(i);
    }
    ASSERT_TRUE(sys::MakeFolders(SiteRecords[1].Folder));
    ASSERT_TRUE(SaveObjectPar(SiteRecords[1]));
    SiteCount = 3;
    site::SaveSiteList(ini);
    ASSERT_TRUE(ini.UpdateFile());
  }
  TMYIniFile ini(IniPath());
  for (const char* key : {"NAME", "CONNECTION", "UDP", "DN"}) EXPECT_FALSE(ini.ValueExists("OBJECT3", key)) << key;
  EXPECT_EQ(ini.ReadString("OBJECT3", "CfgPath", ""), dir_.path() + "New2/");
  EXPECT_EQ(ini.ReadString("OBJECT4", "NAME", ""), "Скрытый");
  site::LoadSiteList(ini);
  ASSERT_EQ(SiteCount, 4);
  EXPECT_EQ(SiteRecords[2].Folder, dir_.path() + "New2/");
  EXPECT_EQ(SiteRecords[2].Name, "");
  EXPECT_EQ(SiteRecords[2].ConnectionKind, 0);
  EXPECT_NE(SiteRecords[2].NetworkText, "10.0.0.9,5000");
  EXPECT_EQ(SiteRecords[2].Address, 255);
  // The hidden site moved up with all its keys.
  EXPECT_EQ(SiteRecords[3].Folder, dir_.path() + "Site3/");
  EXPECT_EQ(SiteRecords[3].Name, "Скрытый");
  EXPECT_EQ(SiteRecords[3].ConnectionKind, 3);
  EXPECT_EQ(SiteRecords[3].NetworkText, "10.0.0.9,5000");
}

TEST_F(SiteListTest, SiteWithoutObjectParIsCarriedOverFromTheOldFormat) {
  const std::string folder = MakeSite("Old", "");
  WriteIniText(IniPath(),
               "[OBJECT1]\nNAME=Старый объект\nCfgPath=Old\nCONNECTION=0\nRS232=3,9600\nRUF47=2,5\n"
               "UDP=10.1.1.1,5000\nDN=12\nRemoteCOMType=2\nRemoteCOMAddr=10.0.0.5\nRemoteCOMPort=4001\n"
               "GKClearLog=1\nGKPeriod=900\nGKPCQual=1.2.3.4\nGKDevQual=5.6\nGKWriteLog=1\nGKWriteTraffic=0\n"
               "GKDisableNoiseProof=1\nOPROSPARAM=2633\nPOROG=90\nVERSION=2A0300000000000000006801\n"
               "OHRZONECOUNT=4\nOMVRPARAM=0102030405060708090A\n");
  TMYIniFile ini(IniPath());
  site::LoadSiteList(ini);
  ASSERT_EQ(SiteCount, 1);
  const SObjectRecord& r = SiteRecords[0];
  EXPECT_EQ(r.Name, "Старый объект");
  EXPECT_EQ(r.SerialText, "3,9600");
  EXPECT_EQ(r.LineText, "2,5");
  EXPECT_EQ(r.PhoneText, "1,123-45-67,0,600,240");  // missing: its default
  EXPECT_EQ(r.Address, 12);
  EXPECT_EQ(r.RemoteComType, 2);
  EXPECT_EQ(r.RemoteComAddr, "10.0.0.5");
  EXPECT_EQ(r.RemoteComPort, 4001);
  EXPECT_EQ(r.GKClearLog, 1);
  EXPECT_EQ(r.GKPeriod, 900);
  EXPECT_EQ(r.GKPCQual, SData(1, 2, 3, 4));
  EXPECT_EQ(r.GKDevQual, SData(5, 6, 0, 0));
  EXPECT_EQ(r.GKDisableNoiseProof, 1);
  EXPECT_EQ(r.PollParam, 2633);
  EXPECT_EQ(r.Threshold, 90);
  EXPECT_EQ(+r.Version.journal_records, 0x032A);
  EXPECT_EQ(+r.Version.version_number, 0x0168);
  EXPECT_EQ(r.ZoneCount, 4);
  EXPECT_EQ(r.OmvrParam[9], 0x0A);
  // The new file holds the whole record.
  ASSERT_TRUE(sys::FileExists(folder + "object.par"));
  SObjectRecord back;
  ASSERT_EQ(LoadObjectPar(back, folder + "object.par"), kObjectParComplete);
  EXPECT_EQ(back.Name, r.Name);
  EXPECT_EQ(back.RemoteComAddr, "10.0.0.5");
  EXPECT_EQ(back.GKPCQual, r.GKPCQual);
  EXPECT_EQ(std::memcmp(&back.Version, &r.Version, sizeof r.Version), 0);
  EXPECT_EQ(back.OmvrParam, r.OmvrParam);
  const std::string bytes = ReadFileBytes(folder + "object.par");
  EXPECT_NE(bytes.find("VERSION=2A0300000000000000006801\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("GKPCQual=1.2.3.4\r\n"), std::string::npos);
  EXPECT_NE(bytes.find(cp::Utf8ToCp1251("NAME=Старый объект\r\n")), std::string::npos);
}

TEST_F(SiteListTest, ObjectParWithoutConnectionPart) {
  // With the older format in the section: taken from there and written out.
  const std::string a = MakeSite("A", "[SETUP]\nNAME=Из файла\nPOROG=77\n");
  // Without it: the record read from the file stays as it is.
  const std::string b = MakeSite("B", "[SETUP]\nNAME=Только SETUP\nPOROG=66\n");
  WriteIniText(IniPath(), "[OBJECT1]\nCfgPath=A\nNAME=Из ini\nCONNECTION=3\nUDP=10.0.0.9\n[OBJECT2]\nCfgPath=B\n");
  TMYIniFile ini(IniPath());
  site::LoadSiteList(ini);
  ASSERT_EQ(SiteCount, 2);
  EXPECT_EQ(SiteRecords[0].Name, "Из ini");
  EXPECT_EQ(SiteRecords[0].ConnectionKind, 3);
  EXPECT_EQ(SiteRecords[0].Threshold, 77);
  SObjectRecord back;
  EXPECT_EQ(LoadObjectPar(back, a + "object.par"), kObjectParComplete);
  EXPECT_EQ(back.NetworkText, "10.0.0.9");

  EXPECT_EQ(SiteRecords[1].Name, "Только SETUP");
  EXPECT_EQ(SiteRecords[1].Threshold, 66);
  SObjectRecord untouched;
  EXPECT_EQ(LoadObjectPar(untouched, b + "object.par"), kObjectParNoConnection);
}

TEST_F(SiteListTest, ObjectParNamedWithOtherLetterCaseIsFound) {
  const std::string folder = MakeSite("Win", "");
  WriteIniText(folder + "OBJECT.PAR", ObjectPar("Windows", 0, "4"));
  SObjectRecord r;
  r.Folder = folder;
  EXPECT_EQ(LoadObjectPar(r), kObjectParComplete);
  EXPECT_EQ(r.Name, "Windows");
  EXPECT_EQ(r.SerialText, "4");
  SObjectRecord none;
  none.Folder = dir_.File("Nowhere/");
  EXPECT_EQ(LoadObjectPar(none), kObjectParMissing);
}

TEST_F(SiteListTest, BinaryValuesTooShortOrBrokenLeaveTheirFields) {
  const std::string folder = MakeSite(
      "Bin", "[SETUP]\nVERSION=2A030000000000000000680\nOMVRPARAM=01020304050607080G0A\nPARAMEX=\n"
             "ZVDKS=" + std::string(118, 'A') + "\nOHRZONEKS=0102030405060708090A\n");
  SObjectRecord r;
  r.Folder = folder;
  const SObjectRecord defaults;
  EXPECT_EQ(LoadObjectPar(r), kObjectParNoConnection);
  EXPECT_EQ(std::memcmp(&r.Version, &defaults.Version, sizeof r.Version), 0);  // 23 digits
  EXPECT_EQ(r.OmvrParam, defaults.OmvrParam);                                  // not hexadecimal
  EXPECT_EQ(std::memcmp(&r.PollParams, &defaults.PollParams, 16), 0);          // empty
  EXPECT_EQ(std::memcmp(&r.Checksums, &defaults.Checksums, 60), 0);            // 118 of 120 digits
  EXPECT_EQ(+r.ZoneChecksum.value, 0x0201);                                     // complete
}

TEST_F(SiteListTest, SaveAndLoadKeepEveryStoredField) {
  SObjectRecord r;
  r.Folder = MakeSite("Full", "");
  r.Name = std::string(50, 'n');  // cut to 39 characters
  r.Address = -3;
  r.ConnectionKind = 9;
  r.SerialText = "5,19200";
  r.LineText = "7,3";
  r.PhoneText = "/tmp/record.bin";
  r.NetworkText = "192.168.0.7,4000";
  r.RemoteComType = 3;
  r.RemoteComAddr = "host.example";
  r.RemoteComPort = 23;
  r.GKClearLog = 1;
  r.GKPeriod = 1234;
  r.GKPCQual = SData(1, 2, 3, 4);
  r.GKDevQual = SData(65535, 0, 7, 1);
  r.GKWriteLog = 1;
  r.GKWriteTraffic = 1;
  r.PollParam = 0xFEDC;
  r.Threshold = 200;
  for (size_t i = 0; i < sizeof r.OmvrVersion.bytes; ++i) r.OmvrVersion.bytes[i] = static_cast<uint8_t>(i + 1);
  r.OmvrDialParams = {0x1234, 0xFFFF, 0};
  r.Version.version_number = 2345;
  r.ZoneCount = 65535;
  r.Checksums.checksums[5] = 0xBEEF;
  r.Checksums.changed[2] = 45000.5;
  r.ZoneChecksum.value = 0x55AA;
  r.PollParams.bytes[15] = 0x99;
  // The file being replaced stays as its newest roll-back copy; it is
  // copied, not moved.
  const std::string old_bytes = cp::Utf8ToCp1251("[SETUP]\r\nNAME=Старый\r\n");
  WriteFileBytes(r.Folder + "object.par", old_bytes);
  ASSERT_TRUE(SaveObjectPar(r));
  EXPECT_EQ(ReadFileBytes(r.Folder + "OLD/object_.par"), old_bytes);

  SObjectRecord back;
  back.Folder = r.Folder;
  ASSERT_EQ(LoadObjectPar(back), kObjectParComplete);
  EXPECT_EQ(back.Name, std::string(39, 'n'));
  EXPECT_EQ(back.Address, -3);
  EXPECT_EQ(back.ConnectionKind, 9);
  EXPECT_EQ(back.SerialText, r.SerialText);
  EXPECT_EQ(back.LineText, r.LineText);
  EXPECT_EQ(back.PhoneText, r.PhoneText);
  EXPECT_EQ(back.NetworkText, r.NetworkText);
  EXPECT_EQ(back.RemoteComType, 3);
  EXPECT_EQ(back.RemoteComAddr, "host.example");
  EXPECT_EQ(back.RemoteComPort, 23);
  EXPECT_EQ(back.GKClearLog, 1);
  EXPECT_EQ(back.GKPeriod, 1234);
  EXPECT_EQ(back.GKPCQual, r.GKPCQual);
  EXPECT_EQ(back.GKDevQual, r.GKDevQual);
  EXPECT_EQ(back.GKWriteLog, 1);
  EXPECT_EQ(back.GKWriteTraffic, 1);
  EXPECT_EQ(back.GKDisableNoiseProof, 0);
  EXPECT_EQ(back.PollParam, 0xFEDC);
  EXPECT_EQ(back.Threshold, 200);
  EXPECT_EQ(std::memcmp(&back.OmvrVersion, &r.OmvrVersion, 13), 0);
  EXPECT_EQ(back.OmvrDialParams, r.OmvrDialParams);
  EXPECT_EQ(+back.Version.version_number, 2345);
  EXPECT_EQ(back.ZoneCount, 65535);
  EXPECT_EQ(std::memcmp(&back.Checksums, &r.Checksums, 60), 0);
  EXPECT_EQ(std::memcmp(&back.ZoneChecksum, &r.ZoneChecksum, 10), 0);
  EXPECT_EQ(std::memcmp(&back.PollParams, &r.PollParams, 16), 0);
  // The binary values have exactly their digits.
  TMYIniFile par(r.Folder + "object.par");
  EXPECT_EQ(par.ReadString("SETUP", "OMVRVERSION", "").size(), 26u);
  EXPECT_EQ(par.ReadString("SETUP", "OMVRNABORPARAM", ""), "3412FFFF0000");
  EXPECT_EQ(par.ReadString("SETUP", "ZVDKS", "").size(), 120u);
  EXPECT_EQ(par.ReadString("SETUP", "PARAMEX", "").size(), 32u);
}

TEST_F(SiteListTest, SaveIntoAMissingFolderFailsAndKeepsNoPartialFile) {
  SObjectRecord r;
  r.Folder = dir_.File("missing/");
  EXPECT_FALSE(SaveObjectPar(r));
  EXPECT_FALSE(sys::FileExists(r.Folder + "object.par"));
}

// A damaged number of the list (a text that is no number, one past its
// field) is never read as 0, as its leading digits or wrapped: the site
// stays listed under its folder, marked with the text that names the file
// and the line, shown once, and its file is not written over.
TEST_F(SiteListTest, DamagedNumbersMarkTheSiteNamingFileAndLineAndItIsNotWritten) {
  // Each damaged line is the list's 4th.
  for (const char* damaged : {"CONNECTION=abc", "DN=999999999999", "RemoteCOMPort=70000", "GKWriteLog=7",
                              "OPROSPARAM=70000", "POROG=-5", "OHRZONECOUNT=-1", "GKPeriod=12x", "DN="}) {
    SCOPED_TRACE(damaged);
    WriteIniText(IniPath(), std::string("[OBJECT1]\nNAME=") + std::string(60, 'x') + "\nCfgPath=M\n" + damaged +
                                "\nRemoteCOMType=-4\nRemoteCOMAddr=" + std::string(150, 'h') +
                                "\nGKPCQual=junk\n[OBJECT2]\nCfgPath=\nNAME=x\n[OBJECT3]\nCfgPath=N\n");
    const std::string folder = MakeSite("M", "");
    testsupport::ScriptedDialogs dialogs;
    const std::string refusal = "Файл " + IniPath() + " не загружен: неверное значение в строке 4: " + damaged;
    dialogs.Expect(refusal, IDOK);
    TMYIniFile ini(IniPath());
    site::LoadSiteList(ini);
    ASSERT_EQ(SiteCount, 1);  // an empty CfgPath ends the list
    const SObjectRecord& r = SiteRecords[0];
    EXPECT_EQ(r.LoadRefusal, refusal);
    EXPECT_EQ(r.Folder, folder);
    EXPECT_EQ(r.PollParam, SObjectRecord().PollParam);
    EXPECT_EQ(r.Threshold, SObjectRecord().Threshold);
    EXPECT_FALSE(sys::FileExists(folder + "object.par")) << "a marked site's file is not written";
    std::string reason;
    EXPECT_FALSE(SaveObjectPar(r, std::string(), &reason));
    EXPECT_EQ(reason, refusal);
    ini.ClearModified();
  }
  // A remote port kind below 0 describes the site without a remote port
  // (tests/controllers/connection_kinds_test.cpp) and is taken.
  WriteIniText(IniPath(), "[OBJECT1]\nNAME=Дом\nCfgPath=M\nRemoteCOMType=-4\n");
  TMYIniFile ini(IniPath());
  site::LoadSiteList(ini);
  ASSERT_EQ(SiteCount, 1);
  EXPECT_EQ(SiteRecords[0].RemoteComType, -4);
  EXPECT_EQ(SiteRecords[0].LoadRefusal, "");
}

TEST_F(SiteListTest, ResetPutsTheRecordDefaults) {
  SObjectRecord r;
  r.Name = "x";
  r.Folder = "/y/";
  r.PollParam = 1;
  r.Threshold = 1;
  r.OmvrParam[0] = 0;
  r.ShellField1 = 0;
  r.Version.journal_records = 1;
  ResetObjectSetup(r);
  EXPECT_EQ(r.Name, "");
  EXPECT_EQ(r.Folder, "");
  EXPECT_EQ(r.Address, 255);
  EXPECT_EQ(r.RemoteComAddr, "127.0.0.1");
  EXPECT_EQ(r.RemoteComPort, 2000);
  EXPECT_EQ(r.GKPeriod, 500);
  EXPECT_EQ(r.ShellField1, 255);
  EXPECT_EQ(r.PollParam, 2633);
  EXPECT_EQ(r.Threshold, 128);
  EXPECT_EQ(r.OmvrParam, (std::array<uint8_t, 10>{47, 5, 112, 4, 20, 15, 4, 4, 0, 164}));
  EXPECT_EQ(r.OmvrDialParams, (std::array<uint16_t, 3>{1000, 80, 60}));
  EXPECT_EQ(+r.Version.journal_records, 810);
  EXPECT_EQ(+r.Version.legend_bytes, 10000);
  EXPECT_EQ(r.PollParams.bytes[13], 201);
}

TEST(SiteFiles, ObjectFilePaths) {
  TempDir dir;
  SiteCount = 1;
  SiteRecords[0].Folder = dir.path();
  WriteFileBytes(dir.File("OBJECT.CFG"), "x");
  EXPECT_EQ(GetObjectFilePath(0, "object.cfg"), dir.File("OBJECT.CFG"));
  EXPECT_EQ(GetObjectFilePath(0, "object.leg", 2), dir.path() + "OLD/object__.leg");
  EXPECT_EQ(GetObjectFilePath(0, ""), dir.path());
  EXPECT_EQ(GetObjectFilePath(38, "object.cfg"), "");
  EXPECT_EQ(GetObjectFilePath(1, "object.cfg"), "");
  EXPECT_EQ(GetObjectFilePath(-1, "object.cfg"), "");
  SiteCount = 0;
  ResetObjectSetup(SiteRecords[0]);
}

TEST(SiteConnectionText, RemotePortPrefixes) {
  SObjectRecord r;
  const char* prefixes[] = {"", "RS2UDP:", "UDP:", "TCP:", "ZIBUDP:", ""};
  for (int kind = 0; kind <= 5; ++kind) {
    r.RemoteComType = kind;
    EXPECT_EQ(RemoteComTypePrefix(r), prefixes[kind]);
  }
}

// Bitwise CRC-16, polynomial 0x1021, most significant bit first.
uint16_t ReferenceCrc(const std::vector<uint8_t>& bytes) {
  uint16_t crc = 0;
  for (uint8_t b : bytes) {
    crc ^= static_cast<uint16_t>(b << 8);
    for (int i = 0; i < 8; ++i) crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : crc << 1;
  }
  return crc;
}

TEST(SitePollParams, SumAndChecksumByControllerVersion) {
  SObjectRecord r;
  r.PollParam = 0x0A49;
  r.Threshold = 128;
  EXPECT_EQ(PollParamsSum(r), 211);
  r.Threshold = 65535;
  EXPECT_EQ(PollParamsSum(r), (0x49 + 0x0A + 65535) & 0xFFFF);
  r.Threshold = 0x1C8;  // only the low byte enters the CRC

  // Not a line-bus controller (stored version 0): CRC over the three bytes.
  EXPECT_EQ(PollParamsChecksum(r), ReferenceCrc({0x49, 0x0A, 0xC8}));
  // Line-bus class 1, number 338: still the three bytes.
  r.Version.version_number = 338;
  EXPECT_EQ(PollParamsChecksum(r), ReferenceCrc({0x49, 0x0A, 0xC8}));
  // Number 339 and class 6 (1000 + 339): the CRC of the stored block.
  for (uint16_t v : {339, 1339}) {
    r.Version.version_number = v;
    std::vector<uint8_t> block(r.PollParams.bytes, r.PollParams.bytes + 14);
    block[0] &= 0x7F;
    EXPECT_EQ(PollParamsChecksum(r), ReferenceCrc(block)) << v;
    EXPECT_EQ(PollParamsChecksum(r), r.PollParams.Crc()) << v;
  }
}

TEST_F(SiteListTest, LogFolderIsCreatedOrTheOperatorIsTold) {
  SObjectRecord r;
  r.Folder = dir_.File("S/");
  EXPECT_TRUE(EnsureObjectLogFolder(r));
  EXPECT_TRUE(sys::FolderExists(dir_.File("S/LOG")));

  WriteFileBytes(dir_.File("plain"), "x");
  r.Folder = dir_.File("plain/");
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Неверная директория для файлов объекта:\n\"" + r.Folder + "\"", IDOK);
  EXPECT_FALSE(EnsureObjectLogFolder(r));
}

TEST(SiteDialog, CopyTakesTheDialogValues) {
  SObjectRecord r;
  SObjectDialogValues v;
  v.RemoteComType = 4;
  v.RemoteComAddr = std::string(120, 'a');
  v.RemoteComPort = 1030;
  v.Address = 3;
  v.GKClearLog = 1;
  v.GKPeriod = 250;
  v.GKWriteLog = 1;
  v.GKWriteTraffic = 0;
  v.GKDisableNoiseProof = 1;
  r.Name = "keep";
  CopyObjectSettings(r, v);
  EXPECT_EQ(r.RemoteComType, 4);
  EXPECT_EQ(r.RemoteComAddr, std::string(99, 'a'));
  EXPECT_EQ(r.RemoteComPort, 1030);
  EXPECT_EQ(r.Address, 3);
  EXPECT_EQ(r.GKClearLog, 1);
  EXPECT_EQ(r.GKPeriod, 250);
  EXPECT_EQ(r.GKWriteLog, 1);
  EXPECT_EQ(r.GKDisableNoiseProof, 1);
  EXPECT_EQ(r.Name, "keep");
}

}  // namespace
