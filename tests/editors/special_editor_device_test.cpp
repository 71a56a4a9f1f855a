// The zone page's controller exchanges against the controller simulator on
// a pseudo-terminal: zone states read zone by zone from zone 0 up to the
// highest zone, sensor states of every row, arming and disarming a zone or
// one member, and a refused command that leaves the zone as it was.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <vector>

#include "editor_site.h"
#include "editors/special_editor.h"
#include "editors/table_editor_exchanges.h"
#include "editors/ui/special_edit_form.h"
#include "editors/ui/special_edit_widgets.h"
#include "link/controller_connection.h"
#include "services/current_connection.h"
#include "link/exchange_spy.h"
#include "siteio/equipment_table_read.h"
#include "siteio/site_connection.h"
#include "sim/controller_pty.h"
#include "sim/controller_sim.h"
#include "sim/controller_sim_tables.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"

namespace {

constexpr int kSpecialEditorCom = 62;

// One operation inside the editors' exchange frame, as the window runs it.
bool RunExchange(const std::function<bool(TZVDConnection&)>& body) {
  return editors::RunEditorExchange(*CurrentConnection, true, nullptr, [&] { return body(*CurrentConnection); });
}

uint32_t g_now = 0;
uint32_t FakeTicks() { return g_now; }

// The controller spy sees every byte of an exchange; here each one runs the
// editor's timer, as a tick that arrives while another window's exchange
// lets messages run.
struct TickingSpy : ControllerSpySink {
  TickingSpy() { previous = spy::SetControllerSpySink(this); }
  ~TickingSpy() override { spy::SetControllerSpySink(previous); }
  void AddBytes(const uint8_t*, int32_t, const uint8_t*, int32_t) override { Tick(); }
  void AddByte(uint8_t, uint16_t) override { Tick(); }
  void AddText(const std::string&) override {}
  void Tick() {
    // Another window's exchange lets messages run only once it holds the
    // connection (its BeginUse has opened and connected the port).
    if (!(CurrentConnection && CurrentConnection->busy())) return;
    ++ticks;
    if (form) form->TimerTimer();
  }
  ControllerSpySink* previous = nullptr;
  TSpecialEditForm* form = nullptr;
  int ticks = 0;
};

class SpecialEditorExchanges : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(controller_.pty.ok());
    controller_.sim.WithState([](sim::ControllerState& s) {
      s.device_count = 3;
      for (int i = 0; i < 3; ++i) s.rows[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(10 + i), 3, 0, 0, 0, 0, 0};
      s.rows[1][3] = 0x50;  // faulty, on guard
      s.rows[1][4] = 21;
      s.rows[1][5] = 0x04;
      s.rows[2] = {2, 12, 9, 0, 3, 0xE3, 0, 0};  // line interface unit
      for (int z = 0; z < 256; ++z) s.zone_states[z] = static_cast<uint8_t>(z & 0x0F);
      return 0;
    });
    log_ = sim::LogSelections(controller_.sim);
    sim::LogBlocks(controller_.sim, log_, {163, 52});
    controller_.MapAsCom(kSpecialEditorCom);
    SiteRecords[0].ConnectionKind = 0;
    SiteRecords[0].SerialText = std::to_string(kSpecialEditorCom);
    const SConnectResult connected = siteio::ConnectToSite(0);
    ASSERT_TRUE(connected.ok) << connected.status;
    data_.Load();
    log_->Clear();
  }
  void TearDown() override {
    siteio::DeleteCurrentConnection();
  }
  void AddZone(int number) {
    SOhrZone zone;
    zone.number = static_cast<uint8_t>(number);
    data_.Zones.Add(zone, false);
  }
  // The controller's row holds the device the site's table shows there.
  void MatchControllerRow(int row) {
    SZvdRow device;
    ASSERT_TRUE(data_.Table.GetRow(row, &device));
    controller_.sim.WithState([&device](sim::ControllerState& s) {
      s.rows[device.number][1] = device.ADDR;
      s.rows[device.number][2] = device.TYPE;
      return 0;
    });
  }
  std::vector<std::pair<uint8_t, uint8_t>> Commands() {
    return controller_.sim.WithState([](sim::ControllerState& s) { return s.device_commands; });
  }

  testsupport::EditorSite site_;
  sim::ControllerOnPty controller_{400};
  std::shared_ptr<sim::SelectionLog> log_;
  editors::SpecialEditorData data_{0};
};

TEST_F(SpecialEditorExchanges, ZoneStatesAreReadFromZoneZeroUpToTheHighestZone) {
  AddZone(0);
  AddZone(3);
  AddZone(7);
  data_.Zones.SetModified(false);
  ASSERT_TRUE(RunExchange([&](TZVDConnection& c) { return editors::ReadZoneStatesInto(data_, c); }));
  std::vector<uint32_t> expected;
  for (uint32_t z = 0; z < 8; ++z) {
    expected.push_back(sim::kRowSelection | z);
    expected.push_back(sim::kBlockEntry | 163);
  }
  EXPECT_EQ(log_->Get(), expected);
  EXPECT_EQ(data_.Zones.GetState(0), 0);
  EXPECT_EQ(data_.Zones.GetState(3), 3);
  EXPECT_EQ(data_.Zones.GetState(7), 7);
  EXPECT_TRUE(data_.Zones.IsModified());
  EXPECT_EQ(CurrentConnection->GetLastErrorText(), "ОК");

  // Without zones one state is read and nothing stored.
  editors::SpecialEditorData empty(0);
  log_->Clear();
  ASSERT_TRUE(RunExchange([&](TZVDConnection& c) { return editors::ReadZoneStatesInto(empty, c); }));
  EXPECT_EQ(log_->Get(), (std::vector<uint32_t>{sim::kRowSelection | 0, sim::kBlockEntry | 163}));
}

TEST_F(SpecialEditorExchanges, SensorStatesAreStoredIntoEveryRow) {
  ASSERT_GE(data_.Table.count(), 3);
  const int rows = data_.Table.count();
  controller_.sim.WithState([rows](sim::ControllerState& s) {
    s.device_count = static_cast<uint8_t>(rows);
    for (int i = 3; i < rows; ++i) s.rows[i] = {static_cast<uint8_t>(i), 0, 1, 0x10, 5, 0, 0, 0};
    return 0;
  });
  ASSERT_TRUE(RunExchange([&](TZVDConnection& c) { return editors::ReadSensorStatesInto(data_, c); }));
  EXPECT_EQ(data_.Table.at(1).STATE, 0x50);
  EXPECT_EQ(data_.Table.at(1).TEMP, 21);
  EXPECT_EQ(data_.Table.at(1).ADD, 0x04);
  EXPECT_EQ(data_.Table.at(rows - 1).STATE, 0x10);
  EXPECT_EQ(editors::MemberStateIndex(data_.Table.at(1), 3), 5);  // faulty first
  std::vector<uint8_t> unit;
  ASSERT_TRUE(RunExchange([&](TZVDConnection& c) { return editors::ReadRowStates(c, 2, 1, &unit); }));
  const editors::OmvrPanel panel = editors::MakeOmvrPanel(static_cast<int8_t>(unit[1]), unit[2]);
  EXPECT_EQ(panel.status, "Блок данных не передан");
  EXPECT_EQ(panel.line_colour, 0x00FF00u);
}

TEST_F(SpecialEditorExchanges, ArmingAndDisarmingSendTheGuardBlock) {
  AddZone(4);
  data_.Zones.SetState(4, 0x0E);
  MatchControllerRow(1);
  MatchControllerRow(2);
  ASSERT_TRUE(RunExchange([&](TZVDConnection& c) { return editors::ArmOrDisarm(data_, c, 4, 2, true); }));
  EXPECT_EQ(data_.Zones.GetState(4), 1);
  ASSERT_TRUE(RunExchange([&](TZVDConnection& c) { return editors::ArmOrDisarm(data_, c, 4, -1, false); }));
  EXPECT_EQ(data_.Zones.GetState(4), 0);
  ASSERT_TRUE(RunExchange([&](TZVDConnection& c) { return editors::ArmOrDisarm(data_, c, 4, -1, true); }));
  ASSERT_TRUE(RunExchange([&](TZVDConnection& c) { return editors::ArmOrDisarm(data_, c, 4, 1, false); }));
  EXPECT_EQ(Commands(), (std::vector<std::pair<uint8_t, uint8_t>>{{2, 0x90}, {4, 0xC0}, {4, 0xB0}, {1, 0xA0}}));

  // A controller that does not answer: the zone stays as it was.
  data_.Zones.SetState(4, 0x01);
  controller_.sim.SetFault(sim::Fault::kNoReply);
  EXPECT_FALSE(RunExchange([&](TZVDConnection& c) { return editors::ArmOrDisarm(data_, c, 4, -1, false); }));
  EXPECT_EQ(data_.Zones.GetState(4), 1);
  EXPECT_NE(CurrentConnection->GetLastErrorText(), "ОК");
}

// A member row is armed or disarmed only while the controller's row holds
// the same device: a row given to another device (another address or type)
// since the site's table was made gets no command, and the zone keeps its
// state.
TEST_F(SpecialEditorExchanges, AMemberIsArmedOnlyWhenTheControllersRowHoldsIt) {
  AddZone(4);
  data_.Zones.SetState(4, 0);
  MatchControllerRow(1);
  const struct {
    int addr_delta;
    int type_delta;
    bool sent;
  } cases[] = {{0, 0, true}, {1, 0, false}, {0, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.addr_delta * 10 + c.type_delta);
    MatchControllerRow(1);
    controller_.sim.WithState([&c](sim::ControllerState& s) {
      s.rows[1][1] = static_cast<uint8_t>(s.rows[1][1] + c.addr_delta);
      s.rows[1][2] = static_cast<uint8_t>(s.rows[1][2] + c.type_delta);
      s.device_commands.clear();
      return 0;
    });
    data_.Zones.SetState(4, 0);
    EXPECT_EQ(RunExchange([&](TZVDConnection& conn) { return editors::ArmOrDisarm(data_, conn, 4, 1, true); }), c.sent);
    EXPECT_EQ(Commands().size(), c.sent ? 1u : 0u);
    EXPECT_EQ(data_.Zones.GetState(4), c.sent ? 1 : 0);
  }
  // A row the controller does not answer for gets no command either.
  controller_.sim.WithState([](sim::ControllerState& s) {
    s.device_commands.clear();
    return 0;
  });
  controller_.sim.SetFault(sim::Fault::kNoReply);
  EXPECT_FALSE(RunExchange([&](TZVDConnection& conn) { return editors::ArmOrDisarm(data_, conn, 4, 1, true); }));
  EXPECT_TRUE(Commands().empty());
}

// The same exchanges through the window's actions: the zone tree's icons,
// the information group's three texts, the exchange status and the line
// interface unit's panel.
TEST_F(SpecialEditorExchanges, WindowActionsShowTheStates) {
  testsupport::EnsureApp();
  testsupport::WriteFileBytes(site_.File("object.ohr"), testsupport::ReadFileBytes(site_.Golden("object.ohr")));
  auto* form = new TSpecialEditForm(nullptr, true, 0);
  form->setAttribute(Qt::WA_DeleteOnClose, false);
  form->show();
  ASSERT_TRUE(form->aGetZoneState->isEnabled());
  controller_.sim.WithState([](sim::ControllerState& s) {
    s.zone_states[1] = 0x0A;  // triggered, fault
    return 0;
  });
  form->aGetZoneState->trigger();
  EXPECT_EQ(form->Label25->text(), QString::fromUtf8("ОК"));
  QTreeWidgetItem* zone = form->FindZoneNode(1);
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(zone->data(0, TSpecialEditForm::kStateIconRole).toInt(), 5);
  form->TreeViewOZ->setCurrentItem(zone);
  EXPECT_EQ(form->InfoLabels[0]->text(), QString::fromUtf8("СРАБОТКА !"));
  EXPECT_EQ(form->InfoLabels[1]->text(), QString::fromUtf8("нет тревоги"));
  EXPECT_EQ(form->InfoLabels[2]->text(), QString::fromUtf8("НЕИСПРАВНОСТЬ !"));
  // The line interface unit of row 6 answered with the zone request.
  EXPECT_FALSE(form->OMVRStatusLabel->text().isEmpty());

  // Arming the first member of zone 1 sends its row with 0x90.
  ASSERT_GT(zone->childCount(), 0);
  form->TreeViewOZ->setCurrentItem(zone->child(0));
  const int row = editors::NodeRow(zone->child(0)->data(0, TSpecialEditForm::kDataRole).toUInt());
  MatchControllerRow(row);
  form->aSetOhr->trigger();
  EXPECT_EQ(Commands().back(), std::make_pair(static_cast<uint8_t>(row), static_cast<uint8_t>(0x90)));
  EXPECT_EQ(form->data().Zones.GetState(1), 1);
  EXPECT_EQ(zone->child(0)->data(0, TSpecialEditForm::kIconRole).toInt(), 1);

  form->aGetDevState->trigger();
  EXPECT_EQ(form->Label25->text(), QString::fromUtf8("ОК"));
  EXPECT_EQ(form->data().Table.at(1).STATE, 0x50);
  EXPECT_EQ(form->data().Table.at(1).TEMP, 21);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Конфигурация объекта изменилась, сохранить ее ?", IDNO);
  form->close();
  delete form;
}

// Both automatic requests on: a tick during the main window's table read,
// or during another editor's exchange, finds the connection busy and starts
// neither request, so the read gets every row. After them the next tick
// asks for the zones and then for the sensors, one after the other.
TEST_F(SpecialEditorExchanges, TicksDuringAnotherExchangeStartNothing) {
  testsupport::EnsureApp();
  testsupport::WriteFileBytes(site_.File("object.ohr"), testsupport::ReadFileBytes(site_.Golden("object.ohr")));
  auto* form = new TSpecialEditForm(nullptr, true, 0);
  form->setAttribute(Qt::WA_DeleteOnClose, false);
  form->show();
  g_now = 100000;
  form->SetTicks(&FakeTicks);
  form->AvtoZoneCB->setChecked(true);
  form->AvtoDevCB->setChecked(true);
  editors::ResetExchangeCounters();
  log_->Clear();
  {
    TickingSpy spy;
    spy.form = form;
    const STableReadResult result = siteio::ReadEquipmentTableOfSite(*CurrentConnection, 0);
    spy.form = nullptr;
    EXPECT_GT(spy.ticks, 10);
    EXPECT_TRUE(result.ok) << result.status;
    EXPECT_EQ(result.rows, 3);
  }
  EXPECT_EQ(editors::MostExchangesInFlight(), 0);
  EXPECT_FALSE(CurrentConnection->busy());

  // Another editor's exchange on the same connection, a tick inside it.
  log_->Clear();
  EXPECT_TRUE(RunExchange([&](TZVDConnection& connection) {
    form->TimerTimer();
    return connection.Ping();
  }));
  EXPECT_EQ(editors::MostExchangesInFlight(), 1);
  EXPECT_TRUE(log_->Get().empty());

  // Then the tick asks.
  editors::ResetExchangeCounters();
  form->TimerTimer();
  EXPECT_EQ(editors::MostExchangesInFlight(), 1);
  EXPECT_EQ(form->Label25->text(), QString::fromUtf8("ОК"));
  EXPECT_EQ(form->data().Table.at(1).STATE, 0x50);
  EXPECT_FALSE(CurrentConnection->busy());
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("сохранить", IDNO);
  form->close();
  delete form;
}

}  // namespace
