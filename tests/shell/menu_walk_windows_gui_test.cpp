// The guard's second half, offscreen and with every family registered as the
// program registers them: every instrument type of the registry opened from
// the instrument list (its window, its set-up, its link test, the line
// adapter's test and set-up on both adapter connections, the talk where the
// list offers it), every action of the equipment-table editor on every row
// type it offers that action for, and every entry of the line search's
// "Приборы" menu on a line adapter of a simulated line. Each fails on a box
// that says a part is missing and on an entry that shows nothing at all.

#include "menu_walk_fixture.h"

#include <QLabel>

#include "editors/table_device_actions.h"
#include "instruments/device.h"
#include "instruments/device_connection.h"
#include "instruments/device_factory.h"
#include "instruments/device_registry.h"
#include "instruments/device_types.h"
#include "lines/adapter_instruments.h"
#include "lines/ui/search_form.h"
#include "link/line_bus_fixture.h"
#include "link/link_settings.h"
#include "platform/ticks.h"
#include "sim/line_blocks_sim.h"
#include "support/event_pump.h"
#include "support/ask_flag.h"
#include "site/found_device_list.h"

namespace {

using menuwalk::MenuWalkTest;
using menuwalk::Seen;
using menuwalk::SaysMissing;

// A connection text of `connection_type` that reaches nothing: the
// serial port is mapped to a missing device, the network ones to a port
// nobody listens on, the adapter ones to the site without devices.
std::string UnreachableConnection(int connection_type) {
  switch (connection_type) {
    case instruments::kConnCom: return "com7";
    case instruments::kConnRawTcp: return "rawtcp,127.0.0.1:9,300";
    case instruments::kConnRawUdp: return "rawudp,127.0.0.1:9,300";
    case instruments::kConnDrbf: return "drbf,Объект без устройств,5";
    case instruments::kConnSudp: return "sudp,127.0.0.1:9";
    case instruments::kConnUdp: return "udp,127.0.0.1:9,300";
    case instruments::kConnMzr: return "mzr,Объект без устройств,5";
    case instruments::kConnBudp: return "budp,001122334455,300";
    case instruments::kConnFnvMe: return "fnvme,127.0.0.1:9,300";
    default: return "none";
  }
}

// The first connection type the instrument type takes.
int FirstConnectionType(uint32_t type) {
  const DEVICE_TYPE_INFO* info = GetDeviceTypeInfo(type);
  for (int t = 1; t < 10; ++t)
    if (info && (info->conn_mask & (1u << t))) return t;
  return instruments::kConnNone;
}

// Whether a family registered the instrument list's talk for the type.
bool TalkType(uint32_t type) {
  for (const devkit::InstrumentToolEntry& entry : devkit::InstrumentTools())
    if (entry.tool == devkit::InstrumentTool::kTalk && entry.key == type) return true;
  return false;
}

class MenuWalkWindows : public MenuWalkTest {
 protected:
  // The instrument of `type` on `connection` added to the list and selected
  // alone; null when the factory makes none.
  rs_device* AddAndSelect(uint32_t type, const std::string& connection, const std::string& name) {
    std::unique_ptr<rs_device> made(CreateDefaultDevice(type));
    if (!made) return nullptr;
    made->set_name(name);
    made->set_conn(connection);
    // An address the type takes (the first of the usual forms).
    std::string errors;
    for (const char* address : {"1", "1,1", "1:1", "12345678", "123456", "1.1"}) {
      made->set_addr(address);
      if (made->is_valid(&errors)) break;
    }
    rs_device* d = made.get();
    DeviceRegistry.devices.push_back(std::move(made));
    form_devices->RefillList();
    QTreeWidget* list = form_devices->list_devices;
    list->clearSelection();
    for (int row = 0; row < list->topLevelItemCount(); ++row)
      if (list->topLevelItem(row)->text(0) == QString::fromStdString(name)) {
        list->setCurrentItem(list->topLevelItem(row));
        list->topLevelItem(row)->setSelected(true);
      }
    return d;
  }

  // Triggers `action` and checks what it showed; `what` names the step.
  void Check(QAction* action, const std::set<QWidget*>& keep, const std::string& what) {
    SCOPED_TRACE(what);
    const QStringList row_before = SelectedRowTexts();
    bool changed = false;
    const Seen seen = Trigger(action, keep, &changed);
    for (const std::string& box : seen.boxes) EXPECT_FALSE(SaysMissing(box)) << box;
    const bool status = !form_devices->status_panel->text().isEmpty();
    // The instrument's row counts too (an instrument without a window of
    // its own only gets its access time).
    const bool row = SelectedRowTexts() != row_before;
    EXPECT_TRUE(!seen.boxes.empty() || !seen.windows.empty() || changed || status || row)
        << "the entry does nothing at all";
    form_devices->status_panel->clear();
  }

  QStringList SelectedRowTexts() const {
    QStringList texts;
    if (const QTreeWidgetItem* item = form_devices->list_devices->currentItem())
      for (int column = 0; column < item->columnCount(); ++column) texts << item->text(column);
    return texts;
  }

  // The link test of the selected instruments: the batch runs to its end.
  void CheckLinkTest(rs_device* d, const std::string& what) {
    SCOPED_TRACE(what);
    form_devices->status_panel->clear();
    d->set_lasterr("");
    form_devices->act_test_device->trigger();
    const uint64_t deadline = sys::GetTickCount64() + testsupport::kHungTestMs;
    while (form_devices->act_stop_all_check_connection->isEnabled() && sys::GetTickCount64() < deadline) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(5);
    }
    ASSERT_FALSE(form_devices->act_stop_all_check_connection->isEnabled()) << "the link test never ended";
    const std::string status = form_devices->status_panel->text().toStdString();
    const std::string last = d->get_lasterr().value;
    EXPECT_FALSE(SaysMissing(status)) << status;
    EXPECT_FALSE(SaysMissing(last)) << last;
    EXPECT_TRUE(!status.empty() || !last.empty()) << "the link test shows nothing";
    for (const std::string& box : current_.boxes) EXPECT_FALSE(SaysMissing(box)) << box;
    current_ = Seen();
  }

  // Every instrument type of the registry from `first` up to (not
  // including) `end`, on the first connection it takes: "Тестирование
  // прибора" (its window), "Настройка" (its set-up) and the link test; the
  // talk where the list offers it.
  void WalkInstrumentTypes(uint32_t first, uint32_t end) {
    Start(0, true);
    ASSERT_NE(form_devices, nullptr);
    DeviceRegistry.devices.clear();
    const std::set<QWidget*> keep = Keep();
    for (uint32_t type = first; type < end && type < kDeviceTypeCount; ++type) {
      const int connection = FirstConnectionType(type);
      const std::string what = std::string("type ") + std::to_string(type) + " \"" + GetDeviceTypeName(type) +
                               "\" on " + UnreachableConnection(connection);
      SCOPED_TRACE(what);
      rs_device* d = AddAndSelect(type, UnreachableConnection(connection), "Прибор " + std::to_string(type));
      ASSERT_NE(d, nullptr) << "the factory makes no instrument of the type";
      Check(form_devices->act_connect_device, keep, "window");
      Check(form_devices->act_drbf_setup, keep, "set-up");
      // "Разговор..." works on the instrument types a family registered a
      // talk for and does nothing on the others.
      if (TalkType(type)) Check(form_devices->act_talk, keep, "talk");
      CheckLinkTest(d, "link test");
    }
  }

  std::set<QWidget*> Keep() {
    std::set<QWidget*> keep;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) keep.insert(w);
    return keep;
  }

  // A link test an entry started on the listed instruments runs to its end
  // before the next entry.
  void AfterEntry() override {
    if (!form_devices) return;
    const uint64_t deadline = sys::GetTickCount64() + testsupport::kHungTestMs;
    while (form_devices->BatchRunning() && sys::GetTickCount64() < deadline) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(5);
    }
    EXPECT_FALSE(form_devices->BatchRunning()) << "the link test never ended";
  }

  void TearDown() override {
    DeviceRegistry.devices.clear();
    MenuWalkTest::TearDown();
  }
};

// The instrument list's own menus with an instrument on the list and
// selected, once for each connection type (the walk in
// menu_walk_gui_test.cpp has the list empty): the first instrument type that
// takes the connection, on a connection that reaches nothing. Removing it is
// walked too (answered No).
TEST_F(MenuWalkWindows, EveryInstrumentListEntryWithAnInstrumentOfEachConnection) {
  Start(0, true);
  ASSERT_NE(form_devices, nullptr);
  std::vector<QAction*> actions;
  for (QAction* top : form_devices->menuBar()->actions()) menuwalk::CollectActions(top->menu(), &actions);
  ASSERT_FALSE(actions.empty());
  const std::set<QWidget*> keep = Keep();
  int walked = 0;
  for (int connection = instruments::kConnCom; connection <= instruments::kConnFnvMe; ++connection) {
    uint32_t type = 0;
    while (type < kDeviceTypeCount && !(GetDeviceTypeInfo(type)->conn_mask & (1u << connection))) ++type;
    ASSERT_LT(type, kDeviceTypeCount) << "no instrument type takes connection " << connection;
    const std::string what = "type " + std::to_string(type) + " \"" + GetDeviceTypeName(type) + "\" on " +
                             UnreachableConnection(connection);
    SCOPED_TRACE(what);
    DeviceRegistry.devices.clear();
    ASSERT_NE(AddAndSelect(type, UnreachableConnection(connection), "Прибор " + std::to_string(type)), nullptr);
    Walk(actions, what);
    ASSERT_NE(AddAndSelect(type, UnreachableConnection(connection), "Удаляемый прибор"), nullptr);
    Check(form_devices->act_remove_device, keep, "remove");
    ++walked;
  }
  EXPECT_EQ(walked, instruments::kConnFnvMe);
}

// The instrument types in two halves (each half is a test of its own, so
// the shards run them side by side).
TEST_F(MenuWalkWindows, EveryInstrumentTypesWindowSetupAndLinkTestFirstHalf) {
  WalkInstrumentTypes(0, kDeviceTypeCount / 2);
}
TEST_F(MenuWalkWindows, EveryInstrumentTypesWindowSetupAndLinkTestSecondHalf) {
  WalkInstrumentTypes(kDeviceTypeCount / 2, kDeviceTypeCount);
  // The list offers its talk on some type.
  int talk_types = 0;
  for (uint32_t type = 0; type < kDeviceTypeCount; ++type) talk_types += TalkType(type) ? 1 : 0;
  EXPECT_GT(talk_types, 0);
}

// The line adapter's test and set-up ("Тестирование медиаконвертера",
// "Настройка...") on both adapter connections (the list chooses them by the
// connection, whatever the instrument behind the adapter), each on the first
// instrument type that may sit behind that adapter.
TEST_F(MenuWalkWindows, EveryLineAdapterConnectionsTestAndSetup) {
  Start(0, true);
  ASSERT_NE(form_devices, nullptr);
  DeviceRegistry.devices.clear();
  const std::set<QWidget*> keep = Keep();
  for (const int connection : {int(instruments::kConnDrbf), int(instruments::kConnSudp)}) {
    uint32_t type = 0;
    while (type < kDeviceTypeCount && !(GetDeviceTypeInfo(type)->conn_mask & (1u << connection))) ++type;
    ASSERT_LT(type, kDeviceTypeCount) << connection;
    const std::string what = std::string("type ") + std::to_string(type) + " \"" + GetDeviceTypeName(type) +
                             "\" on " + UnreachableConnection(connection);
    SCOPED_TRACE(what);
    ASSERT_NE(AddAndSelect(type, UnreachableConnection(connection), "Адаптер " + std::to_string(connection)), nullptr);
    Check(form_devices->act_drbf_test, keep, "adapter test");
    Check(form_devices->act_drbf_setup, keep, "adapter set-up");
  }
}

// Every action of the equipment-table editor on every row type it offers
// the action for, through the window the families registered, with no
// device behind the row.
TEST_F(MenuWalkWindows, EveryTableRowTypesTestManualTestSetupAndSignalMonitor) {
  Start(0, false);
  const std::set<QWidget*> keep = Keep();
  // The row types the editor's "Настройка" and the signal monitor work on
  // (the others are told the device needs no set-up, or that the monitor is
  // for the ЗА and МФЗ panels).
  constexpr uint8_t kMzrPanelRow = 6, kRemotePanelRow = 17, kUpsRow = 21;
  int opened = 0;
  for (int type = 0; type < 256; ++type) {
    const auto row_type = static_cast<uint8_t>(type);
    std::vector<std::pair<devkit::TableRowAction, const char*>> actions = {
        {devkit::TableRowAction::kManualTest, "Ручной тест"}};
    if (editors::TestableRowType(row_type)) actions.push_back({devkit::TableRowAction::kTest, "Тест"});
    if (row_type == kMzrPanelRow || row_type == kRemotePanelRow || row_type == kUpsRow)
      actions.push_back({devkit::TableRowAction::kSetup, "Настройка"});
    if (row_type == kRemotePanelRow) actions.push_back({devkit::TableRowAction::kSignalMonitor, "Мониторинг сигналов"});
    for (const auto& [action, caption] : actions) {
      SCOPED_TRACE(std::string(caption) + " of row type " + std::to_string(type));
      const devkit::TableRowOpener* open = devkit::FindTableRowWindow(row_type, action);
      ASSERT_NE(open, nullptr) << "no family registered the window";
      devkit::TableRowDevice row;
      row.site_index = 0;
      row.row_number = 1;
      row.address = 5;
      row.type = row_type;
      QAction run(nullptr);
      int result = 0;
      QObject::connect(&run, &QAction::triggered, [&] { result = (*open)(form_.get(), row); });
      bool changed = false;
      const Seen seen = Trigger(&run, keep, &changed);
      for (const std::string& box : seen.boxes) EXPECT_FALSE(SaysMissing(box)) << box;
      EXPECT_TRUE(!seen.boxes.empty() || !seen.windows.empty() || result != 0) << "the window shows nothing";
      ++opened;
    }
  }
  EXPECT_GT(opened, 256);
}

// Every entry of the line search's "Приборы" on a line adapter of a
// simulated line: the typed text is taken as offered, and the window behind
// it opens (or says why not, without saying it is missing).
TEST_F(MenuWalkWindows, EveryAdapterInstrumentEntry) {
  Start(0, false);
  answer_inputs_ = true;
  constexpr uint8_t kAdapter = 21;
  linebus::PtySite site;
  site.line.SetDevice(kAdapter, sim::BlockDevice(sim::UoBlock(kAdapter)));
  ASSERT_TRUE(site.Ready());
  testsupport::Setting<int32_t> tries{TestOpros, 1};
  TZVDConnection* const saved_connection = CurrentConnection;
  CurrentConnection = site.connection.get();
  CurrentRufSearchList->Clear();
  SRufDevice adapter;
  adapter.address = kAdapter;
  adapter.kind = lines::kAdapterKind;
  CurrentRufSearchList->Add(adapter);
  auto* search = new TSearchForm(nullptr, false, 0);
  search->show();
  const std::set<QWidget*> keep = Keep();
  std::vector<QAction*> entries;
  menuwalk::CollectActions(search->findChild<QMenu*>("DevicesMenu"), &entries);
  EXPECT_EQ(entries.size(), lines::AdapterInstruments().size());
  for (QAction* entry : entries) {
    SCOPED_TRACE("\"Приборы\" → " + entry->text().toStdString());
    search->ListView->setCurrentItem(search->ListView->topLevelItem(0));
    bool changed = false;
    const Seen seen = Trigger(entry, keep, &changed);
    for (const std::string& box : seen.boxes) EXPECT_FALSE(SaysMissing(box)) << box;
    EXPECT_TRUE(!seen.boxes.empty() || !seen.windows.empty() || changed) << "the entry does nothing at all";
  }
  search->close();
  delete search;
  CurrentConnection = saved_connection;
  CurrentRufSearchList->Clear();
}

}  // namespace
