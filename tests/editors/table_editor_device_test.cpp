// The equipment-table editor's controller exchanges against the controller
// simulator on a pseudo-terminal: reading the states of all rows (F3), one
// row and the link quality; the poll and guard switches and the channel
// commands; the auto-refresh pause; and no nested exchange when the window's
// timer ticks while an exchange lets messages run.

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "editor_site.h"
#include "editors/table_editor_exchanges.h"
#include "editors/ui/table_editor_form.h"
#include "foundation/ui/grid_fit.h"
#include "link/controller_connection.h"
#include "link/exchange_spy.h"
#include "platform/codepage.h"
#include "services/current_connection.h"
#include "siteio/equipment_table_read.h"
#include "siteio/site_connection.h"
#include "sim/controller_pty.h"
#include "sim/controller_sim.h"
#include "site/equipment_table_file.h"
#include "support/progress_recorder.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"

namespace {

constexpr int kTableEditorCom = 61;

// The controller's rows: the rows of the site's file, some with live states
// of their own.
std::array<sim::Row, 20> ControllerRows() {
  TZVDList table(256);
  TChannelList channels(300);
  ReadObjectCfg(testsupport::SourceFile("tests/site/data/object.cfg"), &table, &channels);
  std::array<sim::Row, 20> rows{};
  for (int i = 0; i < 20 && i < table.count(); ++i)
    std::copy(table.at(i).Bytes(), table.at(i).Bytes() + 8, rows[i].begin());
  rows[0][3] = 0x90;  // alarm, armed
  rows[0][4] = 22;
  rows[0][5] = 0x01;  // loop 1
  rows[2][5] = 0x06;
  rows[4][3] = 0x10;
  rows[6][4] = 5;
  return rows;
}

// Made on first use: the source folder is known only once the test program
// runs, not while its statics are initialised.
const std::array<sim::Row, 20>& Rows() {
  static const std::array<sim::Row, 20> rows = ControllerRows();
  return rows;
}

uint32_t g_table_editor_now = 0;
uint32_t g_step = 0;
uint32_t TableEditorFakeTicks() {
  const uint32_t now = g_table_editor_now;
  g_table_editor_now += g_step;
  return now;
}

// The progress seam of the shell as the exchanges see it; every pump of
// messages can run the editor's timer, as a real tick would.
struct TickingRecorder : testsupport::ProgressRecorder {
  void ProcessMessagesThrottled() override {
    ++pumps;
    if (form) form->TimerTimer();
  }
  TCfgEditForm* form = nullptr;
};

// The controller spy sees every byte while the exchange runs; here each
// byte runs the editor's timer, as a tick that arrives while messages run.
struct TableEditorTickingSpy : ControllerSpySink {
  TableEditorTickingSpy() { previous = spy::SetControllerSpySink(this); }
  ~TableEditorTickingSpy() override { spy::SetControllerSpySink(previous); }
  void AddBytes(const uint8_t*, int32_t, const uint8_t*, int32_t) override { Tick(); }
  void AddByte(uint8_t, uint16_t) override { Tick(); }
  void AddText(const std::string&) override {}
  void Tick() {
    // Another window's exchange lets messages run only once it holds the
    // connection (its BeginUse has opened and connected the port).
    if (only_while_busy && !(CurrentConnection && CurrentConnection->busy())) return;
    ++ticks;
    if (form) form->TimerTimer();
  }
  ControllerSpySink* previous = nullptr;
  TCfgEditForm* form = nullptr;
  bool only_while_busy = false;
  int ticks = 0;
};

class TableEditorExchanges : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    ASSERT_TRUE(controller_.pty.ok());
    controller_.sim.WithState([](sim::ControllerState& s) {
      s.device_count = static_cast<uint8_t>(Rows().size());
      for (size_t i = 0; i < Rows().size(); ++i) s.rows[i] = Rows()[i];
      s.link_stats[3] = {255, 7, 0};
      s.channel_values[0 | (1 << 8)] = {0x34, 0x02};  // row 0, loop 1: "x"
      return 0;
    });
    controller_.MapAsCom(kTableEditorCom);
    SiteRecords[0].ConnectionKind = 0;
    SiteRecords[0].SerialText = std::to_string(kTableEditorCom);
    const SConnectResult connected = siteio::ConnectToSite(0);
    ASSERT_TRUE(connected.ok) << connected.status;
    form_ = new TCfgEditForm(nullptr, true, 0, 0);
    form_->setAttribute(Qt::WA_DeleteOnClose, false);
    form_->show();
    recorder_.form = form_;
    editors::ResetExchangeCounters();
  }
  void TearDown() override {
    recorder_.form = nullptr;
    delete form_.data();
    siteio::DeleteCurrentConnection();
  }
  std::string OperatorLog() const { return cp::Cp1251ToUtf8(testsupport::ReadFileBytes(site_.data().File("operator.log"))); }
  size_t Count(const std::string& text) const {
    const std::string log = OperatorLog();
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
  std::vector<std::pair<uint8_t, uint8_t>> Commands() {
    return controller_.sim.WithState([](sim::ControllerState& s) { return s.device_commands; });
  }

  testsupport::EditorSite site_;
  sim::ControllerOnPty controller_{400};
  TickingRecorder recorder_;
  QPointer<TCfgEditForm> form_;
};

TEST_F(TableEditorExchanges, F3ReadsEveryRowAndItsLinkQuality) {
  ASSERT_TRUE(form_->aRegenAll->isEnabled());
  ASSERT_TRUE(form_->AutoRegenAllBox->isEnabled());
  form_->aRegenAll->trigger();
  ASSERT_FALSE(recorder_.statuses.empty());
  EXPECT_EQ(recorder_.statuses.back(), "ОК");
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    const SZvdRow& row = form_->data().Table.at(i);
    EXPECT_EQ(row.STATE, Rows()[i][3]);
    EXPECT_EQ(static_cast<uint8_t>(row.TEMP), Rows()[i][4]);
    EXPECT_EQ(row.ADD, Rows()[i][5]);
  }
  QTreeWidgetItem* first = form_->ListView->topLevelItem(0);
  EXPECT_EQ(first->text(3), QString::fromUtf8("СО"));
  EXPECT_EQ(first->text(5), "0000000x");  // loop detail of loop 1
  EXPECT_EQ(form_->ListView->topLevelItem(3)->text(7), "100");
  EXPECT_EQ(form_->ListView->topLevelItem(3)->text(8), "7");
  EXPECT_EQ(form_->data().LoopDetails.at("A0C1"), 0x0234);
  EXPECT_EQ(form_->data().LinkStatCount, 20);
  EXPECT_NE(OperatorLog().find("Получено состояние всех датчиков ФНВ: Дом"), std::string::npos);
  EXPECT_NE(OperatorLog().find("Получено качество связи с датчиками ФНВ: Дом"), std::string::npos);
  EXPECT_FALSE(form_->Busy());
  EXPECT_TRUE(form_->ListView->isEnabled());
}

// The read fits the columns to the texts it brought as it ends, once,
// not at each turn of the event loop while it runs.
TEST_F(TableEditorExchanges, F3LeavesTheColumnsFittedToWhatItRead) {
  QTreeWidget* list = form_->ListView;
  for (int c = 0; c < list->columnCount(); ++c) list->setColumnWidth(c, 8);
  form_->aRegenAll->trigger();
  ASSERT_EQ(form_->data().LinkStatCount, 20);
  // No turn of the event loop since the click.
  for (int c = 0; c < list->columnCount(); ++c) {
    SCOPED_TRACE(c);
    EXPECT_GE(list->columnWidth(c), foundation::ColumnNeed(list, c));
  }
}

// A read that brings what the list shows draws no row again (the pictures
// and texts stay as they are) and still leaves the columns fitted; a state
// that changed shows in its row.
TEST_F(TableEditorExchanges, F3RedrawsOnlyTheRowsWhoseStateChanged) {
  QTreeWidget* list = form_->ListView;
  form_->aRegenAll->trigger();
  ASSERT_EQ(form_->data().LinkStatCount, 20);
  for (int c = 0; c < list->columnCount(); ++c) list->setColumnWidth(c, 8);
  std::vector<int> changed_rows;
  const QMetaObject::Connection watch = QObject::connect(
      list->model(), &QAbstractItemModel::dataChanged, list,
      [&](const QModelIndex& top_left) { changed_rows.push_back(list->itemFromIndex(top_left)->data(0, Qt::UserRole).toInt()); });

  form_->aRegenAll->trigger();
  EXPECT_TRUE(changed_rows.empty()) << changed_rows.size() << " changes, the first in row " << changed_rows.front();
  for (int c = 0; c < list->columnCount(); ++c) {
    SCOPED_TRACE(c);
    EXPECT_GE(list->columnWidth(c), foundation::ColumnNeed(list, c));
  }

  QTreeWidgetItem* item = form_->ItemOfRow(4);
  ASSERT_NE(item, nullptr);
  const qint64 picture = item->icon(0).cacheKey();
  controller_.sim.WithState([](sim::ControllerState& s) {
    s.rows[4][3] = 0x90;  // alarm, armed
    return 0;
  });
  form_->aRegenAll->trigger();
  QObject::disconnect(watch);
  EXPECT_EQ(item->text(3), QString::fromUtf8("СО"));
  EXPECT_NE(item->icon(0).cacheKey(), picture);
  ASSERT_FALSE(changed_rows.empty());
  EXPECT_TRUE(std::all_of(changed_rows.begin(), changed_rows.end(), [](int row) { return row == 4; }));
}

TEST_F(TableEditorExchanges, RowsReadAndWrittenAndAWrongRowEcho) {
  form_->FocusRow(4);
  form_->aReadStringExecute();
  EXPECT_EQ(recorder_.statuses.back(), "ОК");
  EXPECT_EQ(form_->data().Table.at(4).STATE, 0x10);
  EXPECT_TRUE(form_->data().Table.IsModified());
  // The controller answers another row: the failure text, the row unchanged.
  controller_.sim.WithState([](sim::ControllerState& s) {
    s.rows[4][3] = 0x80;
    return 0;
  });
  controller_.sim.SetFault(sim::Fault::kWrongRow, 1);
  form_->aReadStringExecute();
  EXPECT_EQ(recorder_.statuses.back(), "Сбой обмена с ФНВ: вероятно идет одновременный опрос ФНВ ?");
  EXPECT_EQ(form_->data().Table.at(4).STATE, 0x10);
  // Writing a contact hub's row clears its call-unit bit on both sides.
  form_->FocusRow(0);
  SZvdRow hub = form_->data().Table.at(0);
  hub.ADD = 0x11;
  form_->data().Table.UpdateRow(0, hub);
  form_->aWriteStringExecute();
  EXPECT_EQ(recorder_.statuses.back(), "ОК");
  EXPECT_EQ(form_->data().Table.at(0).ADD, 0x01);
  EXPECT_EQ(controller_.sim.WithState([](sim::ControllerState& s) { return s.rows[0][5]; }), 0x01);
  EXPECT_NE(OperatorLog().find("Запись строки №0 в таблицу оборудования ФНВ: Дом"), std::string::npos);
}

TEST_F(TableEditorExchanges, PollGuardAndChannelCommands) {
  form_->FocusRow(3);
  form_->aOFF->trigger();
  form_->aOhrOff->trigger();
  EXPECT_EQ(form_->data().Table.at(3).STATE & 0x30, 0x20);
  EXPECT_EQ(form_->ListView->topLevelItem(3)->text(3), QString::fromUtf8("В"));
  form_->aON->trigger();
  form_->aOhrOn->trigger();
  EXPECT_EQ(form_->data().Table.at(3).STATE & 0x30, 0x10);
  testsupport::ScriptedDialogs dialogs;
  // The questions are the input dialog's captions. A channel outside 1..16
  // or a command byte outside 0..255 is refused with the range and sends
  // nothing (channel 0 once switched channel 16, command 300 sent 44).
  dialogs.Expect("", IDOK, "0");
  dialogs.Expect("Значение «0» не принято: введите число от 1 до 16", IDOK);
  dialogs.Expect("", IDOK, "3");
  dialogs.Expect("", IDOK, "300");
  dialogs.Expect("Значение «300» не принято: введите число от 0 до 255", IDOK);
  dialogs.Expect("", IDOK, "44");
  form_->aUprON->trigger();
  form_->aControlOFF->trigger();
  form_->aRunCmd->trigger();
  form_->aRunCmd->trigger();
  ASSERT_EQ(dialogs.Shown().size(), 6u);
  EXPECT_EQ(dialogs.Shown()[0].caption, "Включить канал управления №(1..16)");
  EXPECT_EQ(dialogs.Shown()[0].value, "1");
  EXPECT_EQ(dialogs.Shown()[2].caption, "Выключить канал контроля №(1..16)");
  EXPECT_EQ(dialogs.Shown()[3].caption, "Введите байт команды");
  EXPECT_EQ(dialogs.Shown()[3].value, "0");
  const std::vector<std::pair<uint8_t, uint8_t>> expected = {{3, 48}, {3, 160}, {3, 32}, {3, 144}, {3, 0x52}, {3, 44}};
  EXPECT_EQ(Commands(), expected);
  const std::string log = OperatorLog();
  EXPECT_NE(log.find("Выключение опроса датчика №3 ФНВ: Дом"), std::string::npos);
  EXPECT_NE(log.find("Поставить на охрану датчик №3 ФНВ: Дом"), std::string::npos);
  // The device count, read and set.
  dialogs.Expect("В таблице оборудования 20 устройств.", IDOK);
  form_->aGetDevCount->trigger();
  dialogs.Expect("", IDOK, "300");
  dialogs.Expect("Значение «300» не принято: введите число от 0 до 255", IDOK);
  form_->aSetDevCount->trigger();
  EXPECT_EQ(controller_.sim.WithState([](sim::ControllerState& s) { return s.device_count; }), 20);
  dialogs.Expect("", IDOK, "19");
  dialogs.Expect("В таблице оборудования 19 устройств.", IDOK);
  form_->aSetDevCount->trigger();
  EXPECT_EQ(controller_.sim.WithState([](sim::ControllerState& s) { return s.device_count; }), 19);
}

TEST_F(TableEditorExchanges, AutoRefreshWaitsItsPauseAndMenusStopIt) {
  form_->SetTickSource(&TableEditorFakeTicks);
  form_->AutoRegenAllBox->setChecked(true);
  // A quick read: the next one at the first tick more than 2000 ms after it.
  g_table_editor_now = 10000;
  g_step = 0;
  form_->TimerTimer();
  EXPECT_EQ(form_->data().RegenStartTick, 10000u);
  EXPECT_EQ(Count("Получено состояние всех датчиков"), 1u);
  g_table_editor_now = 12000;
  form_->TimerTimer();
  EXPECT_EQ(Count("Получено состояние всех датчиков"), 1u);
  g_table_editor_now = 12001;
  form_->TimerTimer();
  EXPECT_EQ(Count("Получено состояние всех датчиков"), 2u);
  // A read of 3500 ms: the next one more than 3500 ms after its end.
  g_table_editor_now = 20000;
  g_step = 3500;
  form_->TimerTimer();  // the timer's own tick, then the read's start and end
  EXPECT_EQ(form_->data().RegenEndTick - form_->data().RegenStartTick, 3500u);
  EXPECT_EQ(Count("Получено состояние всех датчиков"), 3u);
  g_step = 0;
  g_table_editor_now = form_->data().RegenEndTick + 3500;
  form_->TimerTimer();
  EXPECT_EQ(Count("Получено состояние всех датчиков"), 3u);
  g_table_editor_now += 1;
  form_->TimerTimer();
  EXPECT_EQ(Count("Получено состояние всех датчиков"), 4u);
  // Opening a menu stops both refreshes.
  form_->AutoRegenCurrentBox->setChecked(true);
  emit form_->CommandsMenu->aboutToShow();
  EXPECT_FALSE(form_->AutoRegenAllBox->isChecked());
  EXPECT_FALSE(form_->AutoRegenCurrentBox->isChecked());
}

TEST_F(TableEditorExchanges, ATimerTickDuringAnExchangeStartsNoSecondOne) {
  form_->FocusRow(0);
  form_->AutoRegenAllBox->setChecked(true);
  form_->AutoRegenCurrentBox->setChecked(true);
  TableEditorTickingSpy spy;
  spy.form = form_;
  form_->aRegenAll->trigger();
  spy.form = nullptr;
  EXPECT_GT(spy.ticks, 100);
  EXPECT_EQ(editors::MostExchangesInFlight(), 1);
  EXPECT_EQ(editors::ExchangesInFlight(), 0);
  EXPECT_EQ(Count("Получено состояние всех датчиков"), 1u);
  // While busy the window cannot be closed and its actions are off.
  form_->SetBusy(true);
  EXPECT_FALSE(form_->close());
  EXPECT_FALSE(form_->aRegenAll->isEnabled());
  EXPECT_TRUE(form_->BreakButton->isEnabled());
  form_->SetBusy(false);
  EXPECT_TRUE(form_->aRegenAll->isEnabled());
}

// The main window's table read lets messages run while it exchanges; the
// editor's timer then finds the connection busy with another window's
// exchange and starts nothing, so the read gets every row. Once the read is
// over the next tick refreshes as before.
TEST_F(TableEditorExchanges, ATickDuringTheMainWindowsReadStartsNothing) {
  g_table_editor_now = 100000;
  g_step = 0;
  form_->SetTickSource(&TableEditorFakeTicks);
  form_->FocusRow(0);
  form_->AutoRegenAllBox->setChecked(true);
  form_->AutoRegenCurrentBox->setChecked(true);
  TableEditorTickingSpy spy;
  spy.form = form_;
  spy.only_while_busy = true;
  const STableReadResult result = siteio::ReadEquipmentTableOfSite(*CurrentConnection, 0);
  spy.form = nullptr;
  EXPECT_GT(spy.ticks, 100);
  EXPECT_TRUE(result.ok) << result.status;
  EXPECT_EQ(result.rows, static_cast<int>(Rows().size()));
  EXPECT_EQ(editors::MostExchangesInFlight(), 0);
  EXPECT_EQ(Count("Получено состояние всех датчиков"), 0u);
  EXPECT_FALSE(CurrentConnection->busy());
  form_->TimerTimer();
  EXPECT_EQ(Count("Получено состояние всех датчиков"), 1u);
}

TEST_F(TableEditorExchanges, AControllerThatStopsAnsweringKeepsTheEditedRows) {
  form_->FocusRow(3);
  form_->AddrEdit->setValue(77);
  const SZvdRow before = form_->data().Table.at(9);
  controller_.sim.SetFault(sim::Fault::kNoReply);
  form_->aRegenAll->trigger();
  controller_.sim.SetFault(sim::Fault::kNone);
  ASSERT_FALSE(recorder_.statuses.empty());
  EXPECT_NE(recorder_.statuses.back(), "ОК");
  EXPECT_EQ(recorder_.statuses.back(), ErrorText(CurrentConnection->GetLastError()));
  EXPECT_EQ(form_->data().Table.at(3).ADDR, 77);
  EXPECT_TRUE(form_->data().Table.at(9) == before);
  EXPECT_FALSE(form_->Busy());
  EXPECT_TRUE(form_->ListView->isEnabled());
  EXPECT_TRUE(form_->CancelButton->isEnabled());
  EXPECT_EQ(Count("Получено состояние всех датчиков"), 0u);
}

// "Прошить строку конфигурации в ФНВ": what the engineer edits (address,
// type, settings) goes as edited; the live bytes the controller keeps
// (STATE with the poll-off and guard bits, TEMP, ADD) go back as the
// controller has them at the write, read just before it, whatever the
// editor's row holds from the site's file or an earlier poll. A row the
// controller does not give writes nothing and says so.
struct RowWriteCase {
  const char* name;
  int row;
  bool polled_first;               // Ctrl+F3 before the change behind the window's back
  std::array<uint8_t, 3> present;  // STATE, TEMP, ADD in the controller at the write
  enum class Read { kAnswered, kSilent, kOtherRow } read;
  std::array<uint8_t, 3> written;  // STATE, TEMP, ADD expected in the controller after it
};

const RowWriteCase kRowWriteCases[] = {
    // The site's file says polled and armed; another operator switched the
    // polling off since.
    {"row_of_the_file", 3, false, {0x30, 25, 0x00}, RowWriteCase::Read::kAnswered, {0x30, 25, 0x00}},
    // Polled armed; taken off guard behind the window's back.
    {"polled_then_changed", 3, true, {0x00, 30, 0x02}, RowWriteCase::Read::kAnswered, {0x00, 30, 0x02}},
    // A contact hub whose polling was switched on again (the file says off)
    // with its call unit sounding: the call unit is silenced, the rest kept.
    {"hub_call_unit", 1, false, {0x10, 20, 0x13}, RowWriteCase::Read::kAnswered, {0x10, 20, 0x03}},
    // Changed, then the controller gives no row: nothing written.
    {"polled_then_silent", 3, true, {0x30, 31, 0x00}, RowWriteCase::Read::kSilent, {0x30, 31, 0x00}},
    {"another_row_answered", 1, true, {0x00, 18, 0x10}, RowWriteCase::Read::kOtherRow, {0x00, 18, 0x10}},
};

TEST_F(TableEditorExchanges, AWrittenRowCarriesTheControllersLiveBytes) {
  const sim::CommandSpec read_row = controller_.sim.Command(52);
  for (const RowWriteCase& c : kRowWriteCases) {
    SCOPED_TRACE(c.name);
    const int n = c.row;
    form_->FocusRow(n);
    if (c.polled_first) {
      form_->aRegen->trigger();
      ASSERT_EQ(recorder_.statuses.back(), "ОК");
    }
    const SZvdRow shown = form_->data().Table.at(n);
    // The engineer's edits: a new address and another set of channels.
    const uint8_t address = static_cast<uint8_t>(60 + n);
    const uint8_t left = static_cast<uint8_t>(shown.LEFT ^ 0x05);
    form_->AddrEdit->setValue(address);
    SZvdRow edited = form_->data().Table.at(n);
    edited.LEFT = left;
    form_->data().Table.UpdateRow(n, edited);
    // Behind the window's back.
    const sim::Row before = controller_.sim.WithState([&](sim::ControllerState& s) {
      std::copy(c.present.begin(), c.present.end(), s.rows[static_cast<size_t>(n)].begin() + 3);
      return s.rows[static_cast<size_t>(n)];
    });
    testsupport::ScriptedDialogs dialogs;
    const bool read = c.read == RowWriteCase::Read::kAnswered;
    if (c.read == RowWriteCase::Read::kSilent) {
      controller_.sim.RemoveCommand(52);
      // The engineer gives the exchange up.
      dialogs.Expect("попыток обмена истекло, продолжить ?", IDNO);
    }
    if (c.read == RowWriteCase::Read::kOtherRow) controller_.sim.SetFault(sim::Fault::kWrongRow, 1);
    if (!read)
      dialogs.Expect("Не удалось прочитать строку №" + std::to_string(n) + " из ФНВ перед записью.\nНичего не записано.",
                     IDOK);
    form_->aWriteString->trigger();
    controller_.sim.SetCommand(52, read_row);
    controller_.sim.SetFault(sim::Fault::kNone);
    const sim::Row after = controller_.sim.WithState([&](sim::ControllerState& s) { return s.rows[static_cast<size_t>(n)]; });
    const SZvdRow stored = form_->data().Table.at(n);
    EXPECT_EQ(after[3], c.written[0]) << "STATE";
    EXPECT_EQ(after[4], c.written[1]) << "TEMP";
    EXPECT_EQ(after[5], c.written[2]) << "ADD";
    if (read) {
      EXPECT_EQ(recorder_.statuses.back(), "ОК");
      const sim::Row expected = {static_cast<uint8_t>(n), address, shown.TYPE, c.written[0], c.written[1],
                                 c.written[2], left, shown.RIGHT};
      EXPECT_EQ(after, expected);
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), stored.Bytes())) << "the table holds what was written";
    } else {
      EXPECT_NE(recorder_.statuses.back(), "ОК");
      EXPECT_EQ(after, before) << "nothing written";
      EXPECT_TRUE(stored == edited) << "the editor's row stays as edited";
    }
    EXPECT_FALSE(form_->Busy());
  }
  EXPECT_EQ(Count("Запись строки №3 в таблицу оборудования ФНВ: Дом"), 2u);
  EXPECT_EQ(Count("Запись строки №1 в таблицу оборудования ФНВ: Дом"), 1u);
}

}  // namespace
