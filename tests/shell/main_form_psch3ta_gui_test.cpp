// The PSCh-3TA entry of the main window's devices menu: the direct
// connection is chosen, the connection text is asked (the default offered
// before the first use), the window gets the address and password, and the
// main window disconnects afterwards.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <memory>
#include <string>

#include "direct_tool_fixture.h"
#include "electricity/ui/psch3ta_form.h"
#include "services/current_connection.h"
#include "shell/ui/main_form.h"
#include "shell/ui/modal_dialogs.h"
#include "sim/modbus_tcp_slave_sim.h"
#include "site/site_list.h"
#include "support/scripted_dialogs.h"

namespace {

// Takes the PSCh-3TA entry through the address prompt to its window on a converter connection. The
// peer, the scripted answer and the modal runner are prepared first, because trigger() runs the
// whole sequence before returning. The runner copies address, password and channel from the
// session while the window exists, and the checks afterwards use those copies and the recorded
// prompt.
TEST(MainFormPsch3ta, OpensOnADirectConnectionWithTheTypedAddress) {
  testsupport::TempDir prog;
  auto form = testsupport::StartMainForm(prog);
  QAction* action = form->findChild<QAction*>("aPsch3ta");
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text().toStdString(), "Электросчетчик ПСЧ-3ТА, ПСЧ-4ТА, СЭБ2-А");
  auto* meters = form->menuBar()->findChild<QMenu*>("ElectricityMetersMenu");
  ASSERT_NE(meters, nullptr);
  EXPECT_TRUE(meters->actions().contains(action));

  sim::ModbusTcpSlaveSim peer;
  ASSERT_TRUE(peer.ok());
  testsupport::ChooseNetworkConverter(peer.port());
  testsupport::ScriptedDialogs dialogs;
  // Splits at the comma into address 25 and the five-character password 12345.
  dialogs.Expect("", IDOK, "25,12345");
  int address = -1;
  std::string password;
  int channel = -1;
  shell::SetModalRunner(testsupport::DirectToolRunner([&](QDialog& dialog) {
    auto* window = dynamic_cast<TFPsch3ta*>(&dialog);
    EXPECT_NE(window, nullptr);
    // The failed expectation above does not leave the lambda, so this return keeps a null window
    // from being used.
    if (!window) return int(QDialog::Rejected);
    EXPECT_EQ(FPsch3ta, window);
    address = window->session().Record.address;
    password = window->session().Record.password;
    channel = window->session().Channel;
    return int(QDialog::Rejected);
  }));
  action->trigger();
  shell::SetModalRunner(nullptr);
  // A fatal check, because the next lines index the first shown dialog and an empty list would be
  // read out of bounds.
  ASSERT_FALSE(dialogs.Shown().empty());
  EXPECT_EQ(dialogs.Shown()[0].caption, "Адрес электросчетчика[,Пароль 5 символов]");
  EXPECT_EQ(dialogs.Shown()[0].value, "963,28969") << "the default before the first use";
  EXPECT_EQ(address, 25);
  EXPECT_EQ(password, "12345");
  EXPECT_EQ(channel, 1) << "a network converter is channel 1";
  // The global window pointer must be cleared once the window is done, so nothing can reach it
  // through a stale pointer.
  EXPECT_EQ(FPsch3ta, nullptr);
  EXPECT_EQ(CurrentConnection, nullptr) << "the main window disconnects after the window";
  form.reset();
  SiteCount = 0;
}

}  // namespace
