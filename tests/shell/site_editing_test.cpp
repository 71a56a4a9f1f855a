#include "shell/site_editing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controllers/controller_kinds.h"
#include "foundation/my_ini_file.h"
#include "foundation/program_globals.h"
#include "link/connection_kinds.h"
#include "platform/codepage.h"
#include "site/site_list.h"
#include "support/data_folder.h"
#include "support/temp_dir.h"

namespace {

using siteedit::SConnectionFields;

// Reading a stored text and building it back from unchanged fields gives the
// text in its canonical form; the dialog's edge cases are rows of the table.
TEST(SiteEditing, ConnectionTextsReadAndBuildPerKind) {
  controllers::RegisterControllerConnectionKinds();
  struct Case {
    int kind;
    std::string stored;
    std::string rebuilt;
  };
  const std::vector<Case> cases = {
      {0, "5", "5"},                         {0, "5,115200", "5,115200"},
      {0, "5,9600", "5"},                    {4, "3", "3"},
      {1, "2,17", "2,17"},                   {1, "2", "2,1"},
      {2, "1,123-45-67,0,600,240", "1,123-45-67,0,600,240"},
      {7, "/tmp/rec.bin", "/tmp/rec.bin"},   {3, "10.0.0.5", "10.0.0.5"},
      {3, "10.0.0.5,2001,1000", "10.0.0.5"}, {3, "10.0.0.5,2001,1500", "10.0.0.5,2001,1500"},
      {5, "4,1,0", "4,1,0"},                 {5, "4,7,9", "4,1,1"},
      {6, "1,3,115200", "1,3,115200"},       {6, "1,3", "1,3,19200"},
      {8, "10.1.1.1", "10.1.1.1,1,1,0"},     {8, "10.1.1.1,4,0,1", "10.1.1.1,4,0,1"},
      {9, "2,3", "2,3"},                     {9, "2,9", "2,4"},
      {10, "10.2.2.2,1", "10.2.2.2,1"},      {11, "10.3.3.3,5", "10.3.3.3,5"},
      {11, "10.3.3.3,5,2002,1000", "10.3.3.3,5,2002,1000"},
      // A damaged field is never its leading digits: it keeps the default.
      {0, "13x", "1"},                       {0, "5,115200x", "5"},
      {1, "2,17x", "2,1"},                   {9, "2x,3", "1,3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(siteedit::BuildConnectionText(c.kind, siteedit::ParseConnectionText(c.kind, c.stored)), c.rebuilt)
        << "kind " << c.kind << " text " << c.stored;
  }
  EXPECT_EQ(siteedit::BuildConnectionText(12, SConnectionFields{}), "");
}

TEST(SiteEditing, FieldRulesOfTheBuiltText) {
  // The network kinds' fields come from their rows of the kinds table.
  controllers::RegisterControllerConnectionKinds();
  SConnectionFields f;
  f.port = 7;
  f.speed_index = 1;
  EXPECT_EQ(siteedit::BuildConnectionText(0, f), "7,115200");
  // Empty port and timeout of the network kinds take their defaults.
  f.ip = "192.168.0.9";
  f.port_text.clear();
  f.timeout_text.clear();
  EXPECT_EQ(siteedit::BuildConnectionText(3, f), "192.168.0.9");
  f.timeout_text = "1500";
  EXPECT_EQ(siteedit::BuildConnectionText(3, f), "192.168.0.9,2001,1500");
  // The gateway port: the text, else the list's first entry, else 1.
  f.gateway_port.clear();
  f.exclusive = 1;
  f.fast = 0;
  EXPECT_EQ(siteedit::BuildConnectionText(8, f), "192.168.0.9,1,1,0");
  EXPECT_EQ(siteedit::BuildConnectionText(8, f, {"3", "4"}), "192.168.0.9,3,1,0");
  // The IP text is what stands before the first comma.
  EXPECT_EQ(siteedit::ParseConnectionText(10, "1.2.3.4,1").ip, "1.2.3.4");
  EXPECT_EQ(siteedit::ParseConnectionText(10, "1.2.3.4,1").fast, 1);
}

class SiteEditingFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    ProgramFolder = "/opt/ormix/";
    DataFolder = "/home/u/.local/share/ormix/";
  }
  void TearDown() override {
    SiteCount = 0;
  }
  testsupport::ScopedDataFolder saved_folders_;
};

TEST_F(SiteEditingFolders, OkNeedsAFolderOtherThanTheProgramsFolders) {
  struct Case {
    std::string folder;
    bool group;
    bool enabled;
  };
  const std::vector<Case> cases = {
      {"/opt/ormix", false, false},        {"/opt/ormix/", false, false},
      {"/OPT/Ormix/", false, false},       {"/home/u/.local/share/ormix", false, false},
      {"/home/u/.local/share/ormix/дом", false, true}, {"", false, true},
      {"/opt/ormix", true, true},
  };
  for (const Case& c : cases) EXPECT_EQ(siteedit::OkEnabled(c.folder, c.group), c.enabled) << c.folder;
  EXPECT_EQ(siteedit::FolderFromText(""), "");
  EXPECT_EQ(siteedit::FolderFromText("/a/b"), "/a/b/");
  EXPECT_EQ(siteedit::FolderFromText(std::string(300, 'x')).size(), 260u);
  EXPECT_EQ(siteedit::AutoFolderText(DataFolder, "Дом 1"), DataFolder + "Дом 1/");
}

TEST_F(SiteEditingFolders, NewRecordHasTheDefaultTexts) {
  const SObjectRecord record = siteedit::NewObjectRecord();
  EXPECT_EQ(record.Name, "");
  EXPECT_EQ(record.Folder, DataFolder);
  EXPECT_EQ(record.SerialText, "1");
  EXPECT_EQ(record.LineText, "1,1");
  EXPECT_EQ(record.PhoneText, "1,123-45-67,0,600,240");
  EXPECT_EQ(record.NetworkText, "192.168.1.1");
}

TEST(SiteEditing, BadInputGivesAMessage) {
  struct Case {
    siteedit::SObjectInput input;
    std::string message_part;  // empty: accepted
  };
  auto in = [](std::string name) {
    siteedit::SObjectInput input;
    input.name = std::move(name);
    input.folder = "/data/x";
    return input;
  };
  auto ip = [&](std::string text) {
    auto input = in("Дом");
    input.checks_ip = true;
    input.ip = std::move(text);
    return input;
  };
  auto port = [&](std::string text) {
    auto input = ip("10.0.0.1");
    input.checks_port = true;
    input.port_text = std::move(text);
    return input;
  };
  auto remote = [&](std::string text) {
    auto input = in("Дом");
    input.remote_type = 2;
    input.remote_port_text = std::move(text);
    return input;
  };
  auto period = [&](std::string text) {
    auto input = in("Дом");
    input.checks_period = true;
    input.period_text = std::move(text);
    return input;
  };
  auto group = in("a/b");
  group.group = true;
  const std::vector<Case> cases = {
      {in("Дом № 5, корпус 2"), ""},      {in("a/b"), "Название объекта"},  {in("a:b"), "Название объекта"},
      {in("a\tb"), "Название объекта"},    {in("a?"), "Название объекта"},   {group, ""},
      {ip("10.0.0.1"), ""},                {ip("10.0.0.256"), "IP адрес"},   {ip("10.0.0"), "IP адрес"},
      {ip("10.0.0.1."), "IP адрес"},       {ip("host"), "IP адрес"},         {ip(""), "IP адрес"},
      {port("65535"), ""},                 {port("65536"), "порта"},         {port("0"), "порта"},
      {port("20x"), "порта"},              {remote("4001"), ""},             {remote("70000"), "порта"},
      {period("750"), ""},                 {period(""), ""},                 {period("abc"), ""},
      {period("500x"), "Значение «500x» не принято: введите число от 0 до 2147483647"},
      {period("2,5"), "Значение «2,5» не принято"},  {period("-1"), "Значение «-1» не принято"},
      {period("2147483648"), "Значение «2147483648» не принято"},
  };
  for (const Case& c : cases) {
    const std::string message = siteedit::CheckObjectInput(c.input);
    if (c.message_part.empty())
      EXPECT_EQ(message, "") << c.input.name << " " << c.input.ip << " " << c.input.port_text;
    else
      EXPECT_NE(message.find(c.message_part), std::string::npos) << message;
  }
}

// The editable serial-port box: "COM3", "com3" or "3" alone; anything else
// is refused by OK with the range ("COM3x" and "abc" were once stored as
// port 0 through a loop over the trailing digits).
TEST(SiteEditing, TheSerialPortBoxHoldsOnePortAlone) {
  const struct {
    const char* text;
    std::optional<int32_t> port;
  } cases[] = {
      {"COM3", 3},           {"com12", 12},         {"3", 3},            {" COM7 ", 7},
      {"COM255", 255},       {"COM3x", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt},
      {"COM", std::nullopt}, {"COM0", std::nullopt}, {"COM256", std::nullopt}, {"COM-3", std::nullopt},
      {"COM 3", std::nullopt}, {"COM99999999999", std::nullopt}, {"x3", std::nullopt}, {"/dev/ttyS3", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(siteedit::SerialPortOfText(c.text), c.port) << c.text;
    siteedit::SObjectInput input;
    input.name = "Дом";
    input.folder = "/data/x";
    input.checks_serial_port = true;
    input.serial_port_text = c.text;
    const std::string message = siteedit::CheckObjectInput(input);
    if (c.port) {
      EXPECT_EQ(message, "") << c.text;
    } else {
      EXPECT_EQ(message, std::string("Неверный последовательный порт: \"") + c.text + "\" (допустимо COM1..COM255)");
    }
  }
  // A kind without a serial port does not look at the box.
  siteedit::SObjectInput input;
  input.name = "Дом";
  input.folder = "/data/x";
  input.serial_port_text = "abc";
  EXPECT_EQ(siteedit::CheckObjectInput(input), "");
}

// Every kind whose connection text holds the serial port has its port box
// checked on OK: a kind added with a layout the check does not know would
// store a port typed wrong as the first port.
TEST(SiteEditing, EveryKindThatStoresTheSerialPortChecksItsBox) {
  controllers::RegisterControllerConnectionKinds();
  int stored = 0;
  for (int32_t kind = 0; kind < 256; ++kind) {
    if (link_layer::FindConnectionKind(kind) == nullptr) continue;
    SConnectionFields seven, nine;
    seven.port = 7;
    nine.port = 9;
    if (siteedit::BuildConnectionText(kind, seven) == siteedit::BuildConnectionText(kind, nine)) continue;
    ++stored;
    EXPECT_TRUE(siteedit::LayoutTakesSerialPort(siteedit::LayoutOfKind(kind))) << "kind " << kind;
  }
  EXPECT_GE(stored, 5) << "the serial kinds were seen";
}

// The poll period and the remote port as OK stores them: one whole number
// alone (once "500x" stored 500 and "2,5" stored 2); an empty field or one
// without a number stores 0, as it always did.
TEST(SiteEditing, TypedPeriodAndRemotePortAreOneNumberAlone) {
  const struct {
    const char* text;
    std::optional<int32_t> period;
    int32_t port;
  } cases[] = {
      {"750", 750, 750},       {" 900 ", 900, 900},      {"", 0, 0},
      {"abc", 0, 0},           {"500x", std::nullopt, 0}, {"2,5", std::nullopt, 0},
      {"-1", std::nullopt, 0}, {"70000", 70000, 0},       {"2147483648", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(siteedit::PeriodOfText(c.text), c.period) << c.text;
    EXPECT_EQ(siteedit::RemotePortOfText(c.text), c.port) << c.text;
  }
}

TEST(SiteEditing, ListLimitRemovalAndGroupValues) {
  controllers::RegisterControllerConnectionKinds();
  SiteCount = 0;
  for (int i = 0; i < kMaxObjects; ++i) {
    SObjectRecord record;
    record.Name = std::to_string(i).insert(0, 1, 'S');
    EXPECT_EQ(siteedit::AppendObject(record), i);
  }
  EXPECT_EQ(siteedit::AppendObject(SObjectRecord{}), -1);
  EXPECT_EQ(siteedit::TooManyObjectsText(), "Объектов не может быть более 38 !");
  EXPECT_TRUE(siteedit::RemoveObject(1));
  EXPECT_FALSE(siteedit::RemoveObject(37));
  EXPECT_EQ(SiteCount, 37);
  EXPECT_EQ(SiteRecords[1].Name, "S2");
  EXPECT_EQ(SiteRecords[36].Name, "S37");
  EXPECT_EQ(SiteRecords[37].Name, "");
  SiteCount = 0;

  SObjectRecord edited;
  edited.ConnectionKind = 0;
  edited.SerialText = "9,115200";
  edited.RemoteComType = 3;
  edited.RemoteComAddr = "10.9.9.9";
  edited.RemoteComPort = 4001;
  edited.Address = 4;
  edited.GKPeriod = 900;
  edited.GKWriteLog = 1;
  edited.GKPCQual.Parse("1.2.3.4");
  SObjectRecord same_kind, other_kind;
  same_kind.Name = "A";
  same_kind.SerialText = "2";
  other_kind.Name = "B";
  other_kind.ConnectionKind = 3;
  other_kind.NetworkText = "10.0.0.1";
  siteedit::ApplyGroupValues(edited, same_kind);
  siteedit::ApplyGroupValues(edited, other_kind);
  EXPECT_EQ(same_kind.Name, "A");
  EXPECT_EQ(same_kind.SerialText, "9,115200");
  EXPECT_EQ(other_kind.NetworkText, "10.0.0.1");
  EXPECT_EQ(other_kind.ConnectionKind, 3);
  for (const SObjectRecord* r : {&same_kind, &other_kind}) {
    EXPECT_EQ(r->RemoteComType, 3);
    EXPECT_EQ(r->RemoteComAddr, "10.9.9.9");
    EXPECT_EQ(r->RemoteComPort, 4001);
    EXPECT_EQ(r->Address, 4);
    EXPECT_EQ(r->GKPeriod, 900);
    EXPECT_EQ(r->GKWriteLog, 1);
    EXPECT_EQ(r->GKPCQual.ToText(), "0.0.0.0");  // channels stay per site
  }
}

// Sites typed into the settings file whose folders are not made yet keep
// their name and port in their sections. Deleting the second site moves
// every later section up whole: after a restart each site has its own name,
// port and folder together.
TEST(SiteEditing, DeletingASiteMovesEveryLaterSectionWhole) {
  controllers::RegisterControllerConnectionKinds();
  testsupport::TempDir dir_;
  testsupport::ScopedDataFolder saved_folders;
  DataFolder = dir_.path();
  const std::string ini_path = dir_.File("ormix.ini");
  std::string text = "[SETUP]\r\nTestOpros=2\r\n";
  for (int i = 1; i <= 4; ++i) {
    const std::string n = std::to_string(i);
    text += "[OBJECT" + n + "]\r\nCfgPath=s" + n + "\r\nNAME=Объект номер " + n + "\r\nCONNECTION=0\r\nRS232=" +
            std::to_string(10 + i) + "\r\n";
  }
  testsupport::WriteFileBytes(ini_path, cp::Utf8ToCp1251(text));
  {
    TMYIniFile ini(ini_path);
    site::LoadSiteList(ini);
    ASSERT_EQ(SiteCount, 4);
    ASSERT_EQ(SiteRecords[1].Name, "Объект номер 2");
    ASSERT_TRUE(siteedit::RemoveObject(1));
    site::SaveSiteList(ini);
    ASSERT_TRUE(ini.UpdateFile());
  }
  TMYIniFile ini(ini_path);
  site::LoadSiteList(ini);
  ASSERT_EQ(SiteCount, 3);
  const struct {
    const char* name;
    const char* folder;
    const char* port;
  } expected[] = {{"Объект номер 1", "s1/", "11"}, {"Объект номер 3", "s3/", "13"}, {"Объект номер 4", "s4/", "14"}};
  for (int i = 0; i < 3; ++i) {
    const SObjectRecord& r = SiteRecords[static_cast<size_t>(i)];
    EXPECT_EQ(r.Name, expected[i].name) << i;
    EXPECT_EQ(r.Folder, dir_.path() + expected[i].folder) << i;
    EXPECT_EQ(r.SerialText, expected[i].port) << i;
  }
  EXPECT_FALSE(ini.SectionExists("OBJECT4"));
  TMYIniFile empty(dir_.File("empty.ini"), true);
  site::LoadSiteList(empty);
  SiteCount = 0;
}

TEST(SiteEditing, DispatchNamesFromTheFileOrBuiltIn) {
  testsupport::TempDir dir;
  std::string error;
  const auto builtin = siteedit::LoadDispatchNames(dir.File("none.txt"), &error);
  ASSERT_EQ(builtin.size(), 32u);
  EXPECT_EQ(builtin[0], "0.");
  EXPECT_EQ(builtin[31], "31.");
  EXPECT_EQ(error, "");
  testsupport::WriteFileBytes(dir.File("cp1251.txt"), cp::Utf8ToCp1251("Центральная\r\nСеверная\r\n"));
  EXPECT_EQ(siteedit::LoadDispatchNames(dir.File("cp1251.txt")), (std::vector<std::string>{"Центральная", "Северная"}));
  testsupport::WriteFileBytes(dir.File("utf8.txt"), "Южная\nЗападная");
  EXPECT_EQ(siteedit::LoadDispatchNames(dir.File("utf8.txt")), (std::vector<std::string>{"Южная", "Западная"}));
  // UTF-16 (a wrong code page for this file): the built-in list and a reason.
  testsupport::WriteFileBytes(dir.File("utf16.txt"), std::string("\xFF\xFE\x1E\x04\x0D\x00", 6));
  EXPECT_EQ(siteedit::LoadDispatchNames(dir.File("utf16.txt"), &error), builtin);
  EXPECT_NE(error.find("не текстовый"), std::string::npos);
}

}  // namespace
