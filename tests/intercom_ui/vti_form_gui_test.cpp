// The "ВТИ" window against the simulated controller on a pseudo-terminal:
// the caption, header and unit grid after the start (screenshot), the event
// list and the grid growth from change reports, the settings of "FormVti",
// the dispatch lines of calling units, and the entry the family registers.

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QComboBox>
#include <QSlider>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QWidget>
#include <QTableWidget>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devkit/ui/family_kit.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "intercom/ui/register_intercom.h"
#include "intercom/ui/vti_form.h"
#include "intercom/ui/vti_server_commands.h"
#include "intercom/ui/unit_tabs.h"
#include "intercom/ui/unit_setup_frame.h"
#include "link/raw_serial_connection.h"
#include "services/current_connection.h"
#include "sim/vti_sim.h"
#include "support/data_folder.h"
#include "support/event_pump.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/stub_program.h"
#include "support/stored_timeout_cases.h"
#include "support/temp_dir.h"
#include "support/layout_check.h"
#include "support/window_test.h"
#include "vti_window_fixture.h"

namespace {

constexpr int kVtiWindowCom = 48;

std::string VtiCell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

class VtiWindowTest : public testsupport::VtiWindowFixture<kVtiWindowCom> {
 protected:
  std::unique_ptr<TFormVti> Open() { return ShowVti(); }
  bool WaitRows(TFormVti& form, int rows) {
    return testsupport::PumpEventsUntil(
        [&] { return form.StringGrid1->rowCount() == rows && !VtiCell(form.StringGrid1, rows - 1, 1).empty(); });
  }
};

TEST_F(VtiWindowTest, StartShowsTheControllerAndItsUnits) {
  auto form = Open();
  EXPECT_EQ(form->ExchangeTimeout, 1000u) << "no FormVti section";
  EXPECT_EQ(form->ExchangeAttempts, 5);
  EXPECT_FALSE(form->PanelMsg->isVisibleTo(form.get()));
  EXPECT_FALSE(form->mLogMenu->menuAction()->isVisible()) << "not a service copy";
  ASSERT_TRUE(WaitRows(*form, 2));
  EXPECT_EQ(form->windowTitle().toStdString(), "ВТИ   [COM" + std::to_string(kVtiWindowCom) + "]");
  EXPECT_EQ(form->LabelSN->text().toStdString(), "S/N: 21-3-7");
  EXPECT_EQ(form->LabelPO->text().toStdString(), "ПО: 5.29");
  EXPECT_EQ(form->LabelHW->text().toStdString(), "HW: E1");
  EXPECT_EQ(form->LabelMaster->text().toStdString(), "Режим: Master");
  EXPECT_EQ(form->LabelCnt->text().toStdString(), "Устр: 2");
  EXPECT_EQ(form->LabelAudioMixer->text().toStdString(), "Аудио: Микрофон");
  EXPECT_EQ(form->LabelUM->text().toStdString(), "УМ: Включен");
  EXPECT_EQ(VtiCell(form->StringGrid1, 0, 1), "ВТИ");
  EXPECT_EQ(VtiCell(form->StringGrid1, 0, 2), "21-3-7");
  EXPECT_EQ(VtiCell(form->StringGrid1, 0, 3), "Режим MASTER ОПОВЕЩЕНИЕ");
  EXPECT_EQ(VtiCell(form->StringGrid1, 1, 1), "ЛЗИ");
  EXPECT_EQ(VtiCell(form->StringGrid1, 1, 2), "5-100");
  EXPECT_EQ(VtiCell(form->StringGrid1, 1, 3), "ОК");
  EXPECT_EQ(form->StringGrid1->item(0, 1)->background().color(), QColor(255, 255, 0)) << "row 0 announcing";
  {
    const testsupport::ScopedViewCutsFail every_column_in_view;  // mended: a cut by the view fails
    EXPECT_FALSE(testsupport::Screenshot(*form, "intercom_vti_window").empty());
  }

  // A change report for address 70 and an unknown event.
  {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    sim::VtiChange change;
    change.row = 70;
    change.state[0] = 0x20;
    change.event = 15;
    change.value = 7;
    vti_.changes.push_back(change);
  }
  ASSERT_TRUE(WaitRows(*form, 71));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form->ListBoxLog->count() == 1; }));
  EXPECT_EQ(form->ListBoxLog->item(0)->text().toStdString(), "Неизвестный код 15 (7)");
  EXPECT_EQ(form->Units.UnitStatus[0][0], 0xA5);
  for (int row = 2; row < intercom::kVtiStoredUnits; ++row) EXPECT_EQ(form->Units.UnitStatus[row][0], 0) << row;
  form->close();
  EXPECT_EQ(ParamsIni->ReadInteger("FormVti", "TimeOut", 0), 1000);
}

TEST_F(VtiWindowTest, SettingsDefaultsAndCallsToTheDispatchServer) {
  ParamsIni->WriteInteger("FormVti", "TimeOut", 400);
  ParamsIni->WriteInteger("FormVti", "Attempts", 3);
  ParamsIni->WriteBool("FormVti", "Msg", true);
  ParamsIni->WriteBool("FormVti", "Log", true);
  ParamsIni->WriteBool("FormVti", "PanelSound", true);
  auto form = Open();
  ASSERT_NE(form->Server->mPanelSound, nullptr);
  EXPECT_TRUE(form->Server->PanelSound->isVisibleTo(form.get()));
  EXPECT_EQ(form->ExchangeTimeout, 400u);
  EXPECT_EQ(form->ExchangeAttempts, 3);
  EXPECT_TRUE(form->PanelMsg->isVisibleTo(form.get()));
  EXPECT_FALSE(form->mLog->isChecked()) << "the log stays off without the service-copy marker";
  ASSERT_TRUE(WaitRows(*form, 2));

  testsupport::ScriptedDialogs dialogs;
  // A typed value outside the range is refused with it and the value stays.
  dialogs.Expect("Введите значение 100...5000", 1, "20");
  dialogs.Expect("Значение «20» не принято: введите число от 100 до 5000", IDOK);
  form->mTimeOutClick();
  EXPECT_EQ(form->ExchangeTimeout, 400u);
  dialogs.Expect("Введите значение 1...50", 1, "0");
  dialogs.Expect("Значение «0» не принято: введите число от 1 до 50", IDOK);
  form->mAttemptsClick();
  EXPECT_EQ(form->ExchangeAttempts, 3);
  form->mDefaultClick();
  EXPECT_EQ(form->ExchangeTimeout, 300u);
  EXPECT_EQ(form->Worker->timeout_ms.load(), 300u);
  EXPECT_FALSE(form->PanelMsg->isVisibleTo(form.get()));
  EXPECT_FALSE(form->Server->mPanelSound->isChecked());
  EXPECT_FALSE(form->Server->PanelSound->isVisibleTo(form.get()));

  std::vector<std::string> lines;
  form->CdpLink = [&](const std::string& line) { lines.push_back(line); };
  const uint8_t calling[4] = {0x21, 0, 0, 0};
  const uint8_t quiet[4] = {0x20, 0, 0, 0};
  form->ShowPanelRow(3, calling, 0);
  form->ShowPanelRow(4, calling, 0);
  form->ShowPanelRow(5, quiet, 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"553 CAL 3", "554 END 3"}));
  EXPECT_EQ(form->StringGrid1->rowCount(), 6);
  form->close();
  EXPECT_EQ(ParamsIni->ReadInteger("FormVti", "TimeOut", 0), 300);
  EXPECT_EQ(ParamsIni->ReadInteger("FormVti", "Attempts", 0), 5) << "the defaults put 5 back";
}

// The debug tab is hidden until "Вкладка \"Отладка\"" shows it; the item
// first stops both automatic reads, and its state is kept for the next
// opening. The poll and read fields open with their own defaults.
TEST_F(VtiWindowTest, DebugTabFollowsItsViewItem) {
  auto form = Open();
  EXPECT_EQ(form->windowFlags() & Qt::WindowType_Mask, Qt::Window) << "a taskbar button of its own";
  VtiDebugTab& tab = *form->Debug;
  const auto shown = [&] { return form->PageControl1->isTabVisible(form->PageControl1->indexOf(tab.TabSheetDebug)); };
  EXPECT_FALSE(shown());
  EXPECT_FALSE(form->mDebugPage->isChecked());
  EXPECT_EQ(tab.EditAdrPoll->text().toStdString(), "0");
  EXPECT_EQ(tab.EditCmd->text().toStdString(), "255");
  EXPECT_EQ(tab.TrackBar1->value(), 1000);
  EXPECT_EQ(tab.TrackBar2->value(), 1000);
  tab.CheckBoxAuto->setChecked(true);
  tab.CheckBoxAutoDbg->setChecked(true);
  form->mDebugPage->trigger();
  EXPECT_TRUE(shown());
  EXPECT_FALSE(tab.CheckBoxAuto->isChecked());
  EXPECT_FALSE(tab.CheckBoxAutoDbg->isChecked());
  form->close();
  form.reset();
  EXPECT_TRUE(ParamsIni->ReadBool("FormVti", "DebugPage", false));
  form = Open();
  EXPECT_TRUE(form->PageControl1->isTabVisible(form->PageControl1->indexOf(form->Debug->TabSheetDebug)));
  form->mDebugPage->trigger();
  EXPECT_FALSE(form->PageControl1->isTabVisible(form->PageControl1->indexOf(form->Debug->TabSheetDebug)));
}

// The information read decides what the window offers: the test-control
// tab from minor number 14, its test buttons in master mode, the
// configuration "От сервера" from minor 26 and the microphone volume on
// hardware E1 from minor 18.
TEST_F(VtiWindowTest, InformationDecidesWhatTheFirmwareOffers) {
  struct Case {
    uint8_t minor, hardware, mode;
    bool test_tab, test_buttons, from_server, microphone;
  };
  const Case cases[] = {
      {29, 0xE1, 0x5A, true, true, true, true},
      {25, 0xE1, 0xFF, true, false, false, true},
      {17, 0xE1, 0x5A, true, true, false, false},
      {29, 0xE0, 0x5A, true, true, true, false},
      {13, 0xE1, 0x5A, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "minor " << int(c.minor) << " hardware " << int(c.hardware) << " mode "
                                    << int(c.mode));
    {
      std::lock_guard<std::mutex> lock(vti_.mutex);
      vti_.info[12] = c.minor;
      vti_.info[11] = c.hardware;
      vti_.info[2] = c.mode;
    }
    auto form = Open();
    ASSERT_TRUE(WaitRows(*form, 2));
    QTabWidget& tabs = *form->PageControl1;
    EXPECT_EQ(tabs.isTabVisible(tabs.indexOf(form->TestControl->TabSheetTK)), c.test_tab);
    EXPECT_EQ(form->TestControl->PanelTkButtons->isEnabled(), c.test_buttons);
    TFrameVtiSetup& frame = *form->Settings->FrameVtiSetup;
    ASSERT_EQ(frame.ComboBoxRegim->count(), 6);
    const auto* model = qobject_cast<const QStandardItemModel*>(frame.ComboBoxRegim->model());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->item(5)->isEnabled(), c.from_server);
    EXPECT_EQ(!frame.TrackBarAD8400->isHidden(), c.microphone);
    form->close();
  }
}

// Coming back to the tab "Список ПУ" reads the controller's information
// and the train again.
TEST_F(VtiWindowTest, ReturningToTheUnitListReadsTheTrainAgain) {
  auto form = Open();
  ASSERT_TRUE(WaitRows(*form, 2));
  ASSERT_TRUE(WaitWorkerIdle(*form));
  const auto information_reads = [&] {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    size_t n = 0;
    for (const auto& r : vti_.heard) n += r[0] == 0xE0 ? 1 : 0;
    return n;
  };
  const size_t before = information_reads();
  form->PageControl1->setCurrentWidget(form->Settings->TabSheetSetup);
  form->PageControl1->setCurrentWidget(form->TabSheetLzi);
  EXPECT_EQ(form->LabelSN->text().toStdString(), "S/N: ");
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return information_reads() > before; }));
  EXPECT_TRUE(WaitRows(*form, 2));
}

TEST_F(VtiWindowTest, RowZeroLeavingTheSearchRefreshesTheList) {
  {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    vti_.rows[0][0] = 0xA4;
  }
  auto form = Open();
  ASSERT_TRUE(WaitRows(*form, 2));
  const size_t reads = [&] {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    size_t n = 0;
    for (const auto& r : vti_.heard) n += r[0] == 0xE0;
    return n;
  }();
  {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    sim::VtiChange change;
    change.row = 0;
    change.state[0] = 0xA5;
    vti_.changes.push_back(change);
  }
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] {
        std::lock_guard<std::mutex> lock(vti_.mutex);
        size_t n = 0;
        for (const auto& r : vti_.heard) n += r[0] == 0xE0;
        return n > reads;
      }));
  ASSERT_TRUE(WaitRows(*form, 2)) << "the list is read again";
  form->close();
}

TEST_F(VtiWindowTest, FamilyRegistersTheDirectTool) {
  devkit::RegisterFamily("intercom", &intercom_ui::RegisterIntercom);
  bool found = false;
  for (const devkit::MenuEntry& entry : devkit::MenuEntries()) {
    if (entry.name != "aVTI") continue;
    found = true;
    ASSERT_TRUE(entry.direct_tool);
    EXPECT_EQ(entry.caption.toStdString(), "ВТИ ...");
    EXPECT_EQ(entry.direct_tool->status, "Работа c модулем ВТИ...");
    std::unique_ptr<QDialog> window = entry.direct_tool->make_window(nullptr, "", kVtiWindowCom);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(FormVti, window.get());
    window->close();
    window.reset();
    EXPECT_EQ(FormVti, nullptr);
  }
  EXPECT_TRUE(found);
}

// The stored answer time-out comes back within what the window's own box
// lets through (100 to 5000 ms), in the window and in its worker; a value
// that is no number is the default.
TEST_F(VtiWindowTest, AStoredTimeOutOpensWithinItsRange) {
  for (const auto& c : testsupport::StoredTimeoutCases(1000, 100, 5000, 400)) {
    testsupport::StoreTimeout(*ParamsIni, "FormVti", "TimeOut", c);
    auto form = Open();
    EXPECT_EQ(form->ExchangeTimeout, static_cast<uint32_t>(c.expected)) << testsupport::Describe(c);
    ASSERT_TRUE(form->Worker);
    EXPECT_EQ(form->Worker->timeout_ms, static_cast<uint32_t>(c.expected)) << testsupport::Describe(c);
  }
}

// The stored attempt count comes back within what the window's own box
// lets through (1 to 50), in the window and in its worker (999999999 was
// once kept: a talk unit that never gives up).
TEST_F(VtiWindowTest, StoredAttemptsOpenWithinTheirRange) {
  auto cases = testsupport::StoredTimeoutCases(5, 1, 50, 7);
  cases.push_back({true, "999999999", 50});
  for (const auto& c : cases) {
    testsupport::StoreTimeout(*ParamsIni, "FormVti", "Attempts", c);
    auto form = Open();
    EXPECT_EQ(form->ExchangeAttempts, c.expected) << testsupport::Describe(c);
    ASSERT_TRUE(form->Worker);
    EXPECT_EQ(static_cast<int>(form->Worker->retries), c.expected) << testsupport::Describe(c);
  }
}

// The worker makes its files in "Audio/" of the program's shared data
// folder, made at the start; when that folder cannot be had (its place is
// taken by a file) the program folder holds "Audio/" instead.
TEST_F(VtiWindowTest, WorkerFilesGoToTheAudioFolder) {
  testsupport::WriteFileBytes(dir_.File("taken"), "x");
  struct Case {
    std::string data_home;
    std::string expected;
  };
  const Case cases[] = {
      {dir_.File("common"), dir_.File("common/ormix/Audio/")},
      {dir_.File("taken/share"), ProgramFolder + "Audio/"},
  };
  for (const Case& c : cases) {
    testsupport::ScopedEnv data_home("XDG_DATA_HOME", c.data_home);
    auto form = Open();
    EXPECT_EQ(form->AudioFolder, c.expected) << c.data_home;
    EXPECT_TRUE(std::filesystem::is_directory(c.expected)) << c.data_home;
    ASSERT_TRUE(form->Worker);
    EXPECT_EQ(form->Worker->work_dir, c.expected) << c.data_home;
  }
}

}  // namespace
