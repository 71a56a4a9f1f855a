// The Modbus variables window and the serial terminal, offscreen: the
// caption, page and menus, polling the libmodbus TCP slave, edits through
// the variable dialog, writes through the write dialog, the stored speed the
// menu does not have, the terminal on a pty with an echo peer; a screenshot
// of each as a build artifact.

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "link/raw_serial_connection.h"
#include "link/remote_com.h"
#include "modbus/ui/modbus_dialogs.h"
#include "modbus/ui/modbus_form.h"
#include "modbus/ui/serial_terminal_forms.h"
#include "services/current_connection.h"
#include "sim/modbus_tcp_slave_sim.h"
#include "support/data_folder.h"
#include "support/key_chord.h"
#include "support/layout_check.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "support/write_fault.h"
#include "support/event_pump.h"

namespace {

QString Cell(const TFModbus& form, int row, int column) {
  const QTableWidgetItem* item = form.StringGrid1->item(row, column);
  return item ? item->text() : QString();
}

class ModbusWindows : public ::testing::Test {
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

TEST_F(ModbusWindows, PollsTheLibmodbusSlaveOverTcp) {
  sim::ModbusTcpSlaveSim slave;
  ASSERT_TRUE(slave.ok());
  CurrentConnection = new TRawRS232Connection(kPortRawTcp, "127.0.0.1", slave.port());
  ParamsIni->WriteBool("FModbus", "ComModbus", false);
  {
    modbus::VariableTable table;
    for (int a : {10, 11, 12, 14}) table.Append(a, modbus::kHoldingRegisters, "Регистр");
    table.AddRange(0, 4, modbus::kCoils, "Флаг");
    table.AddRange(299, 2, modbus::kHoldingRegisters, "Вне карты");
    ASSERT_TRUE(modbus::SaveVariables(dir_.File("Default.modbus"), table, modbus::VariableFile(), false));
  }
  TFModbus form(nullptr, 1);
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("MODBUS переменные..."));
  EXPECT_EQ(form.PageControl1->tabText(form.PageControl1->currentIndex()), QString::fromUtf8(" Регистры "));
  EXPECT_TRUE(form.mMODBUSTCP->isChecked());
  EXPECT_FALSE(form.mMODBUS->isChecked());
  EXPECT_TRUE(form.mLinkSeans->isChecked());
  EXPECT_TRUE(form.mGroup->isChecked());
  EXPECT_TRUE(form.pmColor->isChecked());
  EXPECT_EQ(form.StatusPanel[0]->text(), QString::fromUtf8("Регистров: 10"));
  EXPECT_EQ(form.StatusPanel[1]->text(), "MODBUS TCP");
  EXPECT_EQ(Cell(form, 0, 0), QString::fromUtf8("Адрес"));

  form.resize(900, 420);
  form.show();
  form.BitBtnRenew->click();
  EXPECT_EQ(Cell(form, 1, 1), "1010");
  EXPECT_EQ(Cell(form, 3, 4), "1");
  EXPECT_EQ(Cell(form, 4, 1), "1014");
  EXPECT_EQ(Cell(form, 4, 4), "");
  EXPECT_EQ(Cell(form, 5, 1), "1");
  EXPECT_EQ(Cell(form, 6, 1), "0");
  EXPECT_EQ(Cell(form, 9, 1), "Illegal Data Address");
  EXPECT_EQ(Cell(form, 10, 1), "Illegal Data Address");
  EXPECT_EQ(Cell(form, 10, 3), "Holding Register");
  EXPECT_EQ(form.StatusPanel[4]->text(), QString::fromUtf8("Запросов: 4  Ответов: 4"));
  EXPECT_EQ(form.StatusPanel[3]->text(), QString::fromUtf8("Чтение: 1"));
  EXPECT_TRUE(form.LabelLink->text().startsWith(QString::fromUtf8("Подключение: ")));
  EXPECT_EQ(form.CellColor(1, 1), 0x00FF00u);
  EXPECT_EQ(form.CellColor(9, 1), 0xF0F000u);
  EXPECT_EQ(form.CellColor(2, 4), 0xE0FFC1u) << "group 1's colour";
  EXPECT_EQ(slave.Requests().size(), 4u);
  form.SelectRow(2);
  testsupport::PumpEvents(50);
  EXPECT_FALSE(testsupport::Screenshot(form, "modbus_variables_tcp").empty());

  // The view forms and the timer: auto update reads again on its own.
  form.mHexReg->trigger();
  EXPECT_EQ(Cell(form, 1, 1), "0x03F2");
  EXPECT_EQ(Cell(form, 9, 1), "0x0000");
  form.TrackBar1->setValue(100);
  form.CheckBoxAuto->setChecked(true);
  EXPECT_TRUE(testsupport::PumpEventsUntil([&slave] { return slave.Requests().size() >= 8; }));
  form.CheckBoxAuto->setChecked(false);
  EXPECT_EQ(Cell(form, 9, 1), "Illegal Data Address");

  form.BitBtnClose->click();
  EXPECT_FALSE(ParamsIni->ReadBool("FModbus", "ComModbus", true));
  EXPECT_TRUE(ParamsIni->ReadBool("FModbus", "hexreg", false));
  modbus::VariableTable again;
  modbus::VariableFile extra;
  bool channels = false;
  ASSERT_TRUE(modbus::LoadVariables(dir_.File("Default.modbus"), &again, &extra, &channels));
  EXPECT_EQ(again.Count(), 10);
  EXPECT_TRUE(again.hex_value);
}

TEST_F(ModbusWindows, ChannelLettersOfAFileSurviveTheWindow) {
  CurrentConnection = new TRawRS232Connection();
  {
    modbus::VariableTable table;
    table.Append(3, modbus::kHoldingRegisters, "");
    table.Append(4, modbus::kHoldingRegisters, "");
    table.MutableRow(0).channel = "F";
    ASSERT_TRUE(modbus::SaveVariables(dir_.File("Default.modbus"), table, modbus::VariableFile(), true));
  }
  {
    TFModbus form(nullptr, 1);
    EXPECT_TRUE(ParamsIni->ReadBool("FModbus", "ShowVar", false));
    form.reject();
  }
  modbus::VariableTable again;
  modbus::VariableFile extra;
  bool channels = false;
  ASSERT_TRUE(modbus::LoadVariables(dir_.File("Default.modbus"), &again, &extra, &channels));
  EXPECT_TRUE(channels);
  EXPECT_EQ(again.Row(0).channel, "F");
  EXPECT_EQ(again.Row(1).channel, "");
}

// The window as drawn after a poll, with the plain register table and with
// the GorKev channel columns and their variable panel: nothing drawn over
// the register grid, no cut column head or text.
TEST_F(ModbusWindows, IsDrawnUsableInBothViews) {
  sim::ModbusTcpSlaveSim slave;
  ASSERT_TRUE(slave.ok());
  CurrentConnection = new TRawRS232Connection(kPortRawTcp, "127.0.0.1", slave.port());
  ParamsIni->WriteBool("FModbus", "ComModbus", false);
  {
    modbus::VariableTable table;
    for (int a : {10, 11, 12, 14}) table.Append(a, modbus::kHoldingRegisters, "Регистр");
    ASSERT_TRUE(modbus::SaveVariables(dir_.File("Default.modbus"), table, modbus::VariableFile(), false));
  }
  const testsupport::ScopedViewCutsFail every_column_in_view;  // mended: a cut by the view fails
  for (const bool channels : {false, true}) {
    SCOPED_TRACE(channels ? "channel columns" : "registers");
    ParamsIni->WriteBool("FModbus", "ShowVar", channels);
    TFModbus form(nullptr, 1);
    ASSERT_EQ(form.mGorKevServer->isChecked(), channels);
    testsupport::ShowLaidOut(&form);
    form.BitBtnRenew->click();
    EXPECT_EQ(Cell(form, 1, 1), "1010");
    testsupport::ShowLaidOut(&form);
    EXPECT_FALSE(testsupport::Screenshot(form, channels ? "modbus_variables_channels" : "modbus_variables").empty());
    EXPECT_TRUE(testsupport::CheckLayout(&form));
    form.reject();
  }
}

// "Сохранить список переменных ..." onto a full disk: the operator is told,
// and the list saved before under that name is still whole.
TEST_F(ModbusWindows, AListThatCannotBeSavedIsReportedAndTheOldOneKept) {
  CurrentConnection = new TRawRS232Connection();
  const std::string path = dir_.File("list.modbus");
  {
    modbus::VariableTable table;
    table.Append(3, modbus::kHoldingRegisters, "Старый");
    ASSERT_TRUE(modbus::SaveVariables(path, table, modbus::VariableFile(), false));
  }
  const std::string before = testsupport::ReadFileBytes(path);
  TFModbus form(nullptr, 1);
  {
    testsupport::ScopedWriteFault full_disk(path, 10);
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDOK, path);
    dialogs.Expect("Ошибка записи в файл \"" + path + "\" !", IDOK);
    form.mSave->trigger();
    EXPECT_EQ(dialogs.Shown().size(), 2u);
  }
  EXPECT_EQ(testsupport::ReadFileBytes(path), before);
  form.reject();
}

// "Default.modbus" loads at every start and a row's write starts from its
// stored value: a damaged register or value is refused with its line named
// (never register 0 or its leading digits), the damaged file is kept for
// the operator to mend, and a list loaded by hand with a damage leaves the
// table as it was.
TEST_F(ModbusWindows, AListWithADamagedNumberIsRefusedWithItsLineAndKept) {
  CurrentConnection = new TRawRS232Connection();
  const std::string start = dir_.File("Default.modbus");
  const std::string damaged = "[SETUP]\r\nLEB=0\r\n[0]\r\nAdr=7x\r\nDes=\r\nType=2\r\n";
  testsupport::WriteFileBytes(start, damaged);
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Файл " + start + " не загружен: неверное значение в строке 4: Adr=7x", IDOK);
    TFModbus form(nullptr, 1);
    EXPECT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(form.StringGrid1->item(1, 0) ? form.StringGrid1->item(1, 0)->text().toStdString() : "", "");
    form.reject();
  }
  EXPECT_EQ(testsupport::ReadFileBytes(start), damaged) << "the damaged start file was written over";

  {
    modbus::VariableTable table;
    table.Append(3, modbus::kHoldingRegisters, "Старый");
    ASSERT_TRUE(modbus::SaveVariables(start, table, modbus::VariableFile(), false));
  }
  TFModbus form(nullptr, 1);
  const std::string path = dir_.File("hand.modbus");
  for (const char* line : {"Adr=abc", "Adr=", "Adr=70000", "Adr=-1", "Val=12x", "Type=4"}) {
    SCOPED_TRACE(line);
    testsupport::WriteFileBytes(path, std::string("[0]\r\nAdr=5\r\n[1]\r\nDes=x\r\n") + line + "\r\n");
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDOK, path);
    dialogs.Expect("Файл " + path + " не загружен: неверное значение в строке 5: " + line, IDOK);
    form.mLoad->trigger();
    EXPECT_EQ(dialogs.Shown().size(), 2u);
    ASSERT_NE(form.StringGrid1->item(1, 0), nullptr);
    EXPECT_EQ(form.StringGrid1->item(1, 0)->text().toStdString(), "3");
    EXPECT_EQ(form.StringGrid1->item(1, 2)->text().toStdString(), "Старый");
  }
  form.reject();
}

// The address and count typed into "Переменная MODBUS" are read whole: a
// slip, an empty field or a number out of range is refused with a box
// naming the text and the range, and the table stays as it was (never the
// leading digits, 0 or a wrapped number).
TEST_F(ModbusWindows, TheVariableDialogRefusesATypedSlipAndChangesNothing) {
  CurrentConnection = new TRawRS232Connection();
  TFModbus form(nullptr, 1);
  struct Typed {
    const char* address;
    const char* count;
    const char* box;
  };
  const Typed refused[] = {
      {"7x", "1", "Значение «7x» не принято: введите число от 0 до 65535"},
      {"abc", "1", "Значение «abc» не принято: введите число от 0 до 65535"},
      {"", "1", "Значение «» не принято: введите число от 0 до 65535"},
      {"65536", "1", "Значение «65536» не принято: введите число от 0 до 65535"},
      {"-1", "1", "Значение «-1» не принято: введите число от 0 до 65535"},
      {"0x10", "3x", "Значение «3x» не принято: введите число от 0 до 65520"},
      {"65535", "2", "Значение «2» не принято: введите число от 0 до 1"},
      {"10", "", "Значение «» не принято: введите число от 0 до 65526"},
  };
  for (const Typed& t : refused) {
    SCOPED_TRACE(std::string(t.address) + " / " + t.count);
    foundation::SetModalRunner([&](QDialog& dialog) {
      auto& adr = dynamic_cast<TModbusAdr&>(dialog);
      adr.EditAdr->setText(QString::fromUtf8(t.address));
      adr.EditCnt->setText(QString::fromUtf8(t.count));
      // The other notation beside the address shows what OK takes, and
      // "?" where it refuses the address.
      const bool address_refused = std::string(t.box).find(std::string("«") + t.address + "»") != std::string::npos;
      EXPECT_EQ(adr.LabelAdr->text() == "?", address_refused) << adr.LabelAdr->text().toStdString();
      return int(QDialog::Accepted);
    });
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect(t.box, IDOK);
    form.BitBtnAddClick();
    EXPECT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(form.Table().Count(), 0);
  }

  // The last register and a hexadecimal address are taken.
  foundation::SetModalRunner([](QDialog& dialog) {
    auto& adr = dynamic_cast<TModbusAdr&>(dialog);
    adr.EditAdr->setText(" 65535 ");
    adr.EditCnt->setText("1");
    return int(QDialog::Accepted);
  });
  form.BitBtnAddClick();
  ASSERT_EQ(form.Table().Count(), 1);
  EXPECT_EQ(form.Table().VariableAddress(0), 65535);

  // "Изменить" with a slip keeps the row's address.
  form.SelectRow(1);
  for (const char* typed : {"12y", "70000", ""}) {
    SCOPED_TRACE(typed);
    foundation::SetModalRunner([&](QDialog& dialog) {
      dynamic_cast<TModbusAdr&>(dialog).EditAdr->setText(QString::fromUtf8(typed));
      return int(QDialog::Accepted);
    });
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect(std::string("Значение «") + typed + "» не принято: введите число от 0 до 65535", IDOK);
    form.BitBtnChangeClick();
    EXPECT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(form.Table().VariableAddress(0), 65535);
  }
  foundation::SetModalRunner([](QDialog& dialog) {
    dynamic_cast<TModbusAdr&>(dialog).EditAdr->setText("0x20");
    return int(QDialog::Accepted);
  });
  form.BitBtnChangeClick();
  EXPECT_EQ(form.Table().VariableAddress(0), 32);
  // A binary address, as the line-block and value fields take it: "b101"
  // is register 5; a binary slip is refused.
  foundation::SetModalRunner([](QDialog& dialog) {
    auto& adr = dynamic_cast<TModbusAdr&>(dialog);
    adr.EditAdr->setText("b101");
    EXPECT_EQ(adr.LabelAdr->text(), "0x0005");
    return int(QDialog::Accepted);
  });
  form.BitBtnChangeClick();
  EXPECT_EQ(form.Table().VariableAddress(0), 5);
  foundation::SetModalRunner([](QDialog& dialog) {
    auto& adr = dynamic_cast<TModbusAdr&>(dialog);
    adr.EditAdr->setText("B11");
    adr.EditCnt->setText("1");
    return int(QDialog::Accepted);
  });
  form.BitBtnAddClick();
  ASSERT_EQ(form.Table().Count(), 2);
  EXPECT_EQ(form.Table().VariableAddress(1), 3);
  for (const char* typed : {"b102", "b", "b1 1"}) {
    SCOPED_TRACE(typed);
    foundation::SetModalRunner([&](QDialog& dialog) {
      dynamic_cast<TModbusAdr&>(dialog).EditAdr->setText(QString::fromUtf8(typed));
      return int(QDialog::Accepted);
    });
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect(std::string("Значение «") + typed + "» не принято: введите число от 0 до 65535", IDOK);
    form.BitBtnChangeClick();
    EXPECT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(form.Table().VariableAddress(0), 5);
  }
  foundation::SetModalRunner(nullptr);
  form.reject();
}

TEST_F(ModbusWindows, EditsAndWritesThroughTheDialogs) {
  sim::ModbusTcpSlaveSim slave;
  CurrentConnection = new TRawRS232Connection(kPortRawTcp, "127.0.0.1", slave.port());
  ParamsIni->WriteBool("FModbus", "ComModbus", false);
  TFModbus form(nullptr, 1);
  ASSERT_EQ(form.Table().Count(), 0);

  // "Добавить": 0x10, count 3, input registers.
  foundation::SetModalRunner([](QDialog& dialog) {
    auto& adr = dynamic_cast<TModbusAdr&>(dialog);
    EXPECT_EQ(adr.windowTitle(), QString::fromUtf8("Переменная MODBUS"));
    EXPECT_EQ(adr.RegisterType(), 2) << "the stored default";
    adr.EditAdr->setText("0x10");
    EXPECT_EQ(adr.LabelAdr->text(), "16");
    adr.EditCnt->setText("3");
    adr.EditStr->setText(QString::fromUtf8("Вход"));
    adr.SetRegisterType(3);
    return int(QDialog::Accepted);
  });
  form.BitBtnAddClick();
  ASSERT_EQ(form.Table().Count(), 3);
  EXPECT_EQ(Cell(form, 3, 0), "18");
  EXPECT_EQ(Cell(form, 3, 3), "Input Register");
  EXPECT_EQ(form.StringGrid1->currentRow(), 3);
  EXPECT_EQ(ParamsIni->ReadString("ModbusAdr", "Adr", ""), "0x10");
  EXPECT_EQ(ParamsIni->ReadInteger("ModbusAdr", "Type", 0), 3);

  // A count of 0 adds nothing.
  foundation::SetModalRunner([](QDialog& dialog) {
    dynamic_cast<TModbusAdr&>(dialog).EditCnt->setText("0");
    return int(QDialog::Accepted);
  });
  form.BitBtnAddClick();
  EXPECT_EQ(form.Table().Count(), 3);

  // Context menu enabling and the row operations.
  form.SelectRow(2);
  form.PopupMenu1Popup();
  EXPECT_TRUE(form.pmCopy->isEnabled());
  EXPECT_FALSE(form.pmPaste->isEnabled());
  EXPECT_FALSE(form.pmWrite6->isVisible()) << "only holding registers are written from the table";
  form.pmCopyClick();
  form.pmPasteClick();
  EXPECT_EQ(Cell(form, 3, 0), "18");
  EXPECT_EQ(form.Table().Count(), 4);
  form.resize(form.width() + 10, form.height());
  QApplication::processEvents();
  form.FormResize();
  form.PopupMenu1Popup();
  EXPECT_FALSE(form.pmPaste->isEnabled()) << "a resize empties the copy buffer";
  form.pmClearClick();
  EXPECT_EQ(form.StatusPanel[0]->text(), QString::fromUtf8("Регистров: 0"));

  // Function 6 and the multi write through "Запись MODBUS".
  foundation::SetModalRunner([](QDialog& dialog) {
    auto& write = dynamic_cast<TFormWrModbus&>(dialog);
    write.EditAdr->setText("7");
    write.EditVal->setText("0x1234");
    return int(QDialog::Accepted);
  });
  form.mCmd6Click();
  EXPECT_EQ(slave.HoldingRegister(7), 0x1234);
  EXPECT_EQ(ParamsIni->ReadInteger("MODBUS", "Val", 0), 0x1234);
  foundation::SetModalRunner([](QDialog& dialog) {
    auto& write = dynamic_cast<TFormWrModbus&>(dialog);
    EXPECT_TRUE(write.PanelSingle->isHidden());
    write.EditAdr->setText("30");
    write.Memo->setPlainText("5\nh10\nb101\n\n9");
    return int(QDialog::Accepted);
  });
  form.mMultiClick();
  EXPECT_EQ(slave.HoldingRegister(30), 5);
  EXPECT_EQ(slave.HoldingRegister(31), 16);
  EXPECT_EQ(slave.HoldingRegister(32), 5);
  EXPECT_EQ(slave.HoldingRegister(33), 1033);
  EXPECT_EQ(ParamsIni->ReadString("MODBUS_MULTI", "Val1", ""), "0x0010");
  EXPECT_EQ(ParamsIni->ReadString("MODBUS_MULTI", "Val3", "x"), "");
  foundation::SetModalRunner([](QDialog& dialog) {
    auto& write = dynamic_cast<TFormWrModbus&>(dialog);
    EXPECT_EQ(write.EditAdr->text(), "30");
    EXPECT_EQ(write.Memo->toPlainText(), "5\n0x0010\n5");
    return int(QDialog::Rejected);
  });
  form.mMultiClick();

  // More values than one write carries are refused with a box naming the
  // limit: nothing is written (once the first 123 were) and nothing stored.
  // 123 values go whole.
  const auto memo = [](int n) {
    QStringList lines;
    for (int i = 1; i <= n; ++i) lines << QString::number(i);
    return lines.join('\n');
  };
  for (const int n : {124, 123}) {
    SCOPED_TRACE(n);
    foundation::SetModalRunner([&memo, n](QDialog& dialog) {
      auto& write = dynamic_cast<TFormWrModbus&>(dialog);
      write.EditAdr->setText("40");
      write.Memo->setPlainText(memo(n));
      return int(QDialog::Accepted);
    });
    testsupport::ScriptedDialogs dialogs;
    if (n == 124) dialogs.Expect("Значения: не более 123 регистров", IDOK);
    form.mMultiClick();
    EXPECT_EQ(dialogs.Shown().size(), n == 124 ? 1u : 0u);
    EXPECT_EQ(slave.HoldingRegister(40), n == 124 ? 1040 : 1);
    EXPECT_EQ(slave.HoldingRegister(162), n == 124 ? 1162 : 123);
    EXPECT_EQ(ParamsIni->ReadString("MODBUS_MULTI", "Adr", ""), n == 124 ? "30" : "40");
  }

  // A remembered address or value damaged in "params.ini" is not filled in
  // (never its leading digits or 0): OK as shown writes nothing.
  for (const char* damaged : {"7x", "abc", "70000"}) {
    SCOPED_TRACE(damaged);
    ParamsIni->WriteString("MODBUS_MULTI", "Adr", damaged);
    ParamsIni->WriteString("MODBUS", "Adr", damaged);
    ParamsIni->WriteString("MODBUS", "Val", damaged);
    const int before = slave.HoldingRegister(7);
    foundation::SetModalRunner([](QDialog& dialog) {
      auto& write = dynamic_cast<TFormWrModbus&>(dialog);
      EXPECT_EQ(write.EditAdr->text(), "");
      return int(QDialog::Accepted);
    });
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Значение «» не принято", IDOK);
    form.mMultiClick();
    dialogs.Expect("Значение «» не принято", IDOK);
    form.mCmd6Click();
    EXPECT_EQ(dialogs.Shown().size(), 2u);
    EXPECT_EQ(slave.HoldingRegister(7), before);
  }
  form.reject();
}

// The insert item on the last variable: the pop-up rule offers it on every
// variable row, so it adds the copy after the last variable; on the row after
// the last it is off and Insert does nothing.
TEST_F(ModbusWindows, InsertingACopyAfterTheLastVariable) {
  CurrentConnection = new TRawRS232Connection();
  TFModbus form(nullptr, 1);
  form.Table().AddRange(1, 4, modbus::kHoldingRegisters, "last");
  form.ShowTable();
  auto insert_key = [&form] {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
    QApplication::sendEvent(form.StringGrid1, &press);
  };
  form.SelectRow(4);
  form.PopupMenu1Popup();
  EXPECT_TRUE(form.pmInsert->isEnabled());
  insert_key();
  ASSERT_EQ(form.Table().Count(), 5);
  EXPECT_EQ(Cell(form, 5, 0), "5");
  EXPECT_EQ(form.Table().Row(4).description, "last");
  EXPECT_EQ(form.StringGrid1->currentRow(), 5);

  form.SelectRow(6);
  form.PopupMenu1Popup();
  EXPECT_FALSE(form.pmInsert->isEnabled());
  insert_key();
  EXPECT_EQ(form.Table().Count(), 5);
}

TEST_F(ModbusWindows, TableKeysAndDoubleClicks) {
  CurrentConnection = new TRawRS232Connection();
  TFModbus form(nullptr, 1);
  form.Table().AddRange(1, 4, modbus::kHoldingRegisters, "");
  form.Table().SetVariableValue(0, 255);
  form.ShowTable();
  auto key = [&form](Qt::Key code, Qt::KeyboardModifiers modifiers) {
    testsupport::PressKeys(*form.StringGrid1, code, modifiers);
  };
  auto addresses = [&form] {
    QStringList out;
    for (int row = 1; row <= form.Table().Count(); ++row) out << Cell(form, row, 0);
    return out.join(",");
  };
  form.SelectRow(2);
  key(Qt::Key_Insert, Qt::NoModifier);
  EXPECT_EQ(addresses(), "1,2,3,3,4");
  EXPECT_EQ(form.StringGrid1->currentRow(), 3);
  key(Qt::Key_Delete, Qt::NoModifier);
  EXPECT_EQ(addresses(), "1,2,3,4");
  form.SelectRow(2);
  key(Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(addresses(), "1,3,2,4");
  EXPECT_EQ(form.StringGrid1->currentRow(), 3);
  key(Qt::Key_Home, Qt::ShiftModifier);
  EXPECT_EQ(addresses(), "2,3,1,4");
  key(Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_EQ(Cell(form, 1, 0), "3");
  form.SelectRow(3);
  form.Table().SetVariableAddress(2, 0);
  key(Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_EQ(Cell(form, 3, 0), "65535");
  form.SelectRow(4);
  key(Qt::Key_C, Qt::ControlModifier);
  key(Qt::Key_V, Qt::ControlModifier);
  key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(addresses(), "3,3,65535,4,5,6");

  // Double clicks: the value toggles its form; the address takes one
  // decimal or "0x" hexadecimal number of 0..65535 (0x20 once became 0,
  // 70000 its low 16 bits).
  const int row = 3;
  form.Table().SetVariableValue(row - 1, 255);
  form.ShowTable();
  form.StringGrid1DblClick(row, 1);
  EXPECT_EQ(Cell(form, row, 1), "0x00FF");
  form.StringGrid1DblClick(row, 1);
  EXPECT_EQ(Cell(form, row, 1), "255");
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Введите MODBUS адрес", IDOK, "0x20");
  form.StringGrid1DblClick(row, 0);
  EXPECT_EQ(Cell(form, row, 0), "32");
  for (const char* typed : {"70000", "12,5"}) {
    dialogs.Expect("Введите MODBUS адрес", IDOK, typed);
    dialogs.Expect(std::string("Значение «") + typed + "» не принято: введите число от 0 до 65535", IDOK);
    form.StringGrid1DblClick(row, 0);
    EXPECT_EQ(Cell(form, row, 0), "32");
  }
  // The exchange time-out: one whole number (200x was once taken as 200),
  // at least 50 ms.
  ParamsIni->WriteInteger("FModbus", "ExchangeTimeOut", 400);
  dialogs.Expect("Задайте таймаут в мс...", IDOK, "200x");
  dialogs.Expect("Значение «200x» не принято", IDOK);
  form.mTimeOutClick();
  EXPECT_EQ(ParamsIni->ReadInteger("FModbus", "ExchangeTimeOut", 0), 400);
  dialogs.Expect("Задайте таймаут в мс...", IDOK, "10");
  form.mTimeOutClick();
  EXPECT_EQ(ParamsIni->ReadInteger("FModbus", "ExchangeTimeOut", 0), 50);
  dialogs.Expect("Введите описание", IDOK, "Насос");
  form.StringGrid1DblClick(row, 2);
  EXPECT_EQ(Cell(form, row, 2), QString::fromUtf8("Насос"));
  form.reject();
}

// The panel's address, the channel page's index and the stress test's
// packet count come back the next time the window opens.
TEST_F(ModbusWindows, PanelIndexAndPacketCountAreKept) {
  CurrentConnection = new TRawRS232Connection();
  ParamsIni->WriteString("FModbus", "VarAdr", "0x10");
  ParamsIni->WriteInteger("FModbus", "Index", 7);
  ParamsIni->WriteInteger("FModbus", "Packets", 3);
  {
    TFModbus form(nullptr, 1);
    EXPECT_EQ(form.EditVarAdr->text(), "0x10");
    EXPECT_EQ(form.UpDownIndex->value(), 7);
    EXPECT_EQ(form.UpDownPackets->value(), 3);
    form.EditVarAdr->setText("25");
    form.UpDownIndex->setValue(12);
    form.UpDownPackets->setValue(5);
    form.reject();
  }
  EXPECT_EQ(ParamsIni->ReadString("FModbus", "VarAdr", ""), "25");
  EXPECT_EQ(ParamsIni->ReadInteger("FModbus", "Index", 0), 12);
  EXPECT_EQ(ParamsIni->ReadInteger("FModbus", "Packets", 0), 5);
}

// The four byte-order flags shown twice, as the radio pairs of "&Каналы"
// and the panel's boxes: a list that changes several flags at once sets
// each of them, and a choice in either place shows in the other.
TEST_F(ModbusWindows, ByteOrderMenuPairsAndBoxesAgree) {
  CurrentConnection = new TRawRS232Connection();
  ParamsIni->WriteBool("FModbus", "ShowVar", true);
  TFModbus form(nullptr, 1);
  struct Flag {
    const char* menu;
    QCheckBox* box;
    bool modbus::ByteOrder::*flag;
  };
  const Flag flags[] = {{"mLEB", form.CheckBoxLEB, &modbus::ByteOrder::leb},
                        {"mLER", form.CheckBoxLER, &modbus::ByteOrder::ler},
                        {"mLEBW", form.CheckBoxLEBW, &modbus::ByteOrder::lebw},
                        {"mLED", form.CheckBoxLED, &modbus::ByteOrder::led}};
  ASSERT_NE(form.findChild<QMenu*>("mLEB"), nullptr);
  EXPECT_EQ(form.findChild<QMenu*>("mLEB")->menuAction()->text(), QString::fromUtf8("Порядок байт (LEB)"));
  auto agree = [&](const modbus::ByteOrder& want) {
    for (const Flag& f : flags) {
      SCOPED_TRACE(f.menu);
      const bool little = want.*f.flag;
      EXPECT_EQ(form.FileExtra().order.*f.flag, little);
      EXPECT_EQ(f.box->isChecked(), little);
      EXPECT_TRUE(form.findChild<QAction*>(QString(f.menu) + (little ? "Little" : "Big"))->isChecked());
      EXPECT_FALSE(form.findChild<QAction*>(QString(f.menu) + (little ? "Big" : "Little"))->isChecked());
    }
  };
  agree({false, false, false, true});
  // A list whose file turns all four over at once.
  {
    modbus::VariableFile extra;
    extra.order = {true, true, true, false};
    ASSERT_TRUE(modbus::SaveVariables(dir_.File("order.modbus"), modbus::VariableTable(), extra, false));
  }
  ASSERT_TRUE(form.LoadVariables(dir_.File("order.modbus")));
  agree({true, true, true, false});
  form.findChild<QAction*>("mLERBig")->trigger();
  agree({true, false, true, false});
  form.CheckBoxLED->setChecked(true);
  agree({true, false, true, true});
  form.reject();
  EXPECT_FALSE(ParamsIni->ReadBool("FModbus", "LER", true));
  EXPECT_TRUE(ParamsIni->ReadBool("FModbus", "LED", false));
}

TEST_F(ModbusWindows, AStoredSpeedThePortMenuLacksOpensAt19200) {
  testsupport::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  pty.StartSilent();
  pty.MapAsCom(46);
  CurrentConnection = new TRawRS232Connection();
  ParamsIni->WriteInteger("FModbus", "Baud", 56000);
  ParamsIni->WriteInteger("FModbus", "ExchangeTimeOut", 30);
  {
    TFModbus form(nullptr, 46);
    EXPECT_TRUE(form.mMODBUS->isChecked());
    EXPECT_TRUE(form.findChild<QAction*>("m19200")->isChecked());
    EXPECT_EQ(form.StatusPanel[1]->text(), "BR: 56000  PA: None SB: 1");
    form.Table().Append(1, modbus::kHoldingRegisters, "");
    form.ShowTable();
    form.BitBtnRenew->click();
    EXPECT_EQ(Cell(form, 1, 1), QString::fromUtf8("Нет ответа"));
    ASSERT_TRUE(pty.WaitReceived(8, testsupport::kHungTestMs));
    const int fd = ::open(pty.SlavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios tio{};
    ASSERT_EQ(tcgetattr(fd, &tio), 0);
    ::close(fd);
    EXPECT_EQ(cfgetospeed(&tio), B19200);
    form.reject();
  }
  EXPECT_EQ(ParamsIni->ReadInteger("FModbus", "Baud", 0), 56000) << "the stored speed stays";
}

TEST_F(ModbusWindows, SerialTerminalOnAnEchoLine) {
  testsupport::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  pty.StartEcho();
  pty.MapAsCom(47);
  CurrentConnection = new TRawRS232Connection();
  TFormSerTerm form(nullptr, 47);
  EXPECT_EQ(form.windowTitle(), "SERIAL Terminal");
  EXPECT_TRUE(form.RadioText->isChecked());
  EXPECT_TRUE(form.findChild<QAction*>("mSpeed9600")->isChecked());
  EXPECT_EQ(form.StatusPanel[0]->text(), "COM47");
  form.resize(700, 420);
  form.show();
  form.RadioHex->setChecked(true);
  form.CheckBoxCR->setChecked(true);
  form.ComboBoxSend->setEditText("5A FF 02");
  form.ButtonSend->click();
  testsupport::PumpEventsUntil([&form] { return form.ListBox1->count() >= 2; });
  ASSERT_EQ(form.ListBox1->count(), 2);
  EXPECT_EQ(form.ListBox1->item(0)->text(), " > 5A FF 02");
  EXPECT_EQ(form.ListBox1->item(1)->text(), " < 5A FF 02 0D ");
  EXPECT_EQ(form.StatusPanel[2]->text(), QString::fromUtf8("Получено: 4"));
  // A text longer than the line takes is refused with a box naming the
  // limit: none of it goes out (once its first 254 bytes or 253 characters
  // did) and it does not enter the history.
  std::string hex_255;
  for (int i = 0; i < 255; ++i) hex_255 += "A5 ";
  const struct {
    QRadioButton* mode;
    std::string text;
    std::string box;
  } refused[] = {
      {form.RadioHex, hex_255, "HEX данные: не более 254 байтов"},
      {form.RadioText, std::string(254, 'a'), "Текст: не более 253 символов"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.box);
    r.mode->setChecked(true);
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect(r.box, IDOK);
    form.ComboBoxSend->setEditText(QString::fromStdString(r.text));
    form.ButtonSend->click();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].text, r.box);
    EXPECT_EQ(dialogs.Shown()[0].caption, "ВНИМАНИЕ");
    EXPECT_EQ(form.ListBox1->count(), 2) << "nothing sent";
  }
  form.RadioText->setChecked(true);
  form.CheckBoxText->setChecked(true);
  form.ComboBoxSend->setEditText("hello");
  form.ButtonSend->click();
  testsupport::PumpEventsUntil([&form] { return form.ListBox1->count() >= 4; });
  ASSERT_EQ(form.ListBox1->count(), 4);
  EXPECT_EQ(form.ListBox1->item(3)->text(), " < hello\r");
  EXPECT_EQ(form.ComboBoxSend->count(), 2);
  EXPECT_FALSE(testsupport::Screenshot(form, "serial_terminal").empty());
  form.reject();
  EXPECT_EQ(ParamsIni->ReadString("SerTermLast", "0", ""), "hello");
  EXPECT_EQ(ParamsIni->ReadString("SerTermLast", "1", ""), "5A FF 02");
  EXPECT_TRUE(ParamsIni->ReadBool("FormSerTerm", "CR", false));
}

TEST_F(ModbusWindows, TerminalParameterWindowRemembersItsChoices) {
  {
    TSerialTerminalParamForm form(nullptr);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Параметры терминала"));
    EXPECT_EQ(form.SpeedCB->currentText(), "115200");
    EXPECT_EQ(form.BitsCB->currentText(), "8");
    EXPECT_EQ(form.FlowCB->count(), 4);
    form.SpeedCB->setEditText("9600");
    form.ParityCB->setCurrentIndex(2);
    form.StopBitsCB->setCurrentIndex(1);
    testsupport::Screenshot(form, "serial_terminal_params");
  }
  {
    TSerialTerminalParamForm again(nullptr);
    EXPECT_EQ(again.SpeedCB->currentText(), "9600");
    EXPECT_EQ(again.ParityCB->currentIndex(), 2);
    EXPECT_EQ(again.StopBitsCB->currentIndex(), 1);
    again.SpeedCB->setEditText("9600x");
  }
  // A remembered speed that no terminal takes is not offered again, nor as
  // its leading digits: the box shows its default.
  TSerialTerminalParamForm third(nullptr);
  EXPECT_EQ(third.SpeedCB->currentText(), "115200");
  EXPECT_EQ(third.ParityCB->currentIndex(), 2);
}

// The speed box takes typing: a speed that is no whole number from 50 to
// 4000000 baud is refused with the window's box and no terminal starts.
TEST_F(ModbusWindows, TerminalParameterWindowRefusesATypedSpeedThatIsNone) {
  TSerialTerminalParamForm form(nullptr);
  for (const char* speed : {"0", "-9600", "9600x", "96 00", "", "4000001"}) {
    SCOPED_TRACE(speed);
    form.SpeedCB->setEditText(QString::fromUtf8(speed));
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Неверные параметры порта !", IDOK);
    form.OkClick();
    EXPECT_EQ(dialogs.Shown().size(), 1u);
  }
}

}  // namespace
