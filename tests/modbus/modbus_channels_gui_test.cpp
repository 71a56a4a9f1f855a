// The channel view of the Modbus variables window, offscreen, against the
// libmodbus TCP slave: tiles loaded from the variable file and polled on
// the page " Каналы ", the recorder text on the page " device.ini", the
// table's channel columns and the variable panel, a tile created from the
// panel, and the view switched off again; screenshots of both pages.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>

#include <unistd.h>

#include <string>

#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "link/raw_serial_connection.h"
#include "link/remote_com.h"
#include "modbus/channel_tiles.h"
#include "modbus/ui/channel_tile_frame.h"
#include "modbus/ui/modbus_dialogs.h"
#include "modbus/ui/modbus_find_form.h"
#include "modbus/ui/modbus_form.h"
#include "services/current_connection.h"
#include "sim/modbus_tcp_slave_sim.h"
#include "sim/romb4_tcp_sim.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "support/event_pump.h"

namespace {

void ChanViewPump() {
  for (int k = 0; k < 20; ++k) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    usleep(2000);
  }
}

class ModbusChannelView : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    DataFolder = dir_.path();
    PositionFileName = dir_.File("position.ini");
    ParamsIni = new TFastIniFile(dir_.File("params.ini"));
  }
  void TearDown() override {
    foundation::SetModalRunner(nullptr);
    delete CurrentConnection;
    CurrentConnection = nullptr;
    delete ParamsIni;
    ParamsIni = nullptr;
  }

  testsupport::TempDir dir_;
  testsupport::ScopedDataFolder saved_folders_;
};

TEST_F(ModbusChannelView, TilesPollAndDescribeTheSlave) {
  sim::ModbusTcpSlaveSim slave;
  ASSERT_TRUE(slave.ok());
  CurrentConnection = new TRawRS232Connection(kPortRawTcp, "127.0.0.1", slave.port());
  ParamsIni->WriteBool("FModbus", "ComModbus", false);
  ParamsIni->WriteBool("FModbus", "ShowVar", true);
  // The recorder's device index of the text, as the window keeps it.
  ParamsIni->WriteInteger("FModbus", "Index", 1);
  {
    modbus::VariableTable table;
    table.Append(10, modbus::kHoldingRegisters, "Давление");
    table.Append(11, modbus::kHoldingRegisters, "");
    table.MutableRow(0).channel = "U";
    modbus::VariableFile extra;
    modbus::TileRecord u;
    u.number = 0;
    u.address = 10;
    u.reg_type = modbus::kRegU;
    u.chan_type = modbus::kChanFloat;
    u.comment = "Счётчик";
    modbus::TileRecord bit;
    bit.number = 1;
    bit.address = 2;
    bit.func_type = modbus::kTileCoils;
    bit.chan_type = modbus::kChanBit;
    bit.comment = "Флаг";
    extra.tiles = {bit, u};
    ASSERT_TRUE(modbus::SaveVariables(dir_.File("Default.modbus"), table, extra, true));
  }
  TFModbus form(nullptr, 1);
  form.resize(1000, 520);
  form.show();
  ASSERT_TRUE(form.mGorKevServer->isChecked());
  ASSERT_EQ(form.PageControl1->count(), 3);
  EXPECT_EQ(form.StringGrid1->columnCount(), 7);
  ASSERT_EQ(form.Tiles().Count(), 2);
  EXPECT_EQ(form.Tiles().Get(0)->Number(), 0) << "sorted by number";
  EXPECT_EQ(form.LabelChanError->text(), "");

  // The table read fills the channel column of the U row.
  form.BitBtnRenew->click();
  EXPECT_EQ(form.StringGrid1->item(1, 6)->text(),
            QString::number((1010u << 16) | 1011u) + " (0x03F203F3)");

  // The channel page polls the tiles.
  form.PageControl1->setCurrentWidget(form.TabSheetChannels);
  slave.ClearRequests();
  form.BitBtnRenew->click();
  EXPECT_EQ(slave.Requests().size(), 2u);
  EXPECT_EQ(form.Tiles().Get(0)->ValueText(), std::to_string((1010u << 16) | 1011u) + ".0");
  EXPECT_EQ(form.Tiles().Get(1)->ValueText(), "1");
  ChanViewPump();
  EXPECT_FALSE(testsupport::Screenshot(form, "modbus_channel_tiles").empty());

  // The recorder text.
  form.PageControl1->setCurrentWidget(form.TabSheetDeviceIniShow);
  const QString text = form.Memo1->toPlainText();
  EXPECT_TRUE(text.contains("PORT=\"TCP:127.0.0.1:" + QString::number(slave.port()) + "\"")) << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromUtf8("REG1.0=\"400011,U->FLOAT\"\t\t\t;Счётчик")));
  EXPECT_TRUE(text.contains(QString::fromUtf8("WREG1.1=\"\"C3\",W->BIT,0\"\t\t\t;Флаг")));
  ChanViewPump();
  EXPECT_FALSE(testsupport::Screenshot(form, "modbus_device_ini_text").empty());

  // A typed address of the variable panel is read whole: a slip or a
  // number out of range shows no value and makes no tile, with a box naming
  // the text and the range.
  form.PageControl1->setCurrentIndex(0);
  form.ComboBoxMdbs->setCurrentIndex(modbus::kHoldingRegisters);
  form.ComboBoxGkChan->setCurrentIndex(modbus::kRegW + 1);
  for (const char* typed : {"10x", "abc", "", "65536", "-1"}) {
    SCOPED_TRACE(typed);
    form.EditVarAdr->setText(QString::fromUtf8(typed));
    form.ShowChannelVariable();
    EXPECT_EQ(form.LabelVar->text(), QString::fromUtf8("Адрес?"));
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect(std::string("Значение «") + typed + "» не принято: введите число от 0 до 65535", IDOK);
    form.ButtonCreateChan->click();
    EXPECT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(form.Tiles().Count(), 2);
  }

  // A tile from the variable panel takes the row's description.
  form.EditVarAdr->setText("10");
  EXPECT_EQ(form.LabelVar->text(), "1010");
  form.ButtonCreateChan->click();
  ASSERT_EQ(form.Tiles().Count(), 3);
  TFrameModBusChan* created = form.Tiles().Selected();
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->Number(), 2);
  EXPECT_EQ(created->Comment(), "Давление");
  EXPECT_EQ(created->ChanType(), modbus::kChanWord);
  EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheetChannels);

  // The view off: 5 columns, no channel pages; the setting is kept.
  form.mGorKevServer->trigger();
  EXPECT_EQ(form.PageControl1->count(), 1);
  EXPECT_EQ(form.StringGrid1->columnCount(), 5);
  EXPECT_FALSE(ParamsIni->ReadBool("FModbus", "ShowVar", true));
  form.BitBtnClose->click();
  modbus::VariableTable again;
  modbus::VariableFile extra;
  bool channels = false;
  ASSERT_TRUE(modbus::LoadVariables(dir_.File("Default.modbus"), &again, &extra, &channels));
  EXPECT_EQ(extra.tiles.size(), 3u);
}

// The "Канал" sub-menu of the channel page: off without a selected tile;
// each item sets the selected tile's register and channel types and the
// tile's layout follows.
TEST_F(ModbusChannelView, ChannelSubMenuSetsTheSelectedTileTypes) {
  sim::ModbusTcpSlaveSim slave;
  ASSERT_TRUE(slave.ok());
  CurrentConnection = new TRawRS232Connection(kPortRawTcp, "127.0.0.1", slave.port());
  ParamsIni->WriteBool("FModbus", "ComModbus", false);
  ParamsIni->WriteBool("FModbus", "ShowVar", true);
  TFModbus form(nullptr, 1);
  form.show();
  form.PageControl1->setCurrentWidget(form.TabSheetChannels);
  form.pmAddChan->trigger();
  form.pmAddChan->trigger();
  ASSERT_EQ(form.Tiles().Count(), 2);
  form.PopupMenuChanPopup();
  EXPECT_FALSE(form.pmChanType->isEnabled()) << "no tile selected";
  TFrameModBusChan* tile = form.Tiles().Get(1);
  form.Tiles().Select(tile);
  form.PopupMenuChanPopup();
  ASSERT_TRUE(form.pmChanType->isEnabled());
  EXPECT_TRUE(form.ChannelsMenu->actions().contains(form.pmChanType->menuAction()));

  struct Case {
    const char* group;
    const char* item;
    int32_t reg_type;
    int32_t chan_type;
  };
  const Case cases[] = {
      {"Регистр", "В целое число", modbus::kRegS, modbus::kChanInteger},
      {"Регистр", "В тип WORD", modbus::kRegW, modbus::kChanWord},
      {"Регистр", "Один бит из регистра в BYTE", modbus::kRegW, modbus::kChanBit},
      {"Регистр", "В тип BOOLEAN", modbus::kRegW, modbus::kChanBoolean},
      {"Два регистра", "В целое число", modbus::kRegI, modbus::kChanInteger},
      {"Два регистра", "В беззнаковое целое число", modbus::kRegU, modbus::kChanInteger},
      {"Два регистра", "В плавающее число", modbus::kRegF, modbus::kChanSDouble},
  };
  auto find_item = [&](const char* group, const char* item) -> QAction* {
    for (QAction* g : form.pmChanType->actions()) {
      if (!g->menu() || g->text() != QString::fromUtf8(group)) continue;
      for (QAction* a : g->menu()->actions()) {
        if (a->text() == QString::fromUtf8(item)) return a;
      }
    }
    return nullptr;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.group) + " / " + c.item);
    QAction* action = find_item(c.group, c.item);
    ASSERT_NE(action, nullptr);
    action->trigger();
    EXPECT_EQ(tile->RegType(), c.reg_type);
    EXPECT_EQ(tile->ChanType(), c.chan_type);
    EXPECT_EQ(form.Tiles().Get(0)->ChanType(), modbus::kChanWord) << "the other tile is untouched";
  }
  // The last item gives a floating channel: multiplier and addend show.
  EXPECT_TRUE(tile->EditMul->isVisibleTo(tile));
  EXPECT_FALSE(tile->ComboBoxBitNum->isVisibleTo(tile));
  find_item("Регистр", "Один бит из регистра в BYTE")->trigger();
  EXPECT_FALSE(tile->EditMul->isVisibleTo(tile));
  EXPECT_TRUE(tile->ComboBoxBitNum->isVisibleTo(tile));
  // Nothing selected: the items change nothing.
  form.Tiles().Select(nullptr);
  find_item("Два регистра", "В целое число")->trigger();
  EXPECT_EQ(tile->RegType(), modbus::kRegW);
  form.reject();
}

// The channel type menu of the table's column 5: a double click there pops
// it up with the row's type checked; an item writes the row's letter, sets
// the panel's data type and shows the channel value at once.
TEST_F(ModbusChannelView, ColumnFiveMenuSetsTheRowsChannelType) {
  CurrentConnection = new TRawRS232Connection();
  ParamsIni->WriteBool("FModbus", "ShowVar", true);
  TFModbus form(nullptr, 1);
  form.show();
  form.Table().Append(10, modbus::kHoldingRegisters, "");
  form.Table().Append(11, modbus::kHoldingRegisters, "");
  form.Table().SetVariableValue(0, 0x3F80);
  form.Table().SetVariableValue(1, 0);
  form.Table().SetReadMark(0, 2);
  form.Table().SetReadMark(1, 2);
  form.ShowTable();
  ASSERT_EQ(form.StringGrid1->columnCount(), 7);
  ASSERT_NE(form.PopupMenuRType, nullptr);
  const QList<QAction*> items = form.PopupMenuRType->actions();
  ASSERT_EQ(items.size(), 7);
  EXPECT_EQ(items[0]->text(), QString::fromUtf8("Нет"));
  EXPECT_EQ(items[3]->text(), QString::fromUtf8("F - 32-х битное значение с плавающей точкой (одинарная точность)"));
  EXPECT_EQ(items[6]->text(), QString::fromUtf8("D - 64-х битное значение с плавающей точкой (двойная точность)"));

  form.StringGrid1DblClick(1, 5);
  ChanViewPump();
  EXPECT_TRUE(form.PopupMenuRType->isVisible());
  EXPECT_TRUE(items[0]->isChecked()) << "no letter yet";
  form.PopupMenuRType->hide();
  struct Case {
    int item;
    const char* letter;
    const char* value;
  };
  const Case cases[] = {{3, "F", "1.0"}, {1, "W", "16256"}, {4, "I", "1065353216"}, {0, "", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    form.SelectRow(1);
    items[c.item]->trigger();
    EXPECT_EQ(form.Table().Row(0).channel, c.letter);
    EXPECT_EQ(form.StringGrid1->item(1, 5)->text(), QString::fromUtf8(c.letter));
    EXPECT_EQ(form.StringGrid1->item(1, 6)->text(), QString::fromUtf8(c.value));
    EXPECT_EQ(form.ComboBoxGkChan->currentIndex(), c.item);
    EXPECT_EQ(form.Table().Row(1).channel, "") << "the other row is untouched";
  }
  items[5]->trigger();
  form.StringGrid1DblClick(1, 5);
  ChanViewPump();
  EXPECT_TRUE(items[5]->isChecked()) << "the row's own type is checked";
  form.PopupMenuRType->hide();
  form.reject();
}

// "Добавить таблицу в каналы" is offered on a variable row of the channel
// view only: on the row after the last, on an empty table or without the
// channel columns it is off and makes no tile.
TEST_F(ModbusChannelView, AddTableToChannelsOnlyOnAVariableRow) {
  CurrentConnection = new TRawRS232Connection();
  ParamsIni->WriteBool("FModbus", "ShowVar", true);
  TFModbus form(nullptr, 1);
  form.show();
  struct Case {
    const char* name;
    bool channel_view;
    int variables;
    int row;
    bool offered;
  };
  const Case cases[] = {
      {"first variable", true, 2, 1, true},
      {"last variable", true, 2, 2, true},
      {"row after the last", true, 2, 3, false},
      {"empty table", true, 0, 1, false},
      {"channel view off", false, 2, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (form.mGorKevServer->isChecked() != c.channel_view) form.mGorKevServer->trigger();
    form.Table().Clear();
    for (int i = 0; i < c.variables; ++i) {
      form.Table().Append(10 + i, modbus::kHoldingRegisters, "");
      form.Table().MutableRow(i).channel = "W";
    }
    form.ShowTable();
    form.SelectRow(c.row);
    ASSERT_EQ(form.StringGrid1->currentRow(), c.row);
    form.PopupMenu1Popup();
    EXPECT_EQ(form.pmAddGkChans->isEnabled(), c.offered);
    form.pmAddGkChansClick();
    EXPECT_EQ(form.Tiles().Count(), c.offered ? c.variables : 0);
    form.Tiles().Clear();
  }
  form.reject();
}

// The search window from the menu "&Поиск": a refused range, a register
// search of the libmodbus slave, and the found registers added to the table.
TEST_F(ModbusChannelView, RegisterSearchFillsTheTable) {
  sim::ModbusTcpSlaveSim slave;
  ASSERT_TRUE(slave.ok());
  CurrentConnection = new TRawRS232Connection(kPortRawTcp, "127.0.0.1", slave.port());
  ParamsIni->WriteBool("FModbus", "ComModbus", false);
  TFModbus form(nullptr, 1);
  bool searched = false;
  form.run_search = [&](QDialog& dialog) {
    auto& find = static_cast<TModbusFind&>(dialog);
    find.show();
    EXPECT_EQ(find.windowTitle(), QString::fromUtf8("Поиск MODBUS"));
    EXPECT_EQ(find.PageControl1->currentIndex(), 0);
    {
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("Неправильно заданы значения адресов!", IDOK);
      find.EditStart->setText("0");
      find.EditEnd->setText("0");
      find.BitBtnStart->click();
      EXPECT_FALSE(find.Searching());
      // A bound or time that is no whole number of its field starts no
      // search ("2,5" is not 2, 70000 is not register 4464).
      const struct {
        QLineEdit* edit;
        const char* typed;
        const char* refusal;
      } refused[] = {
          {find.EditStart, "2,5", "Значение «2,5» не принято: введите число от 0 до 65535"},
          {find.EditEnd, "70000", "Значение «70000» не принято: введите число от 0 до 65535"},
          {find.EditAdd, "1x", "Значение «1x» не принято: введите число от 1 до 65535"},
          {find.EditTimeOut, "3000,5", "Значение «3000,5» не принято: введите число от 0 до 60000"},
      };
      for (const auto& r : refused) {
        find.EditStart->setText("0");
        find.EditEnd->setText("10");
        find.EditAdd->setText("1");
        find.EditTimeOut->setText("100");
        r.edit->setText(QString::fromUtf8(r.typed));
        dialogs.Expect(r.refusal, IDOK);
        find.BitBtnStart->click();
        EXPECT_FALSE(find.Searching()) << r.typed;
      }
    }
    find.EditStart->setText("90");
    find.EditEnd->setText("105");
    // A loaded machine may keep the simulator's answer past the usual 100 ms.
    find.EditTimeOut->setText("3000");
    find.ComboBoxType->setCurrentIndex(3);
    find.BitBtnStart->click();
    EXPECT_TRUE(find.BitBtnStop->isEnabled());
    QElapsedTimer timer;
    timer.start();
    while ((find.Searching() || find.Memo1->blockCount() < 10) && timer.elapsed() < testsupport::kHungTestMs) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      usleep(2000);
    }
    ChanViewPump();
    EXPECT_FALSE(find.Searching());
    EXPECT_EQ(find.Memo1->blockCount(), 10);
    EXPECT_EQ(find.StatusPanel[1]->text(), QString::fromUtf8("Найдено регистров: 10"));
    EXPECT_TRUE(find.BitBtnStart->isEnabled());
    EXPECT_FALSE(testsupport::Screenshot(find, "modbus_register_search").empty());
    find.pmAddToTableClick();
    find.reject();
    searched = true;
  };
  form.mFindRegs->trigger();
  ASSERT_TRUE(searched);
  ASSERT_EQ(form.Table().Count(), 10);
  EXPECT_EQ(form.Table().Row(0).address, "90");
  EXPECT_EQ(form.Table().VariableType(9), modbus::kInputRegisters);
  EXPECT_EQ(ParamsIni->ReadString("ModbusFind", "Start", ""), "90");
  form.reject();
}

// Identification, file records and the lift views against the ROMB4
// device simulator.
TEST_F(ModbusChannelView, IdentificationRecordsAndLiftViews) {
  sim::Romb4TcpSim device;
  ASSERT_TRUE(device.ok());
  CurrentConnection = new TRawRS232Connection(kPortRawTcp, "127.0.0.1", device.port());
  ParamsIni->WriteBool("FModbus", "ComModbus", false);
  TFModbus form(nullptr, 1);
  int views = 0;
  modbus::Romb4Reading shown;
  form.show_romb4 = [&](bool lifts, const modbus::Romb4Reading& data) {
    EXPECT_TRUE(lifts);
    shown = data;
    ++views;
  };

  // Function 43: the box text goes to the clipboard too.
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Функция 43:\nVendorName: House\nProductCode: ROMB4\nVersion: 2.1", IDOK);
    form.mFunc43->trigger();
  }
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("Функция 43:\nVendorName: House\nProductCode: ROMB4\nVersion: 2.1"));

  // Function 20 with register count 0 asks for one register.
  foundation::SetModalRunner([](QDialog& dialog) {
    if (auto* record = dynamic_cast<TFormFileRecord*>(&dialog)) {
      record->EditFileNum->setText("3");
      record->EditRecNum->setText("0");
      record->EditRegCnt->setText("0");
      return static_cast<int>(QDialog::Accepted);
    }
    return static_cast<int>(QDialog::Rejected);
  });
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Si", IDOK);
    form.mFunc20->trigger();
    ASSERT_FALSE(dialogs.Shown().empty());
    EXPECT_EQ(dialogs.Shown().back().caption, "File 3 Record 0");
  }
  ASSERT_FALSE(device.Requests().empty());
  EXPECT_EQ(device.Requests().back().function, 20);
  EXPECT_EQ(device.Requests().back().c, 1);
  foundation::SetModalRunner(nullptr);

  // The lift view: count, states, three records, identification, title.
  form.mLiftsClick();
  ASSERT_EQ(views, 1);
  EXPECT_EQ(form.SpinSlave->value(), 1);
  EXPECT_EQ(shown.count, 3);
  EXPECT_EQ(shown.alarms, 1);
  EXPECT_EQ(shown.texts, (std::vector<std::string>{"Entry 0", "Entry 1", "Entry 2"}));
  ASSERT_EQ(shown.bits.size(), 1u);
  EXPECT_EQ(shown.bits[0], 0x01);
  EXPECT_EQ(shown.title, "Site");
  EXPECT_EQ(shown.maker, "House");

  // A record failing at lift 1: the box, identification and title still
  // asked, no view.
  device.SetFailingRecord(1);
  const size_t before = device.Requests().size();
  {
    testsupport::ScriptedDialogs dialogs;
    // The exception answer ends the exchange: no answer as far as it goes.
    dialogs.Expect("Не удалось прочитать ...", IDOK);
    form.mLiftsClick();
  }
  EXPECT_EQ(views, 1);
  const auto requests = device.Requests();
  ASSERT_GE(requests.size(), before + 4);
  EXPECT_EQ(requests[requests.size() - 2].function, 43);
  EXPECT_EQ(requests.back().function, 20);
  EXPECT_EQ(requests.back().a, 3);

  // No lifts: 0 discrete inputs are asked and refused.
  device.SetFailingRecord(-1);
  device.SetEntries(0, 0);
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Ошибка в ответе чтения дискретных входов ...", IDOK);
    form.mLiftsClick();
  }
  EXPECT_EQ(views, 1);
  EXPECT_EQ(device.Requests().back().function, 2);
  EXPECT_EQ(device.Requests().back().b, 0);

  // The device's faults: each ends in its box and no view.
  device.SetEntries(3, 0);
  const std::pair<sim::Romb4TcpSim::Fault, const char*> faults[] = {
      {sim::Romb4TcpSim::Fault::kGarbled, "Ошибка в ответе чтения входных регистров..."},
      {sim::Romb4TcpSim::Fault::kShort, "Не удалось прочитать входные регистры..."},
      {sim::Romb4TcpSim::Fault::kSilent, "Не удалось прочитать входные регистры..."},
  };
  for (const auto& [fault, text] : faults) {
    device.SetFault(fault);
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect(text, IDOK);
    form.mLiftsClick();
  }
  EXPECT_EQ(views, 1);
  device.SetFault(sim::Romb4TcpSim::Fault::kNone);

  // The RTU mode offers no lift views.
  form.mMODBUS->trigger();
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Чтение доступно только в режиме TCP MODBUS...", IDOK);
    form.mSigsClick();
  }
  form.reject();
}

// The lift device's refusals spoilt on their way (the function byte
// changed, or cut short): a record read refused so, and a state read of no
// lifts refused so, each end in their box and no view.
TEST_F(ModbusChannelView, SpoiltRefusalsOfTheLiftDeviceShowNoView) {
  sim::Romb4TcpSim device;
  ASSERT_TRUE(device.ok());
  CurrentConnection = new TRawRS232Connection(kPortRawTcp, "127.0.0.1", device.port());
  ParamsIni->WriteBool("FModbus", "ComModbus", false);
  TFModbus form(nullptr, 1);
  int views = 0;
  form.show_romb4 = [&](bool, const modbus::Romb4Reading&) { ++views; };
  device.SetFaultOnExceptionsOnly(true);
  for (const auto fault : {sim::Romb4TcpSim::Fault::kGarbled, sim::Romb4TcpSim::Fault::kShort}) {
    SCOPED_TRACE(static_cast<int>(fault));
    device.SetFault(fault);
    device.SetEntries(3, 0);
    device.SetFailingRecord(1);
    {
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("Не удалось прочитать ...", IDOK);
      form.mLiftsClick();
    }
    device.SetFailingRecord(-1);
    device.SetEntries(0, 0);
    {
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect(fault == sim::Romb4TcpSim::Fault::kShort ? "Не удалось прочитать дискретные входы ..."
                                                              : "Ошибка в ответе чтения дискретных входов ...",
                     IDOK);
      form.mLiftsClick();
    }
    EXPECT_EQ(views, 0);
  }
  device.SetFault(sim::Romb4TcpSim::Fault::kNone);
  device.SetEntries(3, 0);
  form.mLiftsClick();
  EXPECT_EQ(views, 1) << "the same device whole";
  form.reject();
}

// The stress test against the libmodbus TCP slave: three grouped registers
// give one request; without groups 36 bytes in 5 packets of 7/7/7/7/8 and
// every answer arrives and lands in the table.
// The typed numbers of a channel tile and of the file record dialog: one
// number of the field or refused with its range, the last value kept.
TEST_F(ModbusChannelView, TypedTileAndFileRecordNumbersAreRefusedWithTheirRange) {
  QWidget parent;
  TFrameModBusChan tile(&parent);
  tile.SetNumber(5);
  testsupport::ScriptedDialogs dialogs;
  for (const char* typed : {"1024", "24,7", "-1", "7x"}) {
    dialogs.Expect("", IDOK, typed);  // "Введите номер канала от 0 до 1023"
    dialogs.Expect(std::string("Значение «") + typed + "» не принято: введите число от 0 до 1023", IDOK);
    EXPECT_FALSE(tile.AskNumber()) << typed;
    EXPECT_EQ(tile.Number(), 5) << typed;
  }
  dialogs.Expect("", IDOK, "17");
  EXPECT_TRUE(tile.AskNumber());
  EXPECT_EQ(tile.Number(), 17);

  const struct {
    const char* typed;
    double mul;
    bool refused;
  } muls[] = {{"2,5", 2.5, false}, {"0.25", 0.25, false}, {"0,25x", 0.25, true}, {"abc", 0.25, true}};
  for (const auto& m : muls) {
    tile.EditMul->setText(QString::fromUtf8(m.typed));
    tile.EditAdd->setText(QString::fromUtf8(m.typed));
    EXPECT_DOUBLE_EQ(tile.Multiplier(), m.mul) << m.typed;
    EXPECT_DOUBLE_EQ(tile.Addend(), m.mul) << m.typed;
    EXPECT_EQ(tile.EditMul->toolTip().startsWith(QString::fromUtf8("Значение «") + m.typed + "» не принято"), m.refused);
  }
  EXPECT_DOUBLE_EQ(tile.Record().mul, 0.25);

  // The register address polled and written is the one typed whole, never
  // the leading digits of a slip or a number cut into range.
  const struct {
    const char* typed;
    int32_t address;
    bool refused;
  } addresses[] = {{"0x10", 16, false}, {"7x", 16, true},  {"70000", 16, true}, {"-1", 16, true},
                   {"", 16, true},      {"abc", 16, true}, {"300", 300, false}, {"0", 0, false}};
  for (const auto& a : addresses) {
    tile.EditAdr->setText(QString::fromUtf8(a.typed));
    EXPECT_EQ(tile.Record().address, a.address) << a.typed;
    EXPECT_EQ(tile.EditAdr->toolTip().startsWith(QString::fromUtf8("Значение «") + a.typed + "» не принято"), a.refused)
        << a.typed;
  }
  tile.SetAddress(42);
  EXPECT_EQ(tile.Address(), 42);
  EXPECT_TRUE(tile.EditAdr->toolTip().isEmpty());

  TFormFileRecord record(nullptr);
  QPushButton* ok = nullptr;
  for (QPushButton* b : record.findChildren<QPushButton*>())
    if (b->text() == "OK") ok = b;
  ASSERT_NE(ok, nullptr);
  const struct {
    const char* file;
    const char* rec;
    const char* count;
    const char* refusal;
  } bad[] = {
      {"70000", "0", "32", "Значение «70000» не принято: введите число от 1 до 65535"},
      {"3", "10000", "32", "Значение «10000» не принято: введите число от 0 до 9999"},
      {"3", "0", "24,7", "Значение «24,7» не принято: введите число от 0 до 120"},
      {"0", "0", "32", "Значение «0» не принято: введите число от 1 до 65535"},
  };
  for (const auto& b : bad) {
    record.EditFileNum->setText(b.file);
    record.EditRecNum->setText(b.rec);
    record.EditRegCnt->setText(b.count);
    dialogs.Expect(b.refusal, IDOK);
    ok->click();
    EXPECT_NE(record.result(), QDialog::Accepted) << b.refusal;
  }
  record.EditFileNum->setText("3");
  record.EditRecNum->setText("9999");
  record.EditRegCnt->setText("120");
  ok->click();
  EXPECT_EQ(record.result(), QDialog::Accepted);
  EXPECT_EQ(record.FileNumber(), 3);
  EXPECT_EQ(record.RecordNumber(), 9999);
  EXPECT_EQ(record.RegisterCount(), 120);
}

TEST_F(ModbusChannelView, StressTestAgainstTheLibmodbusSlave) {
  sim::ModbusTcpSlaveSim slave;
  ASSERT_TRUE(slave.ok());
  CurrentConnection = new TRawRS232Connection(kPortRawTcp, "127.0.0.1", slave.port());
  ParamsIni->WriteBool("FModbus", "ComModbus", false);
  ParamsIni->WriteBool("FModbus", "LinkConst", true);
  TFModbus form(nullptr, 1);
  form.resize(1100, 520);
  form.show();
  form.Table().AddRange(0, 3, modbus::kHoldingRegisters, "");
  form.ShowTable();
  form.mStressTest->trigger();
  ASSERT_TRUE(form.PanelStress->isVisible());
  EXPECT_FALSE(form.CheckBoxAuto->isChecked());

  auto run_until = [&form](uint32_t answers) {
    QElapsedTimer timer;
    timer.start();
    while (form.StressAnswers() < answers && timer.elapsed() < testsupport::kHungTestMs) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      usleep(2000);
    }
    return form.StressAnswers();
  };
  form.ButtonSendPackets->click();
  EXPECT_EQ(form.StressRunState().used, 1u);
  EXPECT_EQ(run_until(1), 1u);
  EXPECT_EQ(form.Table().Row(2).value, "1002");

  form.mGroup->trigger();  // off
  form.UpDownPackets->setValue(5);
  form.UpDownQRead->setValue(3);
  slave.ClearRequests();
  form.ButtonSendPackets->click();
  QStringList lines;
  for (int i = 0; i < form.ListBoxStress->count(); ++i) lines << form.ListBoxStress->item(i)->text();
  EXPECT_TRUE(lines.contains(QString::fromUtf8("Суммарная длина запроса: 36")));
  for (int p = 1; p <= 5; ++p) {
    EXPECT_TRUE(lines.contains(QString::fromUtf8("Пакет %1. Посылаем байтов: %2").arg(p).arg(p < 5 ? 7 : 8)));
  }
  EXPECT_EQ(form.LabelQRead->text(), "3");
  EXPECT_EQ(form.LabelQBytes->text(), "108");
  EXPECT_EQ(run_until(9), 9u);
  EXPECT_EQ(form.LabelStressAnswers->text(), "9");
  EXPECT_EQ(slave.Requests().size(), 9u);
  EXPECT_EQ(form.Table().Row(0).value, "1000");
  EXPECT_EQ(form.Table().Row(1).value, "1001");
  EXPECT_EQ(form.Table().Row(2).value, "1002");
  ChanViewPump();
  EXPECT_FALSE(testsupport::Screenshot(form, "modbus_stress_test").empty());
  form.reject();
}

}  // namespace
