#include "shell/ui/main_form.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QStatusBar>
#include <QThread>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "instruments/device.h"
#include "instruments/device_factory.h"
#include "link/controller_connection.h"
#include "link/link_settings.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/serial_device.h"
#include "platform/ticks.h"
#include "services/current_connection.h"
#include "services/progress_seam.h"
#include "shell/ui/progress_form.h"
#include "sim/controller_pty.h"
#include "sim/controller_sim.h"
#include "site/site_list.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/stored_timeout_cases.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "menu_walk_fixture.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

std::string IniBytes(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return cp::Utf8ToCp1251(text);
}

// A program folder with the service-copy marker, so the data folder is the
// test's own temporary folder.
class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    saved_map_ = sys::GetComPortMap();
    WriteFileBytes(prog_.File("ormix.iss"), "");
  }
  void TearDown() override {
    form_.reset();
    sys::SetComPortMap(saved_map_);
    SiteCount = 0;
  }
  // Sites in the older format of "ormix.ini" (carried into "object.par").
  void WriteSites(const std::vector<std::string>& extra_setup, const std::vector<std::vector<std::string>>& sites) {
    std::vector<std::string> lines = {"[SETUP]"};
    lines.insert(lines.end(), extra_setup.begin(), extra_setup.end());
    for (size_t i = 0; i < sites.size(); ++i) {
      const std::string folder = "site" + std::to_string(i + 1);
      sys::MakeFolders(prog_.path() + folder);
      lines.push_back("[OBJECT" + std::to_string(i + 1) + "]");
      lines.push_back("CfgPath=" + folder);
      lines.insert(lines.end(), sites[i].begin(), sites[i].end());
    }
    WriteFileBytes(prog_.File("ormix.ini"), IniBytes(lines));
  }
  void MakeForm() {
    form_ = std::make_unique<TMainForm>(prog_.path());
    form_->Startup();
    form_->show();
  }
  std::string LogText() const { return cp::Cp1251ToUtf8(ReadFileBytes(prog_.File("ormix.log"))); }

  TempDir prog_;
  std::map<int, std::string> saved_map_;
  std::unique_ptr<TMainForm> form_;
};

TEST_F(MainFormTest, StartFixesTheFoldersAndCreatesParamsAndLog) {
  MakeForm();
  EXPECT_EQ(DataFolder, prog_.path());
  EXPECT_EQ(ProgramFolder, prog_.path());
  EXPECT_TRUE(sys::FileExists(prog_.File("params.ini")));
  EXPECT_TRUE(sys::FileExists(prog_.File("ormix.log")));
  EXPECT_TRUE(sys::FileExists(prog_.File("operator.log")));
  ASSERT_NE(ParamsIni, nullptr);
  EXPECT_FALSE(form_->AutoUpdate());
  form_.reset();
  EXPECT_EQ(ParamsIni, nullptr);
  EXPECT_NE(LogText().find("INFO\tЗавершение работы программы"), std::string::npos);

  // Without the marker the XDG data folder is made and used.
  TempDir other_prog, xdg;
  testsupport::ScopedEnv env("XDG_DATA_HOME", xdg.path());
  sys::MakeFolders(xdg.File("ormix"));
  WriteFileBytes(xdg.File("ormix/params.ini"), "[UPDATE]\r\nAuto=1\r\n");
  auto form = std::make_unique<TMainForm>(other_prog.path());
  EXPECT_EQ(DataFolder, xdg.path() + "ormix/");
  EXPECT_TRUE(form->AutoUpdate());
  EXPECT_TRUE(sys::FileExists(xdg.File("ormix/ormix.log")));
}

// The UDP answer time-out kept in the main window's section comes back
// within what the Ethernet search's box lets through (50 to 60000 ms); a
// value that is no number is the default.
TEST_F(MainFormTest, AStoredTimeOutOpensWithinItsRange) {
  const int32_t saved_timeout = TimeOutUdp;
  for (const auto& c : testsupport::StoredTimeoutCases(3000, 50, 60000, 1500)) {
    {
      TFastIniFile ini(prog_.File("params.ini"));
      testsupport::StoreTimeout(ini, "MainForm", "TimeOutUdp", c);
      ASSERT_TRUE(ini.Save());
    }
    TimeOutUdp = 777;
    MakeForm();
    EXPECT_EQ(TimeOutUdp, c.expected) << testsupport::Describe(c);
    form_.reset();
  }
  TimeOutUdp = saved_timeout;
}

// The help entries whose documents are not described (none is shipped) say
// in an information box that they are not supported and why, naming the
// file, and open a file put there.
TEST_F(MainFormTest, HelpEntriesOfDocumentsNotShippedSaySo) {
  MakeForm();
  const struct {
    const char* action;
    const char* file;
    const char* says;
  } cases[] = {
      {"aShowTip", "tips.txt", "Советы дня не поддерживаются: их тексты не описаны"},
      {"aViewManual", "doc/manual.pdf", "Руководство пользователя не поддерживается: его текст не описан"},
      {"aVersionHistory", "doc/history.txt", "История версий не поддерживается: ее текст не описан"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    QAction* action = form_->findChild<QAction*>(c.action);
    ASSERT_NE(action, nullptr);
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect(c.says, IDOK);
    action->trigger();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_NE(dialogs.Shown()[0].text.find(prog_.File(c.file)), std::string::npos);
    EXPECT_EQ(dialogs.Shown()[0].flags & MB_ICONERROR, 0u) << "not an error box";
    EXPECT_FALSE(menuwalk::SaysMissing(dialogs.Shown()[0].text)) << dialogs.Shown()[0].text;
  }
  // A tips file put there is shown.
  WriteFileBytes(prog_.File("tips.txt"), cp::Utf8ToCp1251("Первый совет\r\n"));
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Первый совет", IDOK);
  form_->aShowTip->trigger();
  EXPECT_EQ(dialogs.Shown().size(), 1u);
}

TEST_F(MainFormTest, StopSavesColumnWidthsAndPlacement) {
  WriteSites({}, {{"NAME=Дом", "CONNECTION=0", "RS232=1"}});
  MakeForm();
  form_->ListView->setColumnWidth(1, 333);
  form_->resize(777, 555);
  ASSERT_TRUE(form_->close());
  form_.reset();
  TFastIniFile params(prog_.File("params.ini"));
  EXPECT_EQ(params.ReadInteger("MainForm", "ListView_col2", 0), 333);
  EXPECT_EQ(params.ReadInteger("MainForm", "Width", 0), 777);
  MakeForm();
  EXPECT_EQ(form_->ListView->columnWidth(1), 333);
  EXPECT_EQ(form_->width(), 777);
}

TEST_F(MainFormTest, ProgressWindowDisablesTheMainWindowAndCancelsOnEsc) {
  MakeForm();
  TProgressForm progress(form_.get());
  ShowProgress(10, "X");
  EXPECT_FALSE(form_->isEnabled());
  EXPECT_TRUE(progress.isVisible());
  EXPECT_EQ(progress.windowTitle(), "X");
  EXPECT_EQ(progress.CaptionLabel()->text(), "X");
  EXPECT_EQ(progress.Bar()->maximum(), 10);
  EXPECT_FALSE(SetProgress(3));
  EXPECT_EQ(progress.Bar()->value(), 3);
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(&progress, &esc);
  EXPECT_TRUE(SetProgress(4));
  // A new ShowProgress clears the flag; a click on the bar sets it.
  ShowProgress(5, "Y");
  EXPECT_FALSE(SetProgress(1));
  EXPECT_EQ(progress.Bar()->value(), 1);
  QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(progress.Bar(), &click);
  EXPECT_TRUE(SetProgress(2));
  ShowProgress(0, "ДУМАЮ... (Esc - прервать)");
  EXPECT_FALSE(progress.isVisible());
  EXPECT_TRUE(form_->isEnabled());
  EXPECT_FALSE(SetProgress(0));
  // ShowStatus reaches panel 0.
  ShowStatus("Готово: %d", 5);
  EXPECT_EQ(form_->StatusText(), "Готово: 5");
}

// Counts the events it gets.
class EventCounter : public QObject {
 public:
  int count = 0;
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) {
      ++count;
      return true;
    }
    return QObject::event(e);
  }
};

TEST_F(MainFormTest, MessagesRunAtMostEvery100Ms) {
  MakeForm();
  TProgressForm progress(form_.get());
  EventCounter counter;
  QCoreApplication::processEvents();  // the window's own pending events first
  QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
  const uint32_t first = sys::GetTickCount();
  ProcessMessagesThrottled();
  EXPECT_EQ(counter.count, 1);
  QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
  ProcessMessagesThrottled();
  // Only meaningful when the machine got here within the 100 ms.
  if (sys::GetTickCount() - first < 90) {
    EXPECT_EQ(counter.count, 1);
  }
  QThread::msleep(130);
  ProcessMessagesThrottled();
  EXPECT_EQ(counter.count, 2);
}

TEST_F(MainFormTest, ScreenshotShowsTheSiteListAndTheStatusBar) {
  WriteSites({}, {{"NAME=Жилой дом, ул. Ленина 1", "CONNECTION=0", "RS232=1"},
                  {"NAME=Школа № 5", "CONNECTION=3", "UDP=192.168.1.10,5000"},
                  {"NAME=Архив", "CONNECTION=7", "V2000=/tmp/record.bin"}});
  MakeForm();
  form_->SetStatusText("ОК");
  ASSERT_EQ(form_->ListView->topLevelItemCount(), 3);
  EXPECT_EQ(form_->ListView->headerItem()->text(1), "Объект");
  EXPECT_EQ(form_->ListView->headerItem()->text(2), "Подключение");
  EXPECT_EQ(form_->ListView->topLevelItem(1)->text(1), "Школа № 5");
  EXPECT_EQ(form_->ListView->topLevelItem(1)->text(2), "ФНВ-E/ПК: 192.168.1.10,5000");
  EXPECT_EQ(form_->ListView->topLevelItem(2)->data(0, Qt::UserRole).toInt(), 2);
  EXPECT_TRUE(form_->statusBar()->isVisible());
  EXPECT_EQ(form_->SelectedSiteIndex(), 0);
  const QPixmap shot = form_->grab();
  const char* binary_dir = std::getenv("ORMIX_BINARY_DIR");
  const std::string png = std::string(binary_dir ? binary_dir : ".") + "/shell_main_form.png";
  ASSERT_TRUE(shot.save(QString::fromStdString(png), "PNG"));
  EXPECT_GT(ReadFileBytes(png).size(), 1000u);
}

// A full site list: every number up to the last the list holds stands
// whole beside its check box, also where an earlier session kept the
// number column narrower; the picture passes the window sweep.
TEST_F(MainFormTest, AFullSiteListShowsEveryNumberWhole) {
  for (const int kept_width : {0, 40}) {
    SCOPED_TRACE(kept_width);
    std::vector<std::vector<std::string>> sites;
    for (int i = 0; i < kMaxObjects; ++i)
      sites.push_back({"NAME=Дом " + std::to_string(i + 1), "CONNECTION=" + std::to_string(i % 2 ? 3 : 0),
                       i % 2 ? "UDP=192.168.100.200,5000" : "RS232=" + std::to_string(i + 1)});
    WriteSites({}, sites);
    if (kept_width > 0)
      WriteFileBytes(prog_.File("params.ini"),
                     IniBytes({"[MainForm]", "ListView_col1=" + std::to_string(kept_width)}));
    MakeForm();
    ASSERT_EQ(form_->ListView->topLevelItemCount(), kMaxObjects);
    // The last rows in view, where the widest numbers are.
    form_->ListView->scrollToBottom();
    testsupport::Screenshot(*form_, "shell_main_form_full_list" + std::to_string(kept_width));
    form_.reset();
    SiteCount = 0;
  }
}

TEST_F(MainFormTest, ProgramModeTwoListsOnlyItsKinds) {
  WriteSites({"ProgramMode=2"}, {{"NAME=Классика", "CONNECTION=0", "RS232=1"},
                                 {"NAME=ФНВ-Т", "CONNECTION=4", "RS232=2"}});
  MakeForm();
  ASSERT_EQ(form_->ListView->topLevelItemCount(), 1);
  EXPECT_EQ(form_->ListView->topLevelItem(0)->data(0, Qt::UserRole).toInt(), 1);
  EXPECT_NE(form_->windowTitle().indexOf("ФНВ-[Т/М/МЕ/ПК]"), -1);
}

// ---- Connect and disconnect with the controller simulator on a pty ----

class ConnectTest : public MainFormTest {
 protected:
  void SetUpSites(int kind) {
    WriteSites({}, {{"NAME=Дом на линии", "CONNECTION=" + std::to_string(kind), "RS232=57"}});
    // The site's COM57 is the simulator's pseudo-terminal.
    const std::string ini = cp::Cp1251ToUtf8(ReadFileBytes(prog_.File("ormix.ini")));
    WriteFileBytes(prog_.File("ormix.ini"),
                   cp::Utf8ToCp1251(ini + "[PORTS]\r\nCOM57=" + pty_.SlavePath() + "\r\n"));
    MakeForm();
    form_->SelectSite(0);
  }
  sim::ControllerOnPty on_pty_{250};
  sim::ControllerSim& sim_ = on_pty_.sim;
  sim::SimPty& pty_ = on_pty_.pty;
};

TEST_F(ConnectTest, ConnectShowsTheVersionAndDisconnectClearsIt) {
  ASSERT_TRUE(pty_.ok());
  SetUpSites(0);
  form_->aConnectExecute();
  ASSERT_NE(CurrentConnection, nullptr) << form_->StatusText().toStdString();
  EXPECT_EQ(ConnectedSiteIndex, 0);
  EXPECT_EQ(form_->StatusText(), "ОК");
  const std::string version = CurrentConnection->GetVersionString(200);
  EXPECT_FALSE(version.empty());
  EXPECT_NE(version.find("версия"), std::string::npos);
  EXPECT_EQ(form_->VersionText().toStdString(), version);
  EXPECT_FALSE(form_->ListView->isEnabled());
  EXPECT_FALSE(form_->ObjectsGroupBox->isEnabled());
  EXPECT_FALSE(CurrentConnection->busy());

  form_->aDisconnectExecute();
  EXPECT_EQ(CurrentConnection, nullptr);
  EXPECT_EQ(ConnectedSiteIndex, -1);
  EXPECT_EQ(form_->StatusText(), "ОК");
  EXPECT_TRUE(form_->VersionText().isEmpty());
  EXPECT_TRUE(form_->ListView->isEnabled());
  EXPECT_TRUE(form_->ObjectsGroupBox->isEnabled());
}

TEST_F(ConnectTest, SilentControllerLeavesNoConnection) {
  ASSERT_TRUE(pty_.ok());
  sim_.SetFault(sim::Fault::kNoReply);
  SetUpSites(0);
  const std::string no_answer = ErrorText(zvderr::kNoAnswer);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect(no_answer, IDOK);
  form_->aConnectExecute();
  EXPECT_EQ(CurrentConnection, nullptr);
  EXPECT_EQ(ConnectedSiteIndex, -1);
  // The status and the box name the port the controller is silent on.
  const std::string said = form_->StatusText().toStdString();
  EXPECT_EQ(said.rfind(no_answer + " (COM", 0), 0u) << said;
  EXPECT_NE(said.find(": /dev/"), std::string::npos) << said;
  ASSERT_FALSE(dialogs.Shown().empty());
  EXPECT_EQ(dialogs.Shown()[0].text, said);
  EXPECT_TRUE(form_->ListView->isEnabled());
  EXPECT_NE(LogText().find("ERROR\tОшибка подключения к объекту \"Дом на линии\": " + said), std::string::npos);
}

TEST_F(ConnectTest, TelephoneKindHasNoConnection) {
  SetUpSites(2);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Указанный тип подключения недоступен", IDOK);
  form_->aConnectExecute();
  EXPECT_EQ(CurrentConnection, nullptr);
  EXPECT_EQ(ConnectedSiteIndex, -1);
  EXPECT_EQ(form_->StatusText(), "Указанный тип подключения недоступен");
  EXPECT_NE(LogText().find("ERROR\t"), std::string::npos);
}

// A site whose "object.par" holds a damaged number is listed and marked
// when the program starts; a connect to it is refused with a box naming the
// file and its line (its settings are the defaults, not the site's).
TEST_F(ConnectTest, DamagedSiteIsRefusedWithABoxNamingItsFile) {
  ASSERT_TRUE(pty_.ok());
  WriteSites({}, {{"NAME=Дом на линии", "CONNECTION=0", "RS232=57"}});
  const std::string ini = cp::Cp1251ToUtf8(ReadFileBytes(prog_.File("ormix.ini")));
  WriteFileBytes(prog_.File("ormix.ini"), cp::Utf8ToCp1251(ini + "[PORTS]\r\nCOM57=" + pty_.SlavePath() + "\r\n"));
  WriteFileBytes(prog_.File("site1/object.par"),
                 "[SETUP]\r\nNAME=Dom\r\nDN=7x\r\n[CONNECTION]\r\nCONNECTION=0\r\nRS232=57\r\n");
  const std::string refusal = "object.par не загружен: неверное значение в строке 3: DN=7x";
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect(refusal, IDOK);  // when the list is read
  MakeForm();
  form_->SelectSite(0);
  ASSERT_FALSE(SiteRecords[0].LoadRefusal.empty());
  dialogs.Expect(refusal, IDOK);
  form_->aConnectExecute();
  EXPECT_EQ(CurrentConnection, nullptr);
  EXPECT_EQ(ConnectedSiteIndex, -1);
  EXPECT_NE(form_->StatusText().toStdString().find(refusal), std::string::npos) << form_->StatusText().toStdString();
  EXPECT_TRUE(form_->ListView->isEnabled());
}

TEST_F(ConnectTest, BusyConnectionRefusesDisconnectAndClose) {
  ASSERT_TRUE(pty_.ok());
  SetUpSites(0);
  form_->aConnectExecute();
  ASSERT_NE(CurrentConnection, nullptr);
  TZVDConnection* connection = CurrentConnection;
  ASSERT_TRUE(connection->BeginUse());
  ASSERT_TRUE(connection->busy());

  form_->aDisconnectExecute();
  EXPECT_EQ(CurrentConnection, connection);
  EXPECT_EQ(ConnectedSiteIndex, 0);
  EXPECT_FALSE(form_->VersionText().isEmpty());
  EXPECT_FALSE(form_->close());
  EXPECT_TRUE(form_->isVisible());
  EXPECT_EQ(CurrentConnection, connection);

  connection->EndUse();
  form_->aDisconnectExecute();
  EXPECT_EQ(CurrentConnection, nullptr);
  EXPECT_EQ(ConnectedSiteIndex, -1);
  EXPECT_TRUE(form_->ListView->isEnabled());
  EXPECT_TRUE(form_->close());
}

// An instrument behind a line adapter of the site takes the program's
// connection for its window and gives it back through the main window's
// own disconnect: refused while a window still uses the connection, and the
// main window then shows itself disconnected.
TEST_F(ConnectTest, InstrumentConnectionIsGivenBackThroughTheMainWindowsDisconnect) {
  ASSERT_TRUE(pty_.ok());
  SetUpSites(0);
  form_->aConnectExecute();
  ASSERT_NE(CurrentConnection, nullptr) << form_->StatusText().toStdString();
  ASSERT_FALSE(form_->ListView->isEnabled());

  std::unique_ptr<rs_device> instrument(CreateDevice(1));
  // Baud 64: the adapter keeps its line settings, nothing is sent to it.
  instrument->set_conn("drbf,Дом на линии,5,64:0:0");
  std::string text;
  int32_t line = -1;
  ASSERT_TRUE(instrument->connect_main(&text, &line)) << text;
  EXPECT_EQ(line, 5);
  TZVDConnection* taken = CurrentConnection;
  ASSERT_NE(taken, nullptr);

  ASSERT_TRUE(taken->BeginUse());
  instrument->disconnect_main();
  EXPECT_EQ(CurrentConnection, taken);

  taken->EndUse();
  instrument->disconnect_main();
  EXPECT_EQ(CurrentConnection, nullptr);
  EXPECT_EQ(ConnectedSiteIndex, -1);
  EXPECT_TRUE(form_->VersionText().isEmpty());
  EXPECT_TRUE(form_->ListView->isEnabled());
  EXPECT_TRUE(form_->ObjectsGroupBox->isEnabled());
}

}  // namespace
