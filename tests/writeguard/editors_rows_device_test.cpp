// The write guard's rows of the site editors (write_guard.h): the legends
// editor's "Записать" of one legend over its own bytes in the controller,
// against the controller simulator behind a UDP port. The controller writes
// its legend memory in whole blocks of 10 bytes, so the legend's blocks also
// hold bytes of its neighbours: those go back as the controller has them,
// never as the site's file has them. Likewise the equipment-table editor's
// row write: the controller takes all 8 bytes of a row, and the row's live
// bytes go back as the controller has them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "controllers/udp_connection.h"
#include "devkit/device_write.h"
#include "editors/editor_site.h"
#include "editors/legends_editing.h"
#include "editors/special_editor.h"
#include "editors/table_device_actions.h"
#include "editors/table_editor_data.h"
#include "editors/table_editor_exchanges.h"
#include "editors/links_editing.h"
#include "platform/codepage.h"
#include "sim/controller_sim.h"
#include "sim/controller_sim_tables.h"
#include "site/legend_list.h"
#include "support/ask_flag.h"
#include "support/temp_dir.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "write_guard.h"

namespace {

using writeguard::Case;

// The write action (devkit::SendWrite) a request was sent under, as
// "family_row" ("" outside every action).
std::string EditorsGuardActionNow() {
  const devkit::WriteAction* action = devkit::CurrentWriteAction();
  return action ? std::string(action->family) + "_" + action->row : std::string();
}

// The rig's connection: each device command (block 65) notes the write
// action it was sent under.
class EditorsGuardConnection final : public TUDPConnection {
 public:
  using TUDPConnection::TUDPConnection;
  bool SendDeviceCommand(uint8_t row, uint8_t code) override {
    command_actions.push_back(EditorsGuardActionNow());
    return TUDPConnection::SendDeviceCommand(row, code);
  }
  std::vector<std::string> command_actions;
};

// The controller simulator behind a UDP port and a connection to it, open
// and free for the editor's own exchanges.
struct EditorsGuardRig {
  EditorsGuardRig() {
    testsupport::EnsureApp();
    ready = server.ok() && connection.Open() && connection.Connect();
    connection.SetVersionNumber(250);
    connection.EndUse();
  }

  testsupport::AskFlag quiet{0};
  sim::ControllerSim controller{250};
  sim::SimNetServer server{controller, sim::SimNetServer::Protocol::kUdp, 0};
  EditorsGuardConnection connection{"127.0.0.1," + std::to_string(server.Port())};
  bool ready = false;
};

// Every device command sent in a row went under the row's own action.
void EditorsGuardExpectSentUnder(const EditorsGuardConnection& connection, const std::string& action) {
  for (const std::string& under : connection.command_actions)
    EXPECT_EQ(under, action) << "a device command sent outside the action's door";
}

std::vector<uint8_t> EditorsGuardImage(const TLegendList& legends) {
  std::vector<uint8_t> image(65536);
  image.resize(static_cast<size_t>(legends.SaveToBlock(image.data(), 65536, true)));
  return image;
}

// Legend 1 ("Вход 2") edited in the window to "Вход 9"; its blocks also hold
// the ends of legends 0 and 2, which another operator renamed in the
// controller (same lengths, so every legend stays where it was).
void EditorsGuardLegend(Case c) {
  EditorsGuardRig rig;
  ASSERT_TRUE(rig.ready) << rig.connection.GetLastErrorText();
  sim::ControllerSim& controller = rig.controller;
  TUDPConnection& connection = rig.connection;

  TLegendList file(300);
  ASSERT_TRUE(file.Add(1, 0, "Вход 1"));
  ASSERT_TRUE(file.Add(2, 0, "Вход 2"));
  ASSERT_TRUE(file.Add(3, 0, "Вход 3"));
  TLegendList others(300);
  ASSERT_TRUE(others.Add(1, 0, "Выход1"));
  ASSERT_TRUE(others.Add(2, 0, "Вход 2"));
  ASSERT_TRUE(others.Add(3, 0, "Выход3"));
  const std::vector<uint8_t> renamed = EditorsGuardImage(others);
  ASSERT_EQ(renamed.size(), EditorsGuardImage(file).size());
  const int position = editors::LegendBytePosition(file, 1);
  const int size = file.at(1).PackedSize(true);
  ASSERT_NE(position % 10, 0) << "legend 1 shares its first block with legend 0";
  ASSERT_NE((position + size) % 10, 0) << "and its last block with legend 2";

  sim::SetLegendImage(controller, c == Case::kNeverAnswered ? renamed : EditorsGuardImage(file));
  SLegend edited = file.at(1);
  const std::string typed = cp::Utf8ToCp1251("Вход 9");
  std::copy(typed.begin(), typed.end(), edited.text);
  ASSERT_TRUE(file.ReplaceAt(1, edited));

  testsupport::ScriptedDialogs dialogs;
  if (c == Case::kChangedThenSilent) {
    // Renamed behind the window's back; the controller then answers no read.
    sim::SetLegendImage(controller, renamed);
    controller.RemoveCommand(97);
    dialogs.Expect("", IDOK);
  } else {
    dialogs.Expect("Легенда №1 успешно записана", IDOK);
  }
  editors::WriteLegendInPlace(connection, file, 1, true, "Дом");
  const std::vector<uint8_t> after = sim::GetLegendImage(controller);
  const std::vector<uint8_t> written = EditorsGuardImage(file);
  ASSERT_GE(after.size(), renamed.size());
  for (size_t i = 0; i < renamed.size(); ++i) {
    const bool own = static_cast<int>(i) >= position && static_cast<int>(i) < position + size;
    if (own && c == Case::kNeverAnswered)
      EXPECT_EQ(after[i], written[i]) << "byte " << i << " of the legend typed";
    else if (!own)
      EXPECT_EQ(after[i], renamed[i]) << "byte " << i << " of another legend, as the controller has it";
  }
}

// "&Записать связь в ЗВД" of link 4: the controller keeps its links after
// its control program, so the link's record is the controller's program
// capacity + 3. The site's list may keep a capacity from an earlier visit
// (400 here, or 500); the controller's is 500, or became 600 with new
// firmware while the window was open, after which it answers no
// identification read.
void EditorsGuardLink(Case c) {
  EditorsGuardRig rig;
  ASSERT_TRUE(rig.ready) << rig.connection.GetLastErrorText();
  sim::ControllerSim& controller = rig.controller;
  TUDPConnection& connection = rig.connection;
  STrace link;
  link.device1 = 1;
  link.channel1 = 2;
  link.device2 = 3;
  link.channel2 = 4;
  link.length = 15;
  if (c == Case::kNeverAnswered) {
    SFnvVersion stored;
    stored.program_length = 400;
    ASSERT_EQ(editors::LinkRecordPosition(stored, 4), 403) << "where the site's list would put it";
  }
  testsupport::ScriptedDialogs dialogs;
  if (c == Case::kChangedThenSilent) {
    controller.WithState([](sim::ControllerState& s) {
      s.capacities[2] = 600;
      return 0;
    });
    controller.RemoveCommand(130);
    dialogs.Expect("Ошибка записи связи №4 !", IDOK);
  } else {
    dialogs.Expect("Связь №4 успешно записана", IDOK);
  }
  editors::WriteLinkInPlace(connection, link, 4, "Дом");
  const auto records = controller.WithState([](sim::ControllerState& s) { return s.records; });
  if (c == Case::kChangedThenSilent) {
    EXPECT_TRUE(records.empty()) << "nothing written at a place the controller may not have";
  } else {
    EXPECT_EQ(records.size(), 1u);
    EXPECT_EQ(records.count(503), 1u) << "link 4 after the controller's 500 program commands";
  }
}

// "Прошить строку конфигурации в ФНВ" of a contact hub's row whose address
// and channels the engineer edited. The editor's row holds its live bytes
// from the site's file (never answered) or from a poll, after which another
// operator switched the device's polling off and its call unit began to
// sound, and the controller gives no row any more.
void EditorsGuardTableRow(Case c) {
  EditorsGuardRig rig;
  ASSERT_TRUE(rig.ready) << rig.connection.GetLastErrorText();
  sim::ControllerSim& controller = rig.controller;
  TUDPConnection& connection = rig.connection;
  using Bytes = sim::Row;
  const Bytes kept = {1, 5, 3, 0x10, 21, 0x00, 0x1F, 0x01};
  const Bytes live = {1, 5, 3, 0x30, 23, 0x13, 0x1F, 0x01};
  const std::vector<Bytes> table = {{0, 1, 1, 0x10, 20, 0x00, 0x00, 0x00}, kept, {2, 7, 4, 0x10, 19, 0x00, 0x03, 0x00}};
  controller.WithState([&](sim::ControllerState& s) {
    s.device_count = static_cast<uint8_t>(table.size());
    for (const Bytes& row : table) s.rows[row[0]] = row;
    if (c == Case::kNeverAnswered) s.rows[1] = live;
    return 0;
  });
  editors::TableEditorData data(0, 0, true);
  for (const Bytes& bytes : table) {
    SZvdRow row;
    std::copy(bytes.begin(), bytes.end(), row.Bytes());
    ASSERT_TRUE(data.Table.SetRow(row));
  }
  testsupport::ScriptedDialogs dialogs;
  if (c == Case::kChangedThenSilent) {
    ASSERT_TRUE(editors::RunEditorExchange(connection, true, nullptr,
                                           [&] { return editors::ReadRowState(data, connection, 1); }));
    controller.WithState([&](sim::ControllerState& s) {
      s.rows[1] = live;
      return 0;
    });
    controller.RemoveCommand(52);
    dialogs.Expect("Не удалось прочитать строку №1 из ФНВ перед записью.\nНичего не записано.", IDOK);
  }
  SZvdRow edited = data.Table.at(1);
  edited.ADDR = 6;
  edited.LEFT = 0x0F;
  ASSERT_TRUE(data.Table.UpdateRow(1, edited));

  const bool written = editors::WriteRowFramed(data, connection, 1, nullptr);
  const Bytes after = controller.WithState([](sim::ControllerState& s) { return s.rows[1]; });
  if (c == Case::kChangedThenSilent) {
    EXPECT_FALSE(written);
    EXPECT_EQ(after, live) << "nothing written";
  } else {
    EXPECT_TRUE(written);
    // Address and channels as edited; polling off, temperature and inputs
    // as the controller has them, the call unit silenced.
    const Bytes expected = {1, 6, 3, 0x30, 23, 0x03, 0x0F, 0x01};
    EXPECT_EQ(after, expected);
  }
}

// The site's "object.cfg" with one number of row 1 damaged: the
// configuration editor refuses the file naming it and the line, and neither
// "Прошить строку конфигурации в ФНВ" nor a row command nor "О&К" puts
// anything of it into the controller or over the file.
TEST(WriteGuardLoaders, DamagedObjectCfgWritesNothingIntoTheController) {
  EditorsGuardRig rig;
  ASSERT_TRUE(rig.ready) << rig.connection.GetLastErrorText();
  testsupport::EditorSite site;
  const std::string path = site.File("object.cfg");
  const std::string golden = testsupport::ReadFileBytes(path);
  const size_t row = golden.find("#  1,  2,  3, 48,");
  ASSERT_NE(row, std::string::npos);
  const int line = 1 + static_cast<int>(std::count(golden.begin(), golden.begin() + static_cast<long>(row), '\n'));
  using Bytes = sim::Row;
  const Bytes in_controller = {1, 9, 5, 0x10, 20, 0x00, 0x07, 0x00};
  for (const size_t field : {size_t{5}, size_t{9}}) {  // ADDR, TYPE
    for (const char* damage : {"abc", "", "7x", "-1", "300", "70000"}) {
      SCOPED_TRACE(std::string(field == 5 ? "ADDR" : "TYPE") + "=\"" + damage + "\"");
      rig.controller.WithState([&](sim::ControllerState& s) {
        s.device_count = 2;
        s.rows[0] = {0, 1, 3, 0x10, 21, 0x00, 0x0F, 0x03};
        s.rows[1] = in_controller;
        return 0;
      });
      const std::string bytes = golden.substr(0, row + field) + damage + golden.substr(row + field + 3);
      testsupport::WriteFileBytes(path, bytes);
      editors::TableEditorData data(0, 0, true);
      EXPECT_FALSE(data.Load());
      EXPECT_NE(data.cfg_refusal().find("Файл " + path + " не загружен: неверное значение в строке " +
                                        std::to_string(line) + ": "),
                std::string::npos)
          << data.cfg_refusal();
      EXPECT_NE(data.LoadErrorText().find(data.cfg_refusal()), std::string::npos);
      EXPECT_FALSE(data.editable());
      testsupport::ScriptedDialogs dialogs;
      EXPECT_FALSE(editors::WriteRowFramed(data, rig.connection, 1, nullptr));
      EXPECT_FALSE(editors::SendRowCommand(data, rig.connection, 1, 48));
      data.Table.SetModified(true);
      EXPECT_EQ(data.Save().result, editors::TableEditorData::SaveResult::kUnchanged);
      const Bytes after = rig.controller.WithState([](sim::ControllerState& s) { return s.rows[1]; });
      EXPECT_EQ(after, in_controller) << "nothing written into the controller";
      EXPECT_EQ(testsupport::ReadFileBytes(path), bytes) << "the file is kept as it is";
    }
  }
}

// The configuration editor's device commands ("Включить опрос устройства",
// "Выключить опрос устройства", guard on and off, the channel commands,
// "Выполнить команду...", the AOZ commands): block 65 with the row's number
// and the command the operator chose. The editor shows a contact hub at
// row 1 (from the site's file). The controller never answered, or it gave
// row 1 to a smoke detector at another address behind the window's back
// (then a command for the hub would reach the detector) and at last
// answered no row read: no command goes.
void EditorsGuardDeviceCommand(Case c) {
  EditorsGuardRig rig;
  ASSERT_TRUE(rig.ready) << rig.connection.GetLastErrorText();
  sim::ControllerSim& controller = rig.controller;
  TUDPConnection& connection = rig.connection;
  using Bytes = sim::Row;
  const std::vector<Bytes> table = {{0, 1, 1, 0x10, 20, 0x00, 0x00, 0x00}, {1, 5, 3, 0x10, 21, 0x00, 0x1F, 0x01}};
  const Bytes other = {1, 8, 1, 0x10, 20, 0x00, 0x00, 0x00};
  controller.WithState([&](sim::ControllerState& s) {
    s.device_count = static_cast<uint8_t>(table.size());
    for (const Bytes& row : table) s.rows[row[0]] = row;
    return 0;
  });
  editors::TableEditorData data(0, 0, true);
  for (const Bytes& bytes : table) {
    SZvdRow row;
    std::copy(bytes.begin(), bytes.end(), row.Bytes());
    ASSERT_TRUE(data.Table.SetRow(row));
  }
  auto command = [&](uint8_t code) {
    return editors::RunEditorExchange(connection, false, nullptr,
                                      [&] { return editors::SendRowCommand(data, connection, 1, code); });
  };
  auto sent = [&] { return controller.WithState([](sim::ControllerState& s) { return s.device_commands; }); };
  if (c == Case::kNeverAnswered) {
    controller.SetFault(sim::Fault::kNoReply);
    EXPECT_FALSE(command(48));
    EXPECT_TRUE(sent().empty()) << "a command to a controller never heard";
    return;
  }
  // The controller answers and holds the device the editor shows: the
  // command goes.
  EXPECT_TRUE(command(48));
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0], (std::pair<uint8_t, uint8_t>{1, 48}));
  // Row 1 now holds another device: no command for the hub reaches it.
  controller.WithState([&](sim::ControllerState& s) {
    s.rows[1] = other;
    return 0;
  });
  EXPECT_FALSE(command(32));
  EXPECT_EQ(sent().size(), 1u) << "a command for the hub sent to the device now at its row";
  // And the controller falls silent to row reads.
  controller.RemoveCommand(52);
  EXPECT_FALSE(command(144));
  EXPECT_EQ(sent().size(), 1u) << "a command sent without the row read just before";
}

// "Установить количество устройств в ФНВ": the count the operator typed
// (block 50) and nothing else. The controller never answered, or its count
// was changed behind the window's back (another operator typed 2) and it
// answers no write any more.
void EditorsGuardDeviceCount(Case c) {
  EditorsGuardRig rig;
  ASSERT_TRUE(rig.ready) << rig.connection.GetLastErrorText();
  sim::ControllerSim& controller = rig.controller;
  TUDPConnection& connection = rig.connection;
  controller.WithState([](sim::ControllerState& s) {
    s.device_count = 20;
    return 0;
  });
  auto count = [&] { return controller.WithState([](sim::ControllerState& s) { return s.device_count; }); };
  auto write = [&](uint8_t typed) {
    return editors::RunEditorExchange(connection, false, nullptr,
                                      [&] { return editors::WriteDeviceCount(connection, typed); });
  };
  if (c == Case::kNeverAnswered) {
    controller.SetFault(sim::Fault::kNoReply);
    EXPECT_FALSE(write(7));
    EXPECT_EQ(count(), 20) << "nothing written";
    return;
  }
  EXPECT_TRUE(write(7));
  EXPECT_EQ(count(), 7);
  controller.WithState([](sim::ControllerState& s) {
    s.device_count = 2;
    return 0;
  });
  controller.SetFault(sim::Fault::kNoReply);
  EXPECT_FALSE(write(9));
  EXPECT_TRUE(count() == 2 || count() == 9) << "the other operator's count or the one typed, got " << int{count()};
}


// The controller's table of the device-command rows below: a contact hub
// at row 1, as the editor's table (from the site's file) shows it too.
const std::vector<sim::Row> kEditorsGuardHubTable = {{0, 1, 1, 0x10, 20, 0x00, 0x00, 0x00},
                                                     {1, 5, 3, 0x10, 21, 0x00, 0x1F, 0x01}};
// Row 1 given to a smoke detector at another address.
const sim::Row kEditorsGuardOtherDevice = {1, 8, 1, 0x10, 20, 0x00, 0x00, 0x00};

void EditorsGuardPutTable(sim::ControllerSim& controller, const std::vector<sim::Row>& table) {
  controller.WithState([&](sim::ControllerState& s) {
    s.device_count = static_cast<uint8_t>(table.size());
    for (const sim::Row& row : table) s.rows[row[0]] = row;
    s.device_commands.clear();
    return 0;
  });
}

SZvdRow EditorsGuardRowOf(const sim::Row& bytes) {
  SZvdRow row;
  std::copy(bytes.begin(), bytes.end(), row.Bytes());
  return row;
}

// "На охрану" and "Снять" of the site editor's zone tree ("Редактор ФНВ"):
// block 65 with a member's row number (0x90 / 0xA0) or with the zone's
// number (0xB0 / 0xC0), as the operator chose them. A member's row is read
// just before: a row the controller never answered for, or gave to another
// device behind the window's back, gets no command. A zone's command is the
// operator's own choice and goes as it is. The zone is shown armed or
// disarmed only on the controller's answer.
void EditorsGuardSpecialGuard(Case c) {
  EditorsGuardRig rig;
  ASSERT_TRUE(rig.ready) << rig.connection.GetLastErrorText();
  sim::ControllerSim& controller = rig.controller;
  TUDPConnection& connection = rig.connection;
  EditorsGuardPutTable(controller, kEditorsGuardHubTable);
  editors::SpecialEditorData data(0);
  for (const sim::Row& bytes : kEditorsGuardHubTable) ASSERT_TRUE(data.Table.SetRow(EditorsGuardRowOf(bytes)));
  SOhrZone zone;
  zone.number = 4;
  ASSERT_TRUE(data.Zones.Add(zone, false));
  auto guard = [&](int row, bool arm) {
    return editors::RunEditorExchange(connection, false, nullptr,
                                      [&] { return editors::ArmOrDisarm(data, connection, 4, row, arm); });
  };
  auto sent = [&] { return controller.WithState([](sim::ControllerState& s) { return s.device_commands; }); };
  using Sent = std::vector<std::pair<uint8_t, uint8_t>>;
  if (c == Case::kNeverAnswered) {
    controller.RemoveCommand(52);
    EXPECT_FALSE(guard(1, true));
    EXPECT_TRUE(sent().empty()) << "a member armed without its row read";
    EXPECT_EQ(data.Zones.GetState(4), 0);
    controller.SetFault(sim::Fault::kNoReply);
    EXPECT_FALSE(guard(-1, true));
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(data.Zones.GetState(4), 0) << "shown armed without the controller's answer";
    EditorsGuardExpectSentUnder(rig.connection, "editors_special_guard");
    return;
  }
  // The controller holds the hub the zone shows: the member is armed.
  EXPECT_TRUE(guard(1, true));
  EXPECT_EQ(sent(), (Sent{{1, 0x90}}));
  EXPECT_EQ(data.Zones.GetState(4), 1);
  // Row 1 now holds another device: nothing for the hub reaches it.
  controller.WithState([](sim::ControllerState& s) {
    s.rows[1] = kEditorsGuardOtherDevice;
    return 0;
  });
  EXPECT_FALSE(guard(1, false));
  EXPECT_EQ(sent(), (Sent{{1, 0x90}})) << "a command for the hub sent to the device now at its row";
  EXPECT_EQ(data.Zones.GetState(4), 1);
  // The zone's own command is the one chosen.
  EXPECT_TRUE(guard(-1, false));
  EXPECT_EQ(sent(), (Sent{{1, 0x90}, {4, 0xC0}}));
  EXPECT_EQ(data.Zones.GetState(4), 0);
  // The hub is back at its row, but the controller answers no row read.
  controller.WithState([](sim::ControllerState& s) {
    s.rows[1] = kEditorsGuardHubTable[1];
    return 0;
  });
  controller.RemoveCommand(52);
  EXPECT_FALSE(guard(1, true));
  EXPECT_EQ(sent().size(), 2u) << "a command sent without the row read just before";
  EXPECT_EQ(data.Zones.GetState(4), 0);
  EXPECT_EQ(rig.connection.command_actions.size(), 2u);
  EditorsGuardExpectSentUnder(rig.connection, "editors_special_guard");
}

// The configuration editor's device windows ("Тестирование устройства...",
// "Ручной тест...", "Настройка устройства...", "Прошить устройство..."): the
// device's polling is switched off (block 65: row, 48) before the window and
// on again (row, 32) after it. The controller's row is read just before: a
// row never answered for, one another operator had switched off already,
// or one the controller gave to another device behind the window's back
// gets neither command. Polling switched off is switched on again once,
// however the work ends (also when it ends before the explicit switch back).
void EditorsGuardPollPause(Case c) {
  EditorsGuardRig rig;
  ASSERT_TRUE(rig.ready) << rig.connection.GetLastErrorText();
  sim::ControllerSim& controller = rig.controller;
  TUDPConnection& connection = rig.connection;
  EditorsGuardPutTable(controller, kEditorsGuardHubTable);
  const SZvdRow hub = EditorsGuardRowOf(kEditorsGuardHubTable[1]);
  auto sent = [&] { return controller.WithState([](sim::ControllerState& s) { return s.device_commands; }); };
  using Sent = std::vector<std::pair<uint8_t, uint8_t>>;
  if (c == Case::kNeverAnswered) {
    for (const bool silent : {false, true}) {
      SCOPED_TRACE(silent ? "silent controller" : "no row read answered");
      if (silent) controller.SetFault(sim::Fault::kNoReply);
      else controller.RemoveCommand(52);
      {
        editors::DevicePollPause pause(connection, hub);
        EXPECT_FALSE(pause.Off());
        EXPECT_FALSE(pause.switched_off());
        EXPECT_TRUE(pause.On());
      }
      EXPECT_TRUE(sent().empty()) << "the polling switched without the row read";
    }
    EXPECT_TRUE(rig.connection.command_actions.empty());
    return;
  }
  // The hub's polling is on: off before the work, on after it, also when
  // the work ends without the explicit switch back.
  for (const bool explicit_on : {true, false}) {
    SCOPED_TRACE(explicit_on ? "switched back" : "left early");
    EditorsGuardPutTable(controller, kEditorsGuardHubTable);
    {
      editors::DevicePollPause pause(connection, hub);
      EXPECT_TRUE(pause.Off());
      EXPECT_EQ(sent(), (Sent{{1, 48}}));
      if (explicit_on) {
        EXPECT_TRUE(pause.On());
        EXPECT_TRUE(pause.On());
      }
    }
    EXPECT_EQ(sent(), (Sent{{1, 48}, {1, 32}})) << "on again once";
  }
  // Another operator switched the hub's polling off: it stays off.
  EditorsGuardPutTable(controller, kEditorsGuardHubTable);
  controller.WithState([](sim::ControllerState& s) { return s.rows[1][3] |= kStateOff; });
  {
    editors::DevicePollPause pause(connection, hub);
    EXPECT_TRUE(pause.Off());
    EXPECT_FALSE(pause.switched_off());
  }
  EXPECT_TRUE(sent().empty()) << "polling switched off elsewhere switched on";
  // Row 1 now holds another device: its polling is not the operator's.
  EditorsGuardPutTable(controller, kEditorsGuardHubTable);
  controller.WithState([](sim::ControllerState& s) {
    s.rows[1] = kEditorsGuardOtherDevice;
    return 0;
  });
  {
    editors::DevicePollPause pause(connection, hub);
    EXPECT_FALSE(pause.Off());
    // The status line tells why nothing happened (the connection has no
    // error to tell: its last answer was good).
    EXPECT_NE(pause.Refusal().find("В строке №1 ФНВ теперь другое устройство"), std::string::npos) << pause.Refusal();
  }
  EXPECT_TRUE(sent().empty()) << "the polling of the device now at the hub's row switched";
  // The hub is back, and the controller answers no row read.
  EditorsGuardPutTable(controller, kEditorsGuardHubTable);
  controller.RemoveCommand(52);
  {
    editors::DevicePollPause pause(connection, hub);
    EXPECT_FALSE(pause.Off());
    EXPECT_EQ(pause.Refusal(), "") << "an unanswered read is the connection's error to tell";
  }
  EXPECT_TRUE(sent().empty()) << "the polling switched without the row read just before";
  EXPECT_EQ(rig.connection.command_actions.size(), 4u);
  EditorsGuardExpectSentUnder(rig.connection, "editors_table_device_poll_pause");
}
}  // namespace

WRITE_GUARD_FAMILY(editors) {
  using writeguard::kBothCases;
  using writeguard::Row;
  return {
      Row{"legend_in_place", "Редактор легенд", "Записать", "command 96, the 10-byte blocks of one legend", kBothCases,
          &EditorsGuardLegend},
      Row{"link_in_place", "Редактор связей", "&Записать связь в ЗВД",
          "command 80, one link record after the controller's program", kBothCases, &EditorsGuardLink},
      Row{"table_row", "Редактор конфигурации", "Прошить строку конфигурации в ФНВ (и заглушить АОЗ у ЛБН)",
          "command 51, the 8 bytes of one row, its live bytes read just before (133, 52)", kBothCases,
          &EditorsGuardTableRow},
      Row{"table_device_command", "Редактор конфигурации", "Включить опрос устройства (и другие команды устройству)",
          "command 65 (row, command), the row read just before (133, 52)", kBothCases, &EditorsGuardDeviceCommand},
      Row{"table_device_count", "Редактор конфигурации", "Установить количество устройств в ФНВ",
          "command 50, the count typed", kBothCases, &EditorsGuardDeviceCount},
      Row{"table_device_poll_pause", "Редактор конфигурации",
          "Тестирование устройства..., Ручной тест..., Настройка устройства..., Прошить устройство... "
          "(опрос устройства выключен на время работы с ним)",
          "command 65 (row, 48), the row read just before (133, 52); (row, 32) after the work", kBothCases,
          &EditorsGuardPollPause},
      Row{"special_guard", "Редактор ФНВ", "На охрану / Снять (устройство ФНВ или зона)",
          "command 65 (member row, 0x90 / 0xA0) with the row read just before (133, 52), or (zone, 0xB0 / 0xC0)",
          kBothCases, &EditorsGuardSpecialGuard},
  };
}
