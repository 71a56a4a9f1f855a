// The Modbus tools' entries in the main window's menus: the direct
// connection is chosen, the tool runs on it modally, and the main window
// disconnects afterwards.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>

#include <memory>

#include "foundation/interface_language.h"
#include "link/raw_serial_connection.h"
#include "link/remote_com.h"
#include "modbus/ui/modbus_dialogs.h"
#include "modbus/ui/modbus_entries.h"
#include "modbus/ui/modbus_form.h"
#include "services/current_connection.h"
#include "shell/ui/main_form.h"
#include "sim/modbus_tcp_slave_sim.h"
#include "site/site_list.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace {

TEST(MainFormModbus, MenuEntriesRunTheToolsOnADirectConnection) {
  testsupport::EnsureApp();
  testsupport::TempDir prog;
  testsupport::WriteFileBytes(prog.File("ormix.iss"), "");
  auto form = std::make_unique<TMainForm>(prog.path());
  form->Startup();
  auto* devices = form->menuBar()->findChild<QMenu*>("DevicesMenu");
  auto* additional = form->menuBar()->findChild<QMenu*>("AdditionalMenu");
  ASSERT_NE(devices, nullptr);
  ASSERT_NE(additional, nullptr);
  // The main window follows the system's language.
  const bool english = EnglishUi;
  EXPECT_EQ(devices->title(), english ? QString("&Devices") : QString::fromUtf8("&Приборы"));
  EXPECT_EQ(additional->title(), english ? QString("&Additionally") : QString::fromUtf8("&Дополнительно"));
  QAction* modbus_action = form->findChild<QAction*>("aMODBUS");
  ASSERT_NE(modbus_action, nullptr);
  EXPECT_EQ(modbus_action->text(), english ? QString("MODBUS ...") : QString::fromUtf8("Протокол MODBUS ..."));
  EXPECT_TRUE(devices->actions().contains(modbus_action));
  EXPECT_TRUE(devices->actions().contains(form->findChild<QAction*>("aSerTerminal")));
  EXPECT_TRUE(additional->actions().contains(form->findChild<QAction*>("aSerialTerminal")));

  // The chosen connection is a network converter over TCP: the libmodbus
  // slave.
  sim::ModbusTcpSlaveSim slave;
  ASSERT_TRUE(slave.ok());
  auto previous = modbus::SetDirectConnectionChooser([&slave](int* port) {
    CurrentConnection = new TRawRS232Connection(kPortRawTcp, "127.0.0.1", slave.port());
    *port = 1;
    return true;
  });
  QString read_value;
  modbus::SetDialogRunner([&read_value](QDialog& dialog) {
    auto& tool = dynamic_cast<TFModbus&>(dialog);
    EXPECT_EQ(tool.windowTitle(), EnglishUi ? QString("MODBUS variables") : QString::fromUtf8("MODBUS переменные..."));
    EXPECT_NE(CurrentConnection, nullptr);
    tool.mMODBUSTCPClick();
    tool.Table().Append(5, modbus::kHoldingRegisters, "");
    tool.ShowTable();
    tool.BitBtnRenew->click();
    read_value = tool.StringGrid1->item(1, 1)->text();
    return int(QDialog::Rejected);
  });
  modbus_action->trigger();
  EXPECT_EQ(read_value, "1005");
  EXPECT_EQ(CurrentConnection, nullptr) << "the main window disconnects after the tool";

  // Without the dialog a connection already installed refuses the choice.
  modbus::SetDirectConnectionChooser(nullptr);
  CurrentConnection = new TRawRS232Connection();
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Подключение занято !", IDOK);
    modbus_action->trigger();
  }
  delete CurrentConnection;
  CurrentConnection = nullptr;
  modbus::SetDirectConnectionChooser(previous);
  modbus::SetDialogRunner(nullptr);
  form.reset();
  SiteCount = 0;
}

}  // namespace
