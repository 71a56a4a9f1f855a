// The instrument list window, offscreen: columns and count, cloning,
// removing, sorting, the keys, opening an instrument's window, the
// line-adapter actions and the batch link test, with a screenshot.

#include <algorithm>

#include <QAction>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QToolButton>
#include <QWheelEvent>
#include <QTreeWidget>

#include "foundation/dialog_seam.h"
#include "foundation/interface_language.h"
#include "foundation/my_ini_file.h"
#include "foundation/ui/grid_fit.h"
#include "instruments/ui/device_list_form.h"
#include "instruments/ui/device_properties_form.h"
#include "instruments_ui_fixture.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "support/qt_dialog_fixture.h"

namespace {

using namespace instrument_tests;

// Drives the instrument list window against the global DeviceRegistry. A test first puts
// instruments into the registry, then calls MakeList, which builds the window and fills its rows,
// and then triggers actions and compares the rows, the registry and the saved files. Message boxes
// are scripted through boxes_ before the action that raises them. Row order follows the window's
// sort while registry order does not, so the two indexes agree just where a test arranges it. The
// instruments are deleted when the window object is destroyed, so registry pointers must not be
// used after that.
class DeviceListTest : public InstrumentWindowTest {
 protected:
  // Builds the window with a save callback that writes the registry to a temporary "ormix.ini".
  // The callback captures the fixture, so the window must not outlive the test.
  std::unique_ptr<Tform_devices> MakeList() {
    instruments::DeviceListMainWindow main;
    main.save_settings = [this](bool backup) {
      ++saves_;
      // Each save that the window asks for in these tests is expected to request a backup.
      EXPECT_TRUE(backup);
      TMYIniFile file(dir_.File("ormix.ini"));
      Tform_devices::SaveRegistry(file);
      return file.UpdateFile();
    };
    auto list = std::make_unique<Tform_devices>(std::move(main));
    // The rows are made from the registry here; instruments added later need another RefillList to
    // appear.
    list->RefillList();
    return list;
  }
  // Texts in the order shown, top to bottom, which makes this the way to check sorting.
  static QStringList Column(const QTreeWidget* tree, int column) {
    QStringList texts;
    for (int row = 0; row < tree->topLevelItemCount(); ++row) texts << tree->topLevelItem(row)->text(column);
    return texts;
  }
  // Replaces the selection with the rows whose name is in the list. Rows sharing a name are
  // selected together, and a name that is not found is passed over silently.
  static void Select(Tform_devices& list, const QStringList& names) {
    list.list_devices->clearSelection();
    for (int row = 0; row < list.list_devices->topLevelItemCount(); ++row) {
      QTreeWidgetItem* item = list.list_devices->topLevelItem(row);
      if (names.contains(item->text(0))) item->setSelected(true);
    }
  }
  // Counts the saves the window asked for; googletest builds a new fixture for each test, so it
  // starts at 0.
  int saves_ = 0;
};

TEST_F(DeviceListTest, ColumnsCountCaptionRowsAndScreenshot) {
  {
    // This window has to be gone before any instrument is added, since its destruction empties the
    // registry.
    auto empty = MakeList();
    EXPECT_EQ(empty->group_devices->title(), U("Приборы [0]"));
  }
  // The three names already stand in descending order, which is the default sort. That is why row
  // 1 can be compared with registry entry 1 below.
  DeviceRegistry.devices.push_back(Made(1, "ТЭМ кв. 5", "com3,7:0:0", "5"));
  DeviceRegistry.devices.push_back(Made(5, "Меркурий 12", "rawtcp,10.0.0.7:4001", "12"));
  DeviceRegistry.devices.push_back(Made(13, "ЛБН-Е двор", "udp,10.0.0.9:1030,250", ""));
  DeviceRegistry.devices[1]->serial = "0042";
  DeviceRegistry.devices[1]->set_lasterr("Нет ответа");
  auto list = MakeList();
  QTreeWidget* tree = list->list_devices;
  QStringList headers;
  for (int c = 0; c < tree->columnCount(); ++c) headers << tree->headerItem()->text(c);
  EXPECT_EQ(headers, (QStringList{U("Название"), U("Тип прибора"), U("Подключение"), U("Адрес"), U("S/N"),
                                  U("Директория"), U("Время обращения"), U("Последняя ошибка")}));
  const int widths[][2] = {{0, 106}, {2, 104}, {5, 104}, {6, 70}, {7, 100}};
  // The designed widths, grown where a head or a text needs more.
  for (const auto& w : widths)
    EXPECT_EQ(tree->columnWidth(w[0]), std::max(w[1], foundation::ColumnNeed(tree, w[0]))) << w[0];
  // A column with no designed width is as wide as its head and texts: the
  // list's eight columns share the window by what they hold.
  for (int c : {1, 3, 4}) EXPECT_EQ(tree->columnWidth(c), foundation::ColumnNeed(tree, c)) << c;
  EXPECT_EQ(list->group_devices->title(), U("Приборы [3]"));
  EXPECT_EQ(tree->selectionMode(), QAbstractItemView::ExtendedSelection);
  ASSERT_EQ(tree->topLevelItemCount(), 3);
  EXPECT_EQ(Column(tree, 1), (QStringList{U("ТЭМ-106"), U("Меркурий 230"), U("ЛБН-Е")}));
  // The connection strings are reworded for display: "com3,7:0:0" becomes a port with its speed,
  // and the last number of the UDP string, 250, is left out.
  EXPECT_EQ(Column(tree, 2), (QStringList{U("COM3, 19200"), U("TCP: 10.0.0.7:4001"), U("UDP: 10.0.0.9:1030")}));
  EXPECT_EQ(Column(tree, 3), (QStringList{"5", "12", ""}));
  EXPECT_EQ(tree->topLevelItem(1)->text(4), "0042");
  EXPECT_EQ(tree->topLevelItem(1)->text(7), U("Нет ответа"));
  // Menus and the batch button at rest.
  QStringList menus;
  for (QAction* a : list->menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{U("&Файл"), U("&Режим")}));
  // The button has no behaviour of its own: it carries whichever action is its default, and that
  // changes while a batch runs.
  EXPECT_EQ(list->batch_button->defaultAction(), list->act_all_check_connection);
  EXPECT_EQ(list->act_remove_device->shortcut(), QKeySequence(Qt::Key_Delete));
  EXPECT_EQ(list->act_clone_device->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
  EXPECT_EQ(list->act_search->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
  EXPECT_EQ(list->act_connect_device->text(), U("Тестирование прибора"));
  EXPECT_EQ(list->act_change_mode->toolTip(), U("Переключить интерфейс в режим ФНВ-[RS/ТП/Е]"));
  Select(*list, {U("Меркурий 12")});
  Screenshot(*list, "instruments_list");
  std::vector<rs_device*> selected;
  EXPECT_EQ(list->CollectSelection(&selected), 1);
  // The selection yields pointers to the registry's own objects, not copies, so work on a selected
  // instrument changes the registry.
  EXPECT_EQ(selected.front(), DeviceRegistry.devices[1].get());
}

TEST_F(DeviceListTest, CloningFollowsTheNameNumbering) {
  // "Pump #10" is there to occupy the number after 9, so a clone of "Pump #9" has to skip to 11.
  DeviceRegistry.devices.push_back(Made(1, "Pump #9", "com3", "5"));
  DeviceRegistry.devices.push_back(Made(1, "Pump #10", "com3", "6"));
  DeviceRegistry.devices.push_back(Made(6, "Meter", "com4", "77"));
  DeviceRegistry.devices[0]->serial = "S9";
  DeviceRegistry.devices[0]->password = "pw";
  auto list = MakeList();
  list->act_clone_device->trigger();  // nothing selected: nothing happens
  EXPECT_EQ(DeviceRegistry.devices.size(), 3u);
  Select(*list, {"Pump #9", "Meter"});
  list->act_clone_device->trigger();
  ASSERT_EQ(DeviceRegistry.devices.size(), 5u);
  // Clones are appended to the end of the registry, so with three originals they are entries 3 and
  // 4, wherever the sort shows their rows.
  const rs_device& pump = *DeviceRegistry.devices[3];
  EXPECT_EQ(pump.get_name().value, "Pump #11");
  EXPECT_EQ(pump.get_addr().value, "5");
  EXPECT_EQ(pump.serial, "S9");
  EXPECT_EQ(pump.password, "pw");
  EXPECT_EQ(pump.type, 1u);
  // A name without a number counts as the first, so its clone gets #2.
  EXPECT_EQ(DeviceRegistry.devices[4]->get_name().value, "Meter #2");
  EXPECT_EQ(list->group_devices->title(), U("Приборы [5]"));
  // Both clones came from one action and are saved once, not one by one. The trigger with nothing
  // selected did not save either.
  EXPECT_EQ(saves_, 1);
  TMYIniFile saved(dir_.File("ormix.ini"));
  // Sections in the file are numbered from 1, so registry entry 3 is DEVICE4.
  EXPECT_EQ(saved.ReadString("DEVICE4", "name", ""), "Pump #11");
}

TEST_F(DeviceListTest, RemovingAsksLogsAndSaves) {
  for (const char* name : {"A", "B", "C"}) DeviceRegistry.devices.push_back(Made(1, name, "com3", "1"));
  auto list = MakeList();
  Select(*list, {"B", "C"});
  // The question gives a count for several instruments and the name for a single one, as the next
  // box shows. Answering no must leave both the registry and the file as they were.
  boxes_.Expect("Вы собираетесь удалить запись о 2 приборах из списка?", IDNO);
  list->act_remove_device->trigger();
  EXPECT_EQ(DeviceRegistry.devices.size(), 3u);
  EXPECT_EQ(saves_, 0);
  Select(*list, {"C"});
  boxes_.Expect("Вы собираетесь удалить запись о приборе ``C'' из списка?", IDYES);
  list->act_remove_device->trigger();
  ASSERT_EQ(DeviceRegistry.devices.size(), 2u);
  // Without a kept sort the list is sorted by name, descending.
  EXPECT_EQ(Column(list->list_devices, 0), (QStringList{"B", "A"}));
  EXPECT_EQ(saves_, 1);
  std::string log;
  ASSERT_TRUE(sys::ReadWholeFile(OperatorLogFileName, sys::kArchiveFileLimit, log));
  // The log is written in code page 1251, so the expected UTF-8 text has to be converted before
  // the search.
  EXPECT_NE(log.find(cp::Utf8ToCp1251("Произведено удаление конфигурации прибора \"C\"")), std::string::npos);
  // Restarting from the saved file shows the two left.
  device_registry again;
  TMYIniFile saved(dir_.File("ormix.ini"));
  again.load(saved);
  EXPECT_EQ(again.devices.size(), 2u);
}

TEST_F(DeviceListTest, HeaderClicksSortAndReverseAndTheSortIsKept) {
  const char* errors[] = {"Ошибка связи", "Нет ответа", "Ага"};
  // A lambda because it is needed twice: the first window takes its instruments with it, and the
  // reopened one needs the same three again.
  auto fill = [&errors] {
    for (int i = 0; i < 3; ++i) {
      DeviceRegistry.devices.push_back(Made(1, "Прибор " + std::to_string(i), "com3", "1"));
      DeviceRegistry.devices.back()->set_lasterr(errors[i]);
    }
  };
  fill();
  {
    auto list = MakeList();
    // Fixes the starting point, so that the first click on the header gives ascending order and
    // the second descending.
    list->sort_direction = 0;
    // Emits the header's signal directly instead of simulating a mouse press at a position on the
    // column.
    emit list->list_devices->header()->sectionClicked(7);
    EXPECT_EQ(Column(list->list_devices, 7), (QStringList{U("Ага"), U("Нет ответа"), U("Ошибка связи")}));
    emit list->list_devices->header()->sectionClicked(7);
    EXPECT_EQ(Column(list->list_devices, 7), (QStringList{U("Ошибка связи"), U("Нет ответа"), U("Ага")}));
    // Selection survives a refill.
    Select(*list, {U("Прибор 1")});
    list->RefillList();
    // Checked through the instrument and not the row number, because a refill may put the same
    // instrument on another row.
    EXPECT_EQ(list->FirstSelected(), DeviceRegistry.devices[1].get());
    list->close();
  }
  // The window deleted the instruments with itself.
  EXPECT_TRUE(DeviceRegistry.devices.empty());
  fill();
  auto reopened = MakeList();
  // The two clicks left column 7 with direction 0, which is descending. The new window reads this
  // pair back and sorts by it at once.
  EXPECT_EQ(reopened->sort_column, 7);
  EXPECT_EQ(reopened->sort_direction, 0);
  EXPECT_EQ(Column(reopened->list_devices, 7), (QStringList{U("Ошибка связи"), U("Нет ответа"), U("Ага")}));
}

// The kept sort is read whole: a damaged direction or column, or a column
// the list lacks, reads as a missing one, 0 (by name, descending), never
// its leading digits ("7x" once sorted by the error column).
TEST_F(DeviceListTest, DamagedKeptSortReadsAsNone) {
  // The two values are judged separately: "1" with "-2" keeps the direction 1 while the column
  // falls back to 0. Direction "2" and column "8" are well-formed numbers but out of range, the
  // last column being 7. Column "-1" is accepted as it is.
  const struct {
    const char* direction;
    const char* column;
    int shown_direction;
    int shown_column;
  } cases[] = {{"1", "7", 1, 7},  {"1x", "7x", 0, 0}, {"2", "8", 0, 0},    {"1", "-2", 1, 0},
               {"", "", 0, 0},    {"-1", "1.0", 0, 0}, {"0", "-1", 0, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.direction) + " / " + c.column);
    {
      // The inner block ends this object before MakeList builds the window that reads the same
      // file.
      TMYIniFile ini(PositionFileName);
      ini.WriteString("form_devices", "PARAM1", c.direction);
      ini.WriteString("form_devices", "PARAM2", c.column);
    }
    for (int i = 0; i < 3; ++i) {
      DeviceRegistry.devices.push_back(Made(1, "Прибор " + std::to_string(i), "com3", "1"));
      // The middle instrument gets the odd error text, so sorting by the error column would put it
      // at one end and could not pass for the order by name.
      DeviceRegistry.devices.back()->set_lasterr(i == 1 ? "Ага" : "Нет ответа");
    }
    auto list = MakeList();
    EXPECT_EQ(list->sort_direction, c.shown_direction);
    EXPECT_EQ(list->sort_column, c.shown_column);
    if (c.shown_column == 0 && c.shown_direction == 0)
      EXPECT_EQ(Column(list->list_devices, 0), (QStringList{U("Прибор 2"), U("Прибор 1"), U("Прибор 0")}));
    // The window goes before the registry is cleared, since it works on the instruments held
    // there. Clearing then lets the next case start from its own three.
    list.reset();
    DeviceRegistry.devices.clear();
  }
}

TEST_F(DeviceListTest, EnterWithoutSelectionOffersANewInstrument) {
  DeviceRegistry.devices.push_back(Made(1, "A", "com3", "1"));
  auto list = MakeList();
  list->list_devices->clearSelection();
  bool offered = false;
  // Registered before the key is sent, because the properties dialog opens while the event is
  // being handled and has to be rejected from inside it.
  testsupport::WhenShown<Tdevice_properties>([&](Tdevice_properties* d) {
    offered = d->windowTitle() == U("Новый прибор");
    d->reject();
  });
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // Goes to the tree and not to the window, as the tree has the keyboard focus when an operator
  // presses Enter on the list.
  QApplication::sendEvent(list->list_devices, &enter);
  EXPECT_TRUE(offered);
  // A rejected dialog must not add an instrument.
  EXPECT_EQ(DeviceRegistry.devices.size(), 1u);
}

TEST_F(DeviceListTest, OpeningAnInstrumentWindowNoFamilyRegisteredSaysWhy) {
  // Type 1 is a known type, yet no window family is registered for it in this test, so the message
  // names the type and not the instrument.
  DeviceRegistry.devices.push_back(Made(1, "ТЭМ", "com3", "5"));
  DeviceRegistry.devices.push_back(Made(1, "", "com3", "5"));
  auto list = MakeList();
  Select(*list, {U("ТЭМ")});
  boxes_.Expect("Окно прибора \"ТЭМ-106\" не поддерживается: семейство приборов этого типа не зарегистрировано", IDOK);
  list->act_connect_device->trigger();
  // The access time is set and saved even though no window could be opened.
  EXPECT_FALSE(DeviceRegistry.devices[0]->get_access_time().value.empty());
  EXPECT_EQ(saves_, 1);
  // An instrument that is not valid shows why instead.
  Select(*list, {""});
  boxes_.Expect("Не установлено название", IDOK);
  list->act_connect_device->trigger();
  // Still 1: the nameless instrument was turned down before anything about it was saved.
  EXPECT_EQ(saves_, 1);
}

TEST_F(DeviceListTest, LineAdapterActionsByConnectionType) {
  DeviceRegistry.devices.push_back(Made(1, "Serial", "com3", "5"));
  // The "sudp" connection is the one that the adapter actions accept here; the plain COM port
  // above is refused.
  DeviceRegistry.devices.push_back(Made(1, "Ethernet", "sudp,10.0.0.5:1030,7:0:0", "5"));
  auto list = MakeList();
  list->list_devices->clearSelection();
  // Each expected box is queued just before its trigger, which ties every message to one action.
  boxes_.Expect("Вы не выбрали прибор", IDOK);
  list->act_drbf_test->trigger();
  Select(*list, {"Serial"});
  boxes_.Expect("Эта функция недоступна для данного типа подключения", IDOK);
  list->act_drbf_test->trigger();
  // The setup action runs the instrument's own setup instead.
  boxes_.Expect("Этот прибор не подлежит настройке", IDOK);
  list->act_drbf_setup->trigger();
  Select(*list, {"Ethernet"});
  // The accepted setup gets as far as opening the adapter's own window, and that family is not
  // registered here either.
  boxes_.Expect("Окно прибора \"ДРБФ-Е\" не поддерживается: семейство приборов этого типа не зарегистрировано", IDOK);
  list->act_drbf_setup->trigger();
  EXPECT_EQ(boxes_.Shown().size(), 4u);
}

TEST_F(DeviceListTest, F9StartsTheBatchOfAllAndTheButtonFollowsIt) {
  // Answers each request as an LBN-E without a fault would, so the first instrument passes the
  // link test over a real loopback socket.
  testsupport::LoopbackUdpPeer peer([](const testsupport::Bytes& in) {
    return std::vector<testsupport::Bytes>{sim::LbneAnswer(in, sim::InstrumentFault::kNone)};
  });
  const std::string conn = "udp,127.0.0.1:" + std::to_string(peer.port()) + ",300";
  DeviceRegistry.devices.push_back(Made(13, "L1", conn, ""));
  // Nothing in this test listens on port 9, so this instrument covers the silent case in the same
  // batch.
  DeviceRegistry.devices.push_back(Made(13, "L2", "udp,127.0.0.1:9,100", ""));
  auto list = MakeList();
  list->act_all_check_connection->trigger();
  // The trigger returns while the batch is still going, so the state during the run can be
  // examined before any events are pumped.
  ASSERT_TRUE(list->BatchRunning());
  EXPECT_EQ(list->batch_button->defaultAction(), list->act_stop_all_check_connection);
  EXPECT_FALSE(list->act_new_device->isEnabled());
  EXPECT_TRUE(list->act_stop_all_check_connection->isEnabled());
  EXPECT_FALSE(list->act_stop_all_check_connection_force->isEnabled());
  // The end of the batch is noticed through the event loop; a plain wait here would block the
  // thread that has to handle it.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !list->BatchRunning(); }));
  EXPECT_EQ(list->batch_button->defaultAction(), list->act_all_check_connection);
  EXPECT_TRUE(list->act_new_device->isEnabled());
  EXPECT_EQ(DeviceRegistry.devices[0]->status, kStatusAnswered);
  EXPECT_EQ(DeviceRegistry.devices[1]->status, kStatusNoAnswer);
  // Looked up by name, because the row follows the sort: in descending order L2 stands above L1.
  const QList<QTreeWidgetItem*> silent = list->list_devices->findItems("L2", Qt::MatchExactly, 0);
  ASSERT_EQ(silent.size(), 1);
  EXPECT_EQ(silent.front()->text(7), U("Нет UDP ответа"));
  EXPECT_GE(saves_, 1);
}

TEST_F(DeviceListTest, ClosingTheListDuringASerialExchangeDoesNotWaitForIt) {
  // An SPT943 that never answers, at 9600 baud: its link test would take
  // two seconds (a second at 9600, another after switching to 2400).
  testsupport::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  // Makes the pseudo-terminal reachable as COM77, the port in the instrument's connection string
  // below.
  pty.MapAsCom(77);
  pty.StartSilent();
  DeviceRegistry.devices.push_back(Made(10, "SPT", "com77,6:0:0", "1"));
  auto list = MakeList();
  list->show();
  list->act_all_check_connection->trigger();
  ASSERT_TRUE(list->BatchRunning());
  // The request (ending with 16) has gone out: the answer is being waited for.
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] {
        // Waiting for the final byte of the request makes sure the window is closed in the middle
        // of the wait for an answer, not before the exchange began.
        const testsupport::Bytes got = pty.Received();
        return !got.empty() && got.back() == 0x16;
      }));
  QElapsedTimer closing;
  closing.start();
  EXPECT_TRUE(list->close());
  // The bound lies well below the first one-second wait, so a close that sat through even that one
  // would fail.
  EXPECT_LT(closing.elapsed(), 600);
  EXPECT_FALSE(list->BatchRunning());
  // The registry can still be read here: close() ends the batch, but the instruments live until
  // the window object is destroyed.
  EXPECT_EQ(DeviceRegistry.devices[0]->status, kStatusNoAnswer);
  EXPECT_GE(saves_, 1);
}

TEST_F(DeviceListTest, WheelMovesTheFocusRowAndExploreNeedsAnExistingFolder) {
  // Added in descending order to match the default sort, so row 0 is "C", the instrument given the
  // missing folder.
  for (const char* name : {"C", "B", "A"}) DeviceRegistry.devices.push_back(Made(1, name, "com3", "1"));
  DeviceRegistry.devices[0]->set_dir(dir_.File("missing"));
  auto list = MakeList();
  list->show();
  list->activateWindow();
  list->list_devices->setFocus();
  // Focus arrives through the event loop after activation, so the test waits for it before turning
  // the wheel.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return list->list_devices->hasFocus(); }));
  list->list_devices->setCurrentItem(list->list_devices->topLevelItem(0));
  // One wheel notch is 120 in Qt, and a negative value turns towards the user and moves down a
  // row. The event goes to the viewport, which is where an item view receives the wheel.
  auto wheel = [&](int delta) {
    const QPointF at(10, 10);
    QWheelEvent event(at, list->list_devices->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->list_devices->viewport(), &event);
  };
  wheel(-120);
  EXPECT_EQ(list->list_devices->indexOfTopLevelItem(list->list_devices->currentItem()), 1);
  wheel(-120);
  wheel(-120);  // stays on the last row
  EXPECT_EQ(list->list_devices->indexOfTopLevelItem(list->list_devices->currentItem()), 2);
  // Two notches down at the bottom moved one row, yet a single notch up leaves the last row at
  // once: the extra turn is not stored.
  wheel(120);
  EXPECT_EQ(list->list_devices->indexOfTopLevelItem(list->list_devices->currentItem()), 1);
  Select(*list, {"C"});
  // The path was named but never created, so the action has to report it instead of opening it.
  boxes_.Expect("Директории " + dir_.File("missing") + " не существует", IDOK);
  list->act_explore->trigger();
}

TEST_F(DeviceListTest, EnglishInterfaceCaptions) {
  EnglishUi = true;
  DeviceRegistry.devices.push_back(Made(1, "A", "com3", "1"));
  auto list = MakeList();
  EnglishUi = false;
  QStringList headers;
  for (int c = 0; c < list->list_devices->columnCount(); ++c) headers << list->list_devices->headerItem()->text(c);
  EXPECT_EQ(headers, (QStringList{"Name", "Type", "Connection", "Address", "S/N", "Directopy", "Time", "Last error"}));
  // The group title with its count is composed during a refill, so the flag must be on for this
  // call too; the menu and action texts checked below were set when the window was built.
  EnglishUi = true;
  list->RefillList();
  EnglishUi = false;
  EXPECT_EQ(list->group_devices->title(), "Devices [1]");
  QStringList menus;
  for (QAction* a : list->menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{"&File", "&Mode"}));
  EXPECT_EQ(list->act_change_mode->text(), "FNV-[RS/TP/E]");
  EXPECT_EQ(list->act_change_mode_fnvt->text(), "FNV-[T/M/ME/PK]");
}

}  // namespace
