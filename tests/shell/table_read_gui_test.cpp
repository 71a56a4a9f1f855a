// The main road end to end: a site of kind 0 whose COM port is the
// controller simulator's pseudo-terminal; connect, read the equipment table,
// and find "object.cfg" rewritten byte for byte as the golden file, with the
// previous file kept in "OLD/".

#include <QAction>
#include <QApplication>
#include <QTreeWidget>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "foundation/program_globals.h"
#include "link/controller_connection.h"
#include "link/serial_controller_connection.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/serial_device.h"
#include "services/current_connection.h"
#include "services/file_backup.h"
#include "services/main_window_services.h"
#include "lines/ui/search_form.h"
#include "shell/ui/main_form.h"
#include "shell/ui/progress_form.h"
#include "sim/controller_pty.h"
#include "sim/controller_sim.h"
#include "site/equipment_table.h"
#include "site/equipment_table_file.h"
#include "site/legend_list.h"
#include "site/site_list.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/source_files.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

std::string Golden(const std::string& name) { return testsupport::SourceFile("tests/site/data/" + name); }

// The controller's 20 rows: the rows of the golden "object.cfg".
const std::array<sim::Row, 20> kRows = {{
    {0, 1, 3, 0x10, 21, 0, 0x0F, 0x03},    {1, 2, 3, 0x30, 19, 0, 0x3F, 0},
    {2, 3, 4, 0x10, 0xFB, 0, 0x03, 0},     {3, 4, 1, 0x10, 22, 1, 0, 0},
    {4, 5, 2, 0x90, 23, 0, 0, 0},          {5, 6, 6, 0, 0, 0, 0, 0},
    {6, 7, 9, 0x10, 3, 0, 5, 12},          {7, 8, 8, 0x10, 0, 0, 2, 0},
    {8, 1, 3, 0x10, 20, 0, 0x7F, 0x40},    {9, 2, 13, 0x50, 18, 0, 0, 0},
    {10, 11, 17, 0x10, 0, 0, 0, 0},        {11, 12, 21, 0x10, 0, 0, 0, 0},
    {12, 13, 24, 0x10, 25, 0, 0xFF, 0xFF}, {13, 14, 29, 0x10, 24, 0, 0x0F, 0x05},
    {14, 15, 30, 0x30, 24, 0, 0xFF, 0x0F}, {15, 16, 31, 0x10, 0xF4, 0, 0xBF, 0x80},
    {16, 17, 32, 0x10, 26, 0, 0x0F, 0x0C}, {17, 18, 33, 0x10, 0, 0, 0, 0},
    {18, 19, 0, 0, 0, 0, 0, 0},            {19, 250, 40, 0x10, 0, 0, 0, 0},
}};

class TableReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    ASSERT_TRUE(controller_.pty.ok());
    controller_.sim.resync_gap_ms = sim::kLoadedMachineResyncGapMs;
    controller_.sim.WithState([](sim::ControllerState& s) {
      s.device_count = static_cast<uint8_t>(kRows.size());
      for (size_t i = 0; i < kRows.size(); ++i) s.rows[i] = kRows[i];
      return 0;
    });
    WriteFileBytes(prog_.File("ormix.iss"), "");
    sys::MakeFolders(prog_.path() + "site1");
    WriteFileBytes(prog_.File("ormix.ini"),
                   cp::Utf8ToCp1251("[SETUP]\r\n[OBJECT1]\r\nCfgPath=site1\r\nNAME=Дом на линии\r\nCONNECTION=0\r\n"
                                    "RS232=57\r\n[PORTS]\r\nCOM57=" +
                                    controller_.pty.SlavePath() + "\r\n"));
    // The site's legends, and its previous table file: the same devices
    // and channels as the controller has, with older states.
    WriteFileBytes(prog_.File("site1/object.leg"), ReadFileBytes(Golden("object.leg")));
    TZVDList old_table(256);
    TChannelList channels(300);
    ASSERT_TRUE(ReadObjectCfg(Golden("object.cfg"), &old_table, &channels));
    for (int i = 0; i < old_table.count(); ++i) old_table.rows()[i].TEMP = 0;
    ASSERT_TRUE(WriteObjectCfg(prog_.File("site1/object.cfg"), old_table, channels, nullptr));
    old_cfg_ = ReadFileBytes(prog_.File("site1/object.cfg"));

    form_ = std::make_unique<TMainForm>(prog_.path());
    progress_ = std::make_unique<TProgressForm>(form_.get());
    form_->Startup();
    form_->show();
    form_->SelectSite(0);
  }
  void TearDown() override {
    if (CurrentConnection && CurrentConnection->busy()) CurrentConnection->EndUse();
    progress_.reset();
    form_.reset();
    SiteCount = 0;
  }
  // "Подключиться" to the site; the connection then takes the loaded
  // machine's answer time (and the controller its gap, SetUp), so that a
  // read fails only where the test makes it fail.
  void Connect() {
    form_->aConnectExecute();
    if (auto* serial = dynamic_cast<TRS232Connection*>(CurrentConnection))
      serial->set_byte_answer_ms(sim::kLoadedMachineAnswerMs);
  }
  std::string Log(const char* name) const { return cp::Cp1251ToUtf8(ReadFileBytes(prog_.File(name))); }
  std::string CfgPath() const { return prog_.File("site1/object.cfg"); }

  TempDir prog_;
  sim::ControllerOnPty controller_{250};
  std::unique_ptr<TMainForm> form_;
  std::unique_ptr<TProgressForm> progress_;
  std::string old_cfg_;
};

TEST_F(TableReadTest, ControllerMenuOpensTheFoundDeviceList) {
  auto* view = form_->findChild<QAction*>("aViewFind");
  ASSERT_NE(view, nullptr);
  ASSERT_NE(form_->findChild<QAction*>("aFindDevice"), nullptr);
  auto* manual = form_->findChild<QAction*>("aTestDevice");
  ASSERT_NE(manual, nullptr);
  EXPECT_TRUE(form_->FnvMenu->actions().contains(manual));
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Нет подключения !", IDOK);
    manual->trigger();
  }
  EXPECT_TRUE(form_->FnvMenu->actions().contains(view));
  EXPECT_TRUE(form_->FnvMenu->actions().contains(form_->findChild<QAction*>("aFindDevice")));
  // The device at 5 has its row in the site's table (20 rows); 200 has none.
  WriteFileBytes(prog_.File("site1/find.csv"), "45;5;5;1;0;- --;0;0\r\n45;200;5;1;0;- --;0;0\r\n");
  view->trigger();
  TSearchForm* search = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* f = dynamic_cast<TSearchForm*>(w); f && f->isVisible()) search = f;
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->windowTitle().toStdString(), "Поиск: 2 устройств");
  ASSERT_EQ(search->ListView->topLevelItemCount(), 2);
  EXPECT_EQ(search->ListView->topLevelItem(1)->text(0).toStdString(), "1 новый!");
  delete search;
}

TEST_F(TableReadTest, ReadWritesTheGoldenFileAndKeepsTheOldOne) {
  ASSERT_NE(form_->aReadTable, nullptr);
  EXPECT_TRUE(form_->FnvMenu->actions().contains(form_->aReadTable));
  Connect();
  ASSERT_NE(CurrentConnection, nullptr) << form_->StatusText().toStdString();

  form_->aReadTable->trigger();

  EXPECT_EQ(form_->StatusText(), "ОК (20 устройств)");
  EXPECT_EQ(ReadFileBytes(CfgPath()), ReadFileBytes(Golden("object.cfg")));
  EXPECT_EQ(ReadFileBytes(services::RollBackCopyPath(CfgPath(), 1)), old_cfg_);
  EXPECT_FALSE(CurrentConnection->busy());
  EXPECT_FALSE(progress_->isVisible());
  EXPECT_TRUE(form_->isEnabled());
  // The global table holds what the controller has.
  ASSERT_EQ(CurrentZvdList->count(), 20);
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(std::vector<uint8_t>(CurrentZvdList->at(i).Bytes(), CurrentZvdList->at(i).Bytes() + 8),
              std::vector<uint8_t>(kRows[static_cast<size_t>(i)].begin(), kRows[static_cast<size_t>(i)].end()));
  EXPECT_NE(Log("operator.log").find("  Чтение таблицы оборудования ФНВ [20]: Дом на линии\r\n"), std::string::npos);

  // A second read: the file is the same, the first new file is the newest
  // roll-back copy and the original one generation older.
  form_->aReadTableExecute();
  EXPECT_EQ(form_->StatusText(), "ОК (20 устройств)");
  EXPECT_EQ(ReadFileBytes(services::RollBackCopyPath(CfgPath(), 1)), ReadFileBytes(Golden("object.cfg")));
  EXPECT_EQ(ReadFileBytes(services::RollBackCopyPath(CfgPath(), 2)), old_cfg_);
}

TEST_F(TableReadTest, ExchangeFailureShowsTheLastErrorAndKeepsTheFile) {
  Connect();
  ASSERT_NE(CurrentConnection, nullptr);
  // The controller answers with another row than the one selected.
  controller_.sim.SetFault(sim::Fault::kWrongRow, 1);
  form_->aReadTableExecute();
  const std::string error = ErrorText(zvderr::kConcurrentPoll);
  EXPECT_EQ(form_->StatusText().toStdString(), "Ошибка: " + error + " !");
  EXPECT_EQ(ReadFileBytes(CfgPath()), old_cfg_);
  EXPECT_FALSE(sys::FileExists(services::RollBackCopyPath(CfgPath(), 1)));
  EXPECT_FALSE(CurrentConnection->busy());
  EXPECT_NE(Log("ormix.log").find("ERROR\tОшибка при чтении таблицы оборудования ФНВ: Дом на линии (Ошибка: " +
                                  error + " !)"),
            std::string::npos);
  EXPECT_NE(Log("operator.log").find("Ошибка при чтении таблицы оборудования ФНВ: Дом на линии"), std::string::npos);
}

TEST_F(TableReadTest, EscCancelsTheRead) {
  Connect();
  ASSERT_NE(CurrentConnection, nullptr);
  // Slow answers (the connection's own check when the exchange begins takes
  // some of them), so that the row read lets messages run; the first message
  // run while the progress window shows delivers Esc to it.
  controller_.sim.SetFault(sim::Fault::kLateReply, 40, 60);
  QTimer esc_timer;
  esc_timer.setInterval(10);
  bool esc_sent = false;
  QObject::connect(&esc_timer, &QTimer::timeout, progress_.get(), [&] {
    if (!progress_->isVisible() || esc_sent) return;
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(progress_.get(), &esc);
    esc_sent = true;
  });
  esc_timer.start();
  // Esc comes after at least one row: the operator is asked about the rows
  // read so far and drops them.
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Сохранить считанные строки таблицы оборудования ?", IDNO);
  form_->aReadTableExecute();
  esc_timer.stop();
  EXPECT_TRUE(esc_sent);
  EXPECT_EQ(form_->StatusText().toStdString(), "Ошибка: " + ErrorText(zvderr::kUserAbort) + " !");
  EXPECT_EQ(ReadFileBytes(CfgPath()), old_cfg_);
  EXPECT_FALSE(CurrentConnection->busy());
  EXPECT_FALSE(progress_->isVisible());
}

TEST_F(TableReadTest, NotConnectedAndBrokenSiteFile) {
  form_->aReadTableExecute();
  EXPECT_EQ(form_->StatusText().toStdString(), ErrorText(zvderr::kNotConnected));
  EXPECT_EQ(ReadFileBytes(CfgPath()), old_cfg_);

  // A site file that stops reading half-way is reported; the read goes on
  // and, when the operator lets it overwrite the file, the new file keeps
  // what could be read.
  const size_t cut = old_cfg_.find("#  3,");
  ASSERT_NE(cut, std::string::npos);
  const std::string broken = old_cfg_.substr(0, cut) + "#1,2\r\n" + old_cfg_.substr(cut);
  WriteFileBytes(CfgPath(), broken);
  Connect();
  ASSERT_NE(CurrentConnection, nullptr);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Ошибка загрузки конфигурации ! (" + CfgPath() + ")", IDOK);
  dialogs.Expect("Перезаписать файл ?", IDYES);
  form_->aReadTableExecute();
  EXPECT_EQ(form_->StatusText(), "ОК (20 устройств)");
  EXPECT_EQ(ReadFileBytes(services::RollBackCopyPath(CfgPath(), 1)), broken);
  // Channels of rows 0 and 2 came before the broken line.
  EXPECT_EQ(CurrentChannelList->count(), 3);
}

}  // namespace

namespace {

// The demo data folder shipped with the program: its site of kind 7
// answers the table read from its recorded controller file, and the file
// written is the golden one.
TEST(DemoSite, AnswersTheTableRead) {
  testsupport::EnsureApp();
  const char* source = std::getenv("ORMIX_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  TempDir prog;
  for (const char* name : {"ormix.iss", "ormix.ini", "site1/controller.rec", "site1/object.leg", "site1/object.cfg"}) {
    if (std::string(name).rfind("site1/", 0) == 0) sys::MakeFolders(prog.path() + "site1");
    const std::string bytes = ReadFileBytes(std::string(source) + "/demo/" + name);
    ASSERT_TRUE(!bytes.empty() || std::string(name) == "ormix.iss") << name;
    WriteFileBytes(prog.File(name), bytes);
  }
  // The recorded file is named relative to the folder the program starts in.
  char saved_cwd[4096];
  ASSERT_NE(::getcwd(saved_cwd, sizeof saved_cwd), nullptr);
  ASSERT_EQ(::chdir(prog.path().c_str()), 0);
  {
    auto form = std::make_unique<TMainForm>(prog.path());
    TProgressForm progress(form.get());
    form->Startup();
    EXPECT_EQ(DataFolder, prog.path());
    ASSERT_EQ(SiteCount, 1);
    EXPECT_EQ(SiteRecords[0].ConnectionKind, 7);
    form->SelectSite(0);
    form->aConnectExecute();
    ASSERT_NE(CurrentConnection, nullptr) << form->StatusText().toStdString();
    form->aReadTableExecute();
    EXPECT_EQ(form->StatusText(), "ОК (20 устройств)");
    EXPECT_EQ(ReadFileBytes(prog.File("site1/object.cfg")), ReadFileBytes(Golden("object.cfg")));
    EXPECT_EQ(ReadFileBytes(services::RollBackCopyPath(prog.File("site1/object.cfg"), 1)),
              ReadFileBytes(std::string(source) + "/demo/site1/object.cfg"));
    form->aDisconnectExecute();
  }
  SiteCount = 0;
  ASSERT_EQ(::chdir(saved_cwd), 0);
}

// The program editor's request after a saved change reaches the main window
// as a queued message: the connected site's "object.src" is compiled and
// written into the controller; without a connection to the selected site
// nothing is written.
TEST_F(TableReadTest, PostedProgramWriteRequestWritesTheProgram) {
  WriteFileBytes(prog_.File("site1/object.src"), "MOV MEM(1), 5\r\nEND\r\n");
  ASSERT_NE(services::InstalledMainWindowServices(), nullptr);

  // Not connected: the status line says so and the controller is untouched.
  ASSERT_TRUE(services::PostProgramWriteRequest());
  QCoreApplication::processEvents();
  EXPECT_EQ(form_->StatusText().toStdString(), ErrorText(zvderr::kNotConnected));

  Connect();
  ASSERT_NE(CurrentConnection, nullptr) << form_->StatusText().toStdString();
  ASSERT_TRUE(services::PostProgramWriteRequest());
  // Queued: nothing happens before the event loop runs.
  controller_.sim.WithState([](sim::ControllerState& s) {
    EXPECT_TRUE(s.records.empty());
    return 0;
  });
  QCoreApplication::processEvents();
  EXPECT_EQ(form_->StatusText().toStdString(), "Программа автоуправления записана в ФНВ");
  controller_.sim.WithState([](sim::ControllerState& s) {
    EXPECT_EQ(s.records.size(), 2u);
    return 0;
  });
  EXPECT_FALSE(CurrentConnection->busy());
}

// A write request that arrives while another exchange holds the connection
// is refused with a box and the status line, not dropped without a word; the
// next request after that exchange writes the program.
TEST_F(TableReadTest, AProgramWriteRequestWhileTheConnectionIsBusyIsRefusedAloud) {
  WriteFileBytes(prog_.File("site1/object.src"), "MOV MEM(1), 5\r\nEND\r\n");
  Connect();
  ASSERT_NE(CurrentConnection, nullptr) << form_->StatusText().toStdString();
  ASSERT_TRUE(CurrentConnection->BeginUse());  // another window's exchange
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Программа автоуправления не записана в ФНВ: связь с контроллером занята другим обменом", IDOK);
    ASSERT_TRUE(services::PostProgramWriteRequest());
    QCoreApplication::processEvents();
  }
  EXPECT_NE(form_->StatusText().toStdString().find("не записана"), std::string::npos);
  controller_.sim.WithState([](sim::ControllerState& s) {
    EXPECT_TRUE(s.records.empty());
    return 0;
  });
  CurrentConnection->EndUse();
  ASSERT_TRUE(services::PostProgramWriteRequest());
  QCoreApplication::processEvents();
  EXPECT_EQ(form_->StatusText().toStdString(), "Программа автоуправления записана в ФНВ");
}

}  // namespace
