// The Modbus tools' entries in the main window's menus: the direct
// connection is chosen, the tool runs on it modally, and the main window
// disconnects afterwards.
#include <gtest/gtest.h>

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QTabWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>

#include <memory>

#include "foundation/interface_language.h"
#include "instruments/ui/com_sel_form.h"
#include "modbus/ui/modbus_form.h"
#include "modbus/ui/serial_terminal_forms.h"
#include "services/current_connection.h"
#include "shell/ui/main_form.h"
#include "shell/ui/modal_dialogs.h"
#include "sim/modbus_tcp_slave_sim.h"
#include "site/site_list.h"
#include "support/qt_app.h"
#include "support/qt_dialog_fixture.h"
#include "support/temp_dir.h"
#include "direct_tool_fixture.h"

namespace {


// Checks the captions and places of the tool entries, then triggers three of them under a single
// modal runner. The runner tells the windows apart by their dynamic type, works with each while it
// is open and leaves its result in a local for the checks after trigger(). The Modbus tool really
// reads a register from the simulated slave, while the other two windows only have to appear. The
// slave is chosen again before the second tool; the last entry is triggered without choosing one,
// and no connection is checked for it.
TEST(MainFormModbus, MenuEntriesRunTheToolsOnADirectConnection) {
  testsupport::TempDir prog;
  auto form = testsupport::StartMainForm(prog);
  auto* devices = form->menuBar()->findChild<QMenu*>("DevicesMenu");
  auto* additional = form->menuBar()->findChild<QMenu*>("AdditionalMenu");
  ASSERT_NE(devices, nullptr);
  ASSERT_NE(additional, nullptr);
  // The main window follows the system's language.
  const bool english = EnglishUi;
  // The expected captions are picked at run time from the flag the main window has set, so the
  // test passes under either system language.
  EXPECT_EQ(devices->title(), english ? QString("&Devices") : QString::fromUtf8("&Приборы"));
  EXPECT_EQ(additional->title(), english ? QString("&Additionally") : QString::fromUtf8("&Дополнительно"));
  QAction* modbus_action = form->findChild<QAction*>("aMODBUS");
  ASSERT_NE(modbus_action, nullptr);
  EXPECT_EQ(modbus_action->text(), english ? QString("MODBUS ...") : QString::fromUtf8("Протокол MODBUS ..."));
  EXPECT_TRUE(devices->actions().contains(modbus_action));
  EXPECT_TRUE(devices->actions().contains(form->findChild<QAction*>("aSerTerminal")));
  EXPECT_TRUE(additional->actions().contains(form->findChild<QAction*>("aSerialTerminal")));

  // The direct connection dialog's network page: the libmodbus slave over
  // TCP; then the tool reads a register through it.
  sim::ModbusTcpSlaveSim slave;
  ASSERT_TRUE(slave.ok());
  QString read_value;
  bool terminal_shown = false;
  bool params_shown = false;
  // Kept as a lambda because the choice is made anew before each tool that needs a connection.
  auto choose_slave = [&slave] { testsupport::ChooseNetworkConverter(slave.port()); };
  shell::SetModalRunner(testsupport::DirectToolRunner([&](QDialog& dialog) {
    if (auto* tool = dynamic_cast<TFModbus*>(&dialog)) {
      EXPECT_NE(CurrentConnection, nullptr);
      tool->mMODBUSTCPClick();
      // Adds holding register 5 to the tool's table; ShowTable then puts it in the grid, and the
      // button click performs the read whose result is taken from the cell.
      tool->Table().Append(5, modbus::kHoldingRegisters, "");
      tool->ShowTable();
      tool->BitBtnRenew->click();
      read_value = tool->StringGrid1->item(1, 1)->text();
      return int(QDialog::Rejected);
    }
    if (dynamic_cast<TFormSerTerm*>(&dialog)) {
      // True only if the terminal opened while a connection existed, so one flag covers both
      // conditions.
      terminal_shown = CurrentConnection != nullptr;
      return int(QDialog::Rejected);
    }
    if (dynamic_cast<TSerialTerminalParamForm*>(&dialog)) {
      params_shown = true;
      return int(QDialog::Rejected);
    }
    // A window of any other type fails the test but is still rejected, so trigger() returns
    // instead of waiting for a user.
    ADD_FAILURE() << "unexpected window " << dialog.objectName().toStdString();
    return int(QDialog::Rejected);
  }));
  choose_slave();
  modbus_action->trigger();
  // read_value is empty until the runner fills it, so this also proves that the Modbus window was
  // opened.
  EXPECT_EQ(read_value, "1005");
  EXPECT_EQ(CurrentConnection, nullptr) << "the main window disconnects after the tool";
  choose_slave();
  form->findChild<QAction*>("aSerTerminal")->trigger();
  EXPECT_TRUE(terminal_shown);
  EXPECT_EQ(CurrentConnection, nullptr);
  form->findChild<QAction*>("aSerialTerminal")->trigger();
  EXPECT_TRUE(params_shown);
  // Removed only after the third action, as all three share this runner and its references to the
  // locals above.
  shell::SetModalRunner(nullptr);
  form.reset();
  SiteCount = 0;
}

}  // namespace
