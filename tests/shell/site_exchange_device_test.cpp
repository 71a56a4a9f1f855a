// The main window's exchanges with a site's controller without a window (the
// core routines the window calls), against the controller simulator on a
// pseudo-terminal.
// Equipment-table read: rows just read are never thrown away because the
// site file cannot be written, a damaged "object.cfg" is not overwritten
// without the operator's consent, and a read that fails after some rows asks
// whether to keep them.
// Program write: the compiled "object.src" arrives as program records from
// index 0; a program that does not compile or has no commands writes
// nothing; a controller that stops answering gives an error box and a log
// line, never a success.

#include "siteio/equipment_table_read.h"
#include "shell/program_write.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/dialog_seam.h"
#include "foundation/program_globals.h"
#include "link/controller_connection.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/safe_file.h"
#include "platform/serial_device.h"
#include "services/current_connection.h"
#include "services/file_backup.h"
#include "shell/settings.h"
#include "siteio/site_connection.h"
#include "sim/controller_pty.h"
#include "sim/controller_sim.h"
#include "sim/sim_program.h"
#include "site/equipment_table.h"
#include "site/equipment_table_file.h"
#include "site/program_compiler.h"
#include "site/site_list.h"
#include "support/data_folder.h"
#include "support/scripted_dialogs.h"
#include "support/source_files.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::ScriptedDialogs;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

constexpr int kCom = 58;
constexpr int kRows = 20;

// Rows of an "object.cfg" (-1 when it does not read).
int ExchangeRowsInFile(const std::string& path) {
  TZVDList table(256);
  TChannelList channels(300);
  return ReadObjectCfg(path, &table, &channels) ? table.count() : -1;
}

// A site of kind 0 on the simulator's pseudo-terminal, in a fresh data
// folder; the connection is made in each test.
class SiteExchangeCore : public ::testing::Test {
 protected:
  void SetUp() override {
    DataFolder = data_.path();
    ProgramLogFileName = data_.File("ormix.log");
    OperatorLogFileName = data_.File("operator.log");
    ASSERT_TRUE(controller_.pty.ok());
    controller_.sim.WithState([](sim::ControllerState& s) {
      sim::FillSampleRows(s, kRows);
      return 0;
    });
  }
  void TearDown() override {
    siteio::DeleteCurrentConnection();
    sys::SetRenameHookForTests(nullptr);
    TMYIniFile empty(data_.File("empty.ini"), true);
    site::LoadSiteList(empty);
  }

  // Writes "ormix.ini" with the site's folder and loads the settings as the
  // program does at start, then connects.
  void ConnectSite(const std::string& cfg_path) {
    WriteFileBytes(data_.File("ormix.ini"),
                   cp::Utf8ToCp1251("[OBJECT1]\r\nCfgPath=" + cfg_path + "\r\nNAME=Дом\r\nCONNECTION=0\r\nRS232=" +
                                    std::to_string(kCom) + "\r\n[PORTS]\r\nCOM" + std::to_string(kCom) + "=" +
                                    controller_.pty.SlavePath() + "\r\n"));
    shell::ReadProgramSettings();
    ASSERT_EQ(SiteCount, 1);
    const SConnectResult connected = siteio::ConnectToSite(0);
    ASSERT_TRUE(connected.ok) << connected.status;
  }

  STableReadResult Read() {
    return siteio::ReadEquipmentTableOfSite(*CurrentConnection, 0,
                                            [this](const std::string& path) { load_failures_.push_back(path); });
  }

  std::string Log(const char* name) const { return cp::Cp1251ToUtf8(ReadFileBytes(data_.File(name))); }

  // A site folder holding `bytes` as its "object.cfg".
  std::string SiteWithFile(const std::string& bytes) {
    EXPECT_TRUE(sys::MakeFolders(data_.File("site1/")));
    WriteFileBytes(data_.File("site1/object.cfg"), bytes);
    return data_.File("site1/object.cfg");
  }

  TempDir data_;
  sim::ControllerOnPty controller_{250};
  std::vector<std::string> load_failures_;
  testsupport::ScopedDataFolder saved_folders_;
};

// Makes the rename that puts a new "object.cfg" in place fail `times` times
// (-1: always) with "access denied"; roll-back copies still work.
void FailConfigWrites(int times) {
  auto left = std::make_shared<int>(times);
  sys::SetRenameHookForTests([left](const char* from, const char* to) {
    const std::string target = to;
    const bool config = target.size() >= 11 && target.compare(target.size() - 11, 11, "/object.cfg") == 0;
    if (config && *left != 0) {
      if (*left > 0) --*left;
      errno = EACCES;
      return -1;
    }
    return std::rename(from, to);
  });
}

TEST_F(SiteExchangeCore, MissingSiteFolderIsCreated) {
  ConnectSite("sim");
  ASSERT_FALSE(sys::FolderExists(data_.File("sim")));
  const STableReadResult result = Read();
  EXPECT_TRUE(result.ok) << result.status;
  EXPECT_TRUE(result.saved);
  EXPECT_EQ(result.status, "ОК (20 устройств)");
  EXPECT_EQ(result.config_path, data_.File("sim/object.cfg"));
  EXPECT_EQ(ExchangeRowsInFile(data_.File("sim/object.cfg")), kRows);
  EXPECT_TRUE(load_failures_.empty());
}

TEST_F(SiteExchangeCore, FailedWriteAsksToRetryAndTheRetryWrites) {
  const std::string old_file = ReadFileBytes(testsupport::SourceFile("tests/site/data/object.cfg"));
  const std::string path = SiteWithFile(old_file);
  ConnectSite("site1");
  FailConfigWrites(1);
  ScriptedDialogs dialogs;
  dialogs.Expect("Ошибка записи конфигурации в файл: " + path + " !", IDRETRY);
  const STableReadResult result = Read();
  EXPECT_TRUE(result.ok) << result.status;
  EXPECT_TRUE(result.saved);
  EXPECT_EQ(result.status, "ОК (20 устройств)");
  EXPECT_EQ(ExchangeRowsInFile(path), kRows);
  EXPECT_EQ(ReadFileBytes(services::RollBackCopyPath(path, 1)), old_file);
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  const DialogRequest& box = dialogs.Shown()[0];
  EXPECT_EQ(box.flags, static_cast<unsigned>(MB_RETRYCANCEL | MB_ICONERROR));
  EXPECT_NE(box.text.find("Отказано в доступе."), std::string::npos) << box.text;
  EXPECT_NE(box.text.find("(20 устройств)"), std::string::npos) << box.text;
  EXPECT_NE(Log("ormix.log").find("ERROR\tОшибка записи конфигурации в файл: " + path + " !"), std::string::npos);
}

// The write fails and the operator gives up: the rows read stay the global
// table, the old file stays, and the status line and both logs say why.
TEST_F(SiteExchangeCore, RowsStayInMemoryWhenTheWriteIsGivenUp) {
  struct Case {
    const char* name;
    bool blocked_folder;  // the site folder cannot be made (a file is in the way)
    const char* reason;
  };
  for (const Case& c : {Case{"rename refused", false, "Отказано в доступе."},
                        Case{"folder blocked", true, "Неверная директория для файлов объекта"}}) {
    SCOPED_TRACE(c.name);
    siteio::DeleteCurrentConnection();
    std::string path;
    std::string old_file;
    if (c.blocked_folder) {
      WriteFileBytes(data_.File("blocker"), "x");
      ConnectSite("blocker/site");
      path = data_.File("blocker/site/object.cfg");
    } else {
      old_file = ReadFileBytes(testsupport::SourceFile("tests/site/data/object.cfg"));
      path = SiteWithFile(old_file);
      ConnectSite("site1");
      FailConfigWrites(-1);
    }
    ScriptedDialogs dialogs;
    dialogs.Expect("Ошибка записи конфигурации в файл: " + path + " !", IDRETRY);
    dialogs.Expect("Ошибка записи конфигурации в файл: " + path + " !", IDCANCEL);
    const STableReadResult result = Read();
    sys::SetRenameHookForTests(nullptr);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.saved);
    EXPECT_EQ(result.rows, kRows);
    EXPECT_EQ(result.status, "Ошибка записи конфигурации в файл: " + path + " ! Таблица (20 устройств) не записана");
    ASSERT_EQ(dialogs.Shown().size(), 2u);
    EXPECT_NE(dialogs.Shown()[1].text.find(c.reason), std::string::npos) << dialogs.Shown()[1].text;
    ASSERT_EQ(CurrentZvdList->count(), kRows);
    for (int i = 0; i < kRows; ++i) {
      EXPECT_EQ(CurrentZvdList->at(i).Bytes()[0], i);
      EXPECT_EQ(CurrentZvdList->at(i).Bytes()[1], i + 1);
    }
    EXPECT_EQ(ReadFileBytes(path), old_file);
    EXPECT_NE(Log("ormix.log").find("ERROR\tОшибка записи конфигурации в файл: " + path + " !"), std::string::npos);
    EXPECT_NE(Log("operator.log").find("Ошибка при чтении таблицы оборудования ФНВ: Дом (Ошибка записи конфигурации"),
              std::string::npos);
  }
}

// A site file that does not read to its end is not overwritten unless the
// operator agrees (the question's default answer keeps it).
TEST_F(SiteExchangeCore, DamagedFileIsOverwrittenOnlyWithConsent) {
  const std::string good = ReadFileBytes(testsupport::SourceFile("tests/site/data/object.cfg"));
  const size_t cut = good.find("#  3,");
  ASSERT_NE(cut, std::string::npos);
  const std::string broken = good.substr(0, cut) + "#1,2\r\n" + good.substr(cut);
  const std::string path = SiteWithFile(broken);
  ConnectSite("site1");
  {
    ScriptedDialogs dialogs;
    dialogs.Expect("Перезаписать файл ?", IDNO);
    const STableReadResult result = Read();
    EXPECT_EQ(load_failures_, std::vector<std::string>{path});
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.saved);
    EXPECT_EQ(result.rows, kRows);
    EXPECT_EQ(result.status, "Файл конфигурации не перезаписан. Таблица (20 устройств) не записана");
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].flags, static_cast<unsigned>(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2));
    EXPECT_NE(dialogs.Shown()[0].text.find(path), std::string::npos);
    EXPECT_EQ(ReadFileBytes(path), broken);
    EXPECT_FALSE(sys::FileExists(services::RollBackCopyPath(path, 1)));
    EXPECT_EQ(CurrentZvdList->count(), kRows);
  }
  {
    ScriptedDialogs dialogs;
    dialogs.Expect("Перезаписать файл ?", IDYES);
    const STableReadResult result = Read();
    EXPECT_TRUE(result.ok) << result.status;
    EXPECT_EQ(ExchangeRowsInFile(path), kRows);
    EXPECT_EQ(ReadFileBytes(services::RollBackCopyPath(path, 1)), broken);
  }
}

// The controller answers row 5 with another row's number: the read fails
// after five rows, and the operator decides about them.
TEST_F(SiteExchangeCore, ReadFailingAfterSomeRowsAsksWhetherToKeepThem) {
  sim::CommandSpec row = controller_.sim.Command(52);
  const auto read_row = row.read;
  row.read = [read_row](sim::ControllerState& s) {
    std::vector<uint8_t> bytes = read_row(s);
    if (!bytes.empty() && bytes[0] == 5) bytes[0] = 99;
    return bytes;
  };
  controller_.sim.SetCommand(52, row);
  const std::string old_file = ReadFileBytes(testsupport::SourceFile("tests/site/data/object.cfg"));
  const std::string path = SiteWithFile(old_file);
  ConnectSite("site1");
  const std::string error = ErrorText(zvderr::kConcurrentPoll);
  {
    ScriptedDialogs dialogs;
    dialogs.Expect("Сохранить считанные строки таблицы оборудования ?", IDNO);
    const STableReadResult result = Read();
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.saved);
    EXPECT_EQ(result.status, "Ошибка: " + error + " !");
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].text,
              "Ошибка: " + error + " !\nСчитано устройств: 5 из 20.\nСохранить считанные строки таблицы оборудования ?");
    EXPECT_EQ(dialogs.Shown()[0].flags, static_cast<unsigned>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(ReadFileBytes(path), old_file);
    EXPECT_EQ(CurrentZvdList->count(), 0);
  }
  {
    ScriptedDialogs dialogs;
    dialogs.Expect("Сохранить считанные строки таблицы оборудования ?", IDYES);
    const STableReadResult result = Read();
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.saved);
    EXPECT_EQ(result.rows, 5);
    EXPECT_EQ(result.status, "Ошибка: " + error + " ! Записано 5 устройств из 20");
    EXPECT_EQ(ExchangeRowsInFile(path), 5);
    EXPECT_EQ(ReadFileBytes(services::RollBackCopyPath(path, 1)), old_file);
    ASSERT_EQ(CurrentZvdList->count(), 5);
    EXPECT_EQ(CurrentZvdList->at(4).Bytes()[0], 4);
    EXPECT_NE(Log("operator.log").find("Чтение таблицы оборудования ФНВ [5 из 20]: Дом"), std::string::npos);
  }
}

// The site folder "site1" with `source` (UTF-8 lines) as its "object.src".
void SiteWithProgram(TempDir& data, const std::vector<std::string>& source) {
  ASSERT_TRUE(sys::MakeFolders(data.File("site1/")));
  std::string text;
  for (const std::string& line : source) text += cp::Utf8ToCp1251(line) + "\r\n";
  WriteFileBytes(data.File("site1/object.src"), text);
}

TEST_F(SiteExchangeCore, ProgramIsCompiledAndWrittenAsProgramRecords) {
  SiteWithProgram(data_, {"; управление", ":L1", "MOV MEM(1), 5", "ADDS MEM(1),5", "JUMP L1", "END"});
  ConnectSite("site1");
  SProgCommand expected[kProgramCapacity] = {};
  int expected_count = 0;
  ASSERT_TRUE(CompileObjectProgram(0, expected, &expected_count));
  ASSERT_EQ(expected_count, 4);

  const SProgramWriteResult result = shell::WriteSiteProgram(*CurrentConnection, 0);
  EXPECT_TRUE(result.ok) << result.status;
  EXPECT_EQ(result.written, 4);
  EXPECT_EQ(result.status, "Программа автоуправления записана в ФНВ");
  EXPECT_FALSE(CurrentConnection->busy());

  // The controller holds exactly the compiled commands, read back as program
  // records (not links) in their order.
  controller_.sim.WithState([](sim::ControllerState& s) {
    EXPECT_EQ(s.records.size(), 4u);
    return 0;
  });
  std::vector<uint8_t> back(4 * 5);
  int32_t read = 0;
  ASSERT_TRUE(CurrentConnection->BeginUse());
  ASSERT_TRUE(CurrentConnection->ReadLinkRecords(0, 4, back.data(), &read, false, false));
  CurrentConnection->EndUse();
  EXPECT_EQ(read, 4);
  EXPECT_EQ(0, std::memcmp(back.data(), expected, back.size()));
  EXPECT_NE(Log("operator.log").find("Запись программы автоуправления [4]: Дом"), std::string::npos);
}

TEST_F(SiteExchangeCore, ProgramThatCannotBeWrittenLeavesTheControllerAlone) {
  struct Case {
    const char* name;
    std::vector<std::string> source;  // empty: no "object.src" at all
    const char* box;                  // expected error box, "" for none
    const char* status;
  };
  const Case cases[] = {
      {"compile error", {"MOV MEM(1), 0", "FOO", "END"}, "Ошибка компиляции программы в строке 2",
       "Программа автоуправления не записана: ошибка компиляции"},
      {"missing file", {}, "", "Программа автоуправления не записана: ошибка компиляции"},
      {"comments only", {"; пусто"}, "", "Программа автоуправления не записана: нет команд"},
  };
  ConnectSite("site1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(data_.File("site1/object.src").c_str());
    if (!c.source.empty()) SiteWithProgram(data_, c.source);
    ScriptedDialogs dialogs;
    if (*c.box != 0) dialogs.Expect(c.box, IDOK);
    const SProgramWriteResult result = shell::WriteSiteProgram(*CurrentConnection, 0);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(dialogs.Shown().size(), *c.box != 0 ? 1u : 0u);
    controller_.sim.WithState([](sim::ControllerState& s) {
      EXPECT_TRUE(s.records.empty());
      return 0;
    });
  }
}

TEST_F(SiteExchangeCore, ProgramWriteToASilentControllerIsAnError) {
  SiteWithProgram(data_, {"MOV MEM(1), 5", "END"});
  ConnectSite("site1");
  controller_.sim.SetFault(sim::Fault::kNoReply);
  ScriptedDialogs dialogs;
  dialogs.Expect("Ошибка записи программы автоуправления в ФНВ: ", IDOK);
  const SProgramWriteResult result = shell::WriteSiteProgram(*CurrentConnection, 0);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.written, 0);
  EXPECT_EQ(result.status, CurrentConnection->GetLastErrorText());
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].text, "Ошибка записи программы автоуправления в ФНВ: " + result.status + " !");
  EXPECT_NE(Log("operator.log").find("Ошибка записи программы автоуправления [0 из 2]: Дом"), std::string::npos);
  EXPECT_NE(Log("ormix.log").find("ERROR\tОшибка записи программы автоуправления: Дом"), std::string::npos);
  EXPECT_FALSE(CurrentConnection->busy());
}

}  // namespace
