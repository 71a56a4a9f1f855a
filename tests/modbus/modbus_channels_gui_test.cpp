// The channel view of the Modbus variables window, offscreen, against the
// libmodbus TCP slave: tiles loaded from the variable file and polled on
// the page " Каналы ", the recorder text on the page " device.ini", the
// table's channel columns and the variable panel, a tile created from the
// panel, and the view switched off again; screenshots of both pages.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPlainTextEdit>
#include <QPushButton>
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
#include "modbus/ui/modbus_find_form.h"
#include "modbus/ui/modbus_form.h"
#include "services/current_connection.h"
#include "sim/modbus_tcp_slave_sim.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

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

  // A tile from the variable panel takes the row's description.
  form.PageControl1->setCurrentIndex(0);
  form.EditVarAdr->setText("10");
  form.ComboBoxMdbs->setCurrentIndex(modbus::kHoldingRegisters);
  form.ComboBoxGkChan->setCurrentIndex(modbus::kRegW + 1);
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
    }
    find.EditStart->setText("90");
    find.EditEnd->setText("105");
    find.ComboBoxType->setCurrentIndex(3);
    find.BitBtnStart->click();
    EXPECT_TRUE(find.BitBtnStop->isEnabled());
    QElapsedTimer timer;
    timer.start();
    while ((find.Searching() || find.Memo1->blockCount() < 10) && timer.elapsed() < 20000) {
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

}  // namespace
