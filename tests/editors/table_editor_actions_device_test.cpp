// The equipment-table editor's device actions against the controller
// simulator and its line on a pseudo-terminal: the test of a row through the
// table-row registry with the device's polling off around its window, the
// refusals, the address change, and a subordinate controller made a site.

#include <QAction>
#include <QPointer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devkit/ui/family_kit.h"
#include "editor_site.h"
#include "editors/ui/table_editor_form.h"
#include "link/controller_connection.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "services/current_connection.h"
#include "services/main_window_services.h"
#include "siteio/site_connection.h"
#include "sim/controller_pty.h"
#include "sim/controller_sim.h"
#include "sim/line_bus_sim.h"
#include "site/equipment_table_file.h"
#include "site/site_list.h"
#include "support/progress_recorder.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"

namespace {

constexpr int kRowActionsCom = 62;
// A type whose test window no family has: the test's own window stands in.
constexpr uint8_t kRowActionsType = 3;

// The rows' window of the test: what the controller had been told when it
// opened, and the row it was given.
struct RowActionsWindowLog {
  std::vector<std::pair<uint8_t, uint8_t>> commands_at_open;
  devkit::TableRowDevice device;
  int opened = 0;
};
RowActionsWindowLog* g_row_actions_log = nullptr;
sim::ControllerOnPty* g_row_actions_controller = nullptr;

void RegisterRowActionsFamily() {
  devkit::AddTableRowWindow(kRowActionsType, devkit::TableRowAction::kTest,
                            [](QWidget*, const devkit::TableRowDevice& device) {
                              ++g_row_actions_log->opened;
                              g_row_actions_log->device = device;
                              g_row_actions_log->commands_at_open = g_row_actions_controller->sim.WithState(
                                  [](sim::ControllerState& s) { return s.device_commands; });
                              return 1;
                            });
}

// The main window's side of a new site: appended to the list with its log
// folder.
struct RowActionsServices : services::MainWindowServices {
  bool AddSite(const SObjectRecord& record) override {
    if (!EnsureObjectLogFolder(record)) return false;
    SiteRecords[SiteCount++] = record;
    return true;
  }
};

class TableEditorActions : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    ASSERT_TRUE(controller_.pty.ok());
    g_row_actions_log = &log_;
    g_row_actions_controller = &controller_;
    devkit::RegisterFamily("table-row-actions-test", &RegisterRowActionsFamily);
    line_.AttachTo(controller_.sim);
    controller_.MapAsCom(kRowActionsCom);
    SiteRecords[0].ConnectionKind = 0;
    SiteRecords[0].SerialText = std::to_string(kRowActionsCom);
    const SConnectResult connected = siteio::ConnectToSite(0);
    ASSERT_TRUE(connected.ok) << connected.status;
    form_ = new TCfgEditForm(nullptr, true, 0, 0);
    form_->setAttribute(Qt::WA_DeleteOnClose, false);
    form_->show();
    previous_services_ = services::InstallMainWindowServices(&services_);
  }
  void TearDown() override {
    services::InstallMainWindowServices(previous_services_);
    delete form_.data();
    siteio::DeleteCurrentConnection();
    devkit::ForgetFamily("table-row-actions-test");
    g_row_actions_log = nullptr;
    g_row_actions_controller = nullptr;
  }
  void SetRow(uint8_t number, uint8_t addr, uint8_t type, uint8_t state, uint8_t left) {
    SZvdRow row = form_->data().Table.at(number);
    row.ADDR = addr;
    row.TYPE = type;
    row.STATE = state;
    row.LEFT = left;
    form_->data().Table.UpdateRow(number, row);
  }
  std::vector<std::pair<uint8_t, uint8_t>> Commands() {
    return controller_.sim.WithState([](sim::ControllerState& s) { return s.device_commands; });
  }
  std::string OperatorLog() const {
    return cp::Cp1251ToUtf8(testsupport::ReadFileBytes(site_.data().File("operator.log")));
  }

  testsupport::EditorSite site_;
  sim::ControllerOnPty controller_{400};
  sim::LineBusSim line_;
  testsupport::ProgressRecorder recorder_;
  RowActionsWindowLog log_;
  RowActionsServices services_;
  services::MainWindowServices* previous_services_ = nullptr;
  QPointer<TCfgEditForm> form_;
};

TEST_F(TableEditorActions, TheTestOpensTheRowsWindowWithItsPollingOffAroundIt) {
  // Row 10 is a subordinate controller with rows 11..15 behind it.
  SetRow(10, 11, 8, 0x10, 5);
  SetRow(12, 13, kRowActionsType, 0x10, 0);
  SetRow(16, 17, kRowActionsType, 0x10, 0);
  SetRow(17, 18, kRowActionsType, 0x30, 0);  // polling off already
  SetRow(18, 19, 1, 0x10, 0);
  // The controller holds the devices the editor shows at rows 16 and 17.
  controller_.sim.WithState([](sim::ControllerState& s) {
    s.rows[16] = sim::Row{16, 17, kRowActionsType, 0x10, 0, 0, 0, 0};
    s.rows[17] = sim::Row{17, 18, kRowActionsType, 0x30, 0, 0, 0, 0};
    return 0;
  });
  form_->data().Legends.Delete(16, 0);
  form_->data().Legends.Add(16, 0, "Щит 3");
  form_->data().Legends.Add(16, 2, "Лестница");
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Тестирование устройства в подчиненном ФНВ не реализовано !", IDOK);
  form_->FocusRow(12);
  form_->aTest->trigger();
  dialogs.Expect("Тестирование данного устройства не реализовано (тип №1) !", IDOK);
  form_->FocusRow(18);
  form_->aTest->trigger();
  EXPECT_EQ(log_.opened, 0);
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(dialogs.Shown().size(), 2u);

  form_->FocusRow(16);
  form_->aTest->trigger();
  ASSERT_EQ(log_.opened, 1);
  const std::vector<std::pair<uint8_t, uint8_t>> off = {{16, 48}};
  EXPECT_EQ(log_.commands_at_open, off);
  const std::vector<std::pair<uint8_t, uint8_t>> bracket = {{16, 48}, {16, 32}};
  EXPECT_EQ(Commands(), bracket);
  EXPECT_EQ(log_.device.address, 17);
  EXPECT_EQ(log_.device.row_number, 16);
  EXPECT_EQ(log_.device.site_index, 0);
  EXPECT_EQ(log_.device.legends[0], "Щит 3");
  EXPECT_EQ(log_.device.legends[2], "Лестница");
  EXPECT_TRUE(log_.device.legends[1].empty());
  EXPECT_EQ(form_->data().Table.at(16).STATE, 0x10);  // the table's state stays
  EXPECT_NE(OperatorLog().find("Тестирование устройства №16 из таблицы оборудования ФНВ: Дом"), std::string::npos);
  EXPECT_FALSE(form_->Busy());

  // A device whose polling is off already in the controller gets neither
  // command: row 17 as the table has it, row 16 as another operator left it
  // since the table was read (switching it on after the window would undo
  // that).
  controller_.sim.WithState([](sim::ControllerState& s) {
    s.rows[16] = sim::Row{16, 17, kRowActionsType, 0x30, 0, 0, 0, 0};
    s.rows[17] = sim::Row{17, 18, kRowActionsType, 0x30, 0, 0, 0, 0};
    return 0;
  });
  form_->FocusRow(17);
  form_->aTest->trigger();
  EXPECT_EQ(log_.opened, 2);
  EXPECT_EQ(Commands(), bracket);
  form_->FocusRow(16);
  form_->aTest->trigger();
  EXPECT_EQ(log_.opened, 3);
  EXPECT_EQ(Commands(), bracket) << "the polling another operator switched off stays off";
  EXPECT_EQ(form_->data().Table.at(16).STATE, 0x10);
  // A row the controller does not give opens nothing and switches nothing.
  controller_.sim.WithState([](sim::ControllerState& s) {
    s.rows[16][3] = 0x10;
    return 0;
  });
  const sim::CommandSpec read_row = controller_.sim.Command(52);
  controller_.sim.RemoveCommand(52);
  dialogs.Expect("попыток обмена истекло, продолжить ?", IDNO);
  form_->aTest->trigger();
  controller_.sim.SetCommand(52, read_row);
  EXPECT_EQ(log_.opened, 3);
  EXPECT_EQ(Commands(), bracket);
  // A failed poll-off opens nothing.
  controller_.sim.SetFault(sim::Fault::kNoReply);
  form_->aTest->trigger();
  controller_.sim.SetFault(sim::Fault::kNone);
  EXPECT_EQ(log_.opened, 3);
  EXPECT_FALSE(form_->Busy());
}

TEST_F(TableEditorActions, AnAddressChangeMovesTheDeviceAndEveryRowOfItsAddress) {
  SetRow(3, 4, 4, 0x10, 0);
  SetRow(5, 4, 4, 0x10, 0);
  sim::LineDevice device;
  device.id = 20;
  device.takes_address = true;
  line_.SetDevice(4, device);
  sim::LineDevice other;
  other.id = 21;
  line_.SetDevice(30, other);
  testsupport::ScriptedDialogs dialogs;
  // The proposal is the lowest address no row uses (row 5 gave up 6); the
  // taken one is refused.
  form_->FocusRow(3);
  dialogs.Expect("", IDOK, "30");
  dialogs.Expect("Выбранный адрес 30 занят !", IDOK);
  form_->aChangeAddr->trigger();
  ASSERT_GE(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].caption, "Установить новый адрес");
  EXPECT_EQ(dialogs.Shown()[0].value, "6");
  EXPECT_EQ(form_->data().Table.at(3).ADDR, 4);
  // A number outside the line's addresses is refused with the range before
  // any exchange (296 used to move the device to its low byte, 40).
  for (const char* typed : {"296", "0"}) {
    dialogs.Expect("", IDOK, typed);
    dialogs.Expect(std::string("Значение «") + typed + "» не принято: введите число от 1 до 255", IDOK);
    form_->aChangeAddr->trigger();
  }
  EXPECT_EQ(line_.WithDevice(4, [](sim::LineDevice& d) { return d.pending_address; }), -1);
  EXPECT_EQ(form_->data().Table.at(3).ADDR, 4);
  dialogs.Expect("", IDOK, "40");
  dialogs.Expect("ОК", IDOK);
  form_->aChangeAddr->trigger();
  EXPECT_EQ(dialogs.Shown().size(), 8u);
  EXPECT_EQ(form_->data().Table.at(3).ADDR, 40);
  EXPECT_EQ(form_->data().Table.at(5).ADDR, 40);
  EXPECT_TRUE(form_->data().Table.IsModified());
  EXPECT_EQ(line_.WithDevice(40, [](sim::LineDevice& d) { return d.id; }), 20);
  // The focused row went to the controller.
  EXPECT_EQ(controller_.sim.WithState([](sim::ControllerState& s) { return s.rows[3][1]; }), 40);
  // A device that does not take the address: the change failed, the rows keep it.
  line_.RemoveDevice(40);
  line_.SetDevice(9, other);
  SetRow(6, 9, 4, 0x10, 0);
  form_->FocusRow(6);
  dialogs.Expect("", IDOK, "41");
  dialogs.Expect("Ошибка смены адреса !", IDOK);
  form_->aChangeAddr->trigger();
  EXPECT_EQ(form_->data().Table.at(6).ADDR, 9);
}

// After the device took its new address, its row goes to the controller
// with the new address and the live bytes the controller has for it now
// (its polling was switched off since the site's file was made); when the
// controller gives no row, nothing is written and a box says so.
TEST_F(TableEditorActions, AnAddressChangeWritesTheRowOverTheControllersLiveBytes) {
  SetRow(3, 4, 4, 0x10, 3);
  SetRow(6, 9, 4, 0x10, 3);
  const sim::Row live3 = {3, 4, 4, 0x30, 7, 0x04, 3, 0};
  const sim::Row live6 = {6, 9, 4, 0x20, 8, 0x01, 3, 0};
  controller_.sim.WithState([&](sim::ControllerState& s) {
    s.rows[3] = live3;
    s.rows[6] = live6;
    return 0;
  });
  sim::LineDevice device;
  device.id = 20;
  device.takes_address = true;
  line_.SetDevice(4, device);
  line_.SetDevice(9, device);
  testsupport::ScriptedDialogs dialogs;
  form_->FocusRow(3);
  dialogs.Expect("", IDOK, "40");
  dialogs.Expect("ОК", IDOK);
  form_->aChangeAddr->trigger();
  const sim::Row written = {3, 40, 4, 0x30, 7, 0x04, 3, 0};
  EXPECT_EQ(controller_.sim.WithState([](sim::ControllerState& s) { return s.rows[3]; }), written);
  EXPECT_EQ(form_->data().Table.at(3).STATE, 0x30);

  const sim::CommandSpec read_row = controller_.sim.Command(52);
  controller_.sim.RemoveCommand(52);
  form_->FocusRow(6);
  dialogs.Expect("", IDOK, "41");
  dialogs.Expect("попыток обмена истекло, продолжить ?", IDNO);
  dialogs.Expect("Не удалось прочитать строку №6 из ФНВ перед записью.\nНичего не записано.", IDOK);
  dialogs.Expect("ОК", IDOK);
  form_->aChangeAddr->trigger();
  controller_.sim.SetCommand(52, read_row);
  EXPECT_EQ(dialogs.Shown().size(), 6u);
  EXPECT_EQ(form_->data().Table.at(6).ADDR, 41) << "the device moved";
  EXPECT_EQ(controller_.sim.WithState([](sim::ControllerState& s) { return s.rows[6]; }), live6) << "nothing written";
  EXPECT_FALSE(form_->Busy());
}

TEST_F(TableEditorActions, ASubordinateControllerBecomesASiteOfItsOwn) {
  SetRow(4, 9, 8, 0x10, 3);
  form_->data().Legends.Add(6, 1, "Второй, канал 1");
  testsupport::ScriptedDialogs dialogs;
  form_->FocusRow(3);
  dialogs.Expect("Это не ФНВ !", IDOK);
  form_->aNewFnvObject->trigger();
  form_->FocusRow(4);
  dialogs.Expect("Вы хотите добавить ФНВ с адресом 9", IDNO);
  form_->aNewFnvObject->trigger();
  EXPECT_EQ(SiteCount, 1);
  dialogs.Expect("Вы хотите добавить ФНВ с адресом 9", IDYES);
  dialogs.Expect("ОК", IDOK);
  form_->aNewFnvObject->trigger();
  ASSERT_EQ(SiteCount, 2);
  const SObjectRecord& added = SiteRecords[1];
  EXPECT_EQ(added.Name, "Дом ФНВ");
  EXPECT_EQ(added.ConnectionKind, 6);
  EXPECT_EQ(added.LineText, std::to_string(kRowActionsCom) + ",9");
  TZVDList table(256);
  TChannelList channels(300);
  ASSERT_TRUE(ReadObjectCfg(GetObjectFilePath(1, "object.cfg"), &table, &channels));
  ASSERT_EQ(table.count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(table.at(i).number, i);
    EXPECT_EQ(table.at(i).ADDR, form_->data().Table.at(i + 5).ADDR);
  }
  TLegendList legends(300);
  ASSERT_TRUE(legends.LoadFromFile(GetObjectFilePath(1, "object.leg")));
  EXPECT_EQ(legends.GetText(1, 1), "Второй, канал 1");
  EXPECT_EQ(dialogs.Shown().size(), 4u);
}

}  // namespace
