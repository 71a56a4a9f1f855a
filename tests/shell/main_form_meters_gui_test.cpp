// The Mercury 230 entry of the main window's devices menu: the direct
// connection is chosen, the address is asked (the last one offered), the
// window gets the address and the converter's channel, and the main window
// disconnects afterwards.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <memory>

#include "direct_tool_fixture.h"
#include "electricity/merc230_texts.h"
#include "electricity/ui/merc230_form.h"
#include "electricity/ui/set4tm_form.h"
#include "instruments/device_windows.h"
#include "services/current_connection.h"
#include "shell/ui/main_form.h"
#include "shell/ui/modal_dialogs.h"
#include "sim/modbus_tcp_slave_sim.h"
#include "site/site_list.h"
#include "support/scripted_dialogs.h"

namespace {

// Drives the Mercury 230 entry from menu placement to the opened window. A listening peer, the
// converter choice, the scripted address answer and the modal runner all have to be in place
// before the action is triggered, because trigger() goes through the prompt and the window before
// it returns. The runner copies the session's channel, address and password into locals, and the
// expectations after it compare them with the typed text. The scripted dialogs also keep what the
// prompt showed, so its caption and offered default are checked last.
TEST(MainFormMeters, Mercury230OpensOnADirectConnectionWithTheTypedAddress) {
  testsupport::TempDir prog;
  auto form = testsupport::StartMainForm(prog);
  auto* devices = form->menuBar()->findChild<QMenu*>("DevicesMenu");
  ASSERT_NE(devices, nullptr);
  auto* meters = devices->findChild<QMenu*>("ElectricityMetersMenu");
  ASSERT_NE(meters, nullptr);
  EXPECT_EQ(meters->title().toStdString(), "Электросчетчики");
  EXPECT_EQ(devices->actions().first(), meters->menuAction()) << "the meters' group comes first";
  QAction* action = form->findChild<QAction*>("aMerc230");
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text().toStdString(), "Электросчетчик «Меркурий 230»");
  EXPECT_TRUE(meters->actions().contains(action));
  // The instrument list's Mercury 230 opens the same window.
  EXPECT_NE(instruments::FindDeviceWindowOpener(5), nullptr);

  // A network converter as the direct connection (any listening TCP port).
  sim::ModbusTcpSlaveSim peer;
  ASSERT_TRUE(peer.ok());
  testsupport::ChooseNetworkConverter(peer.port());
  testsupport::ScriptedDialogs dialogs;
  // The text before the comma is the address and the rest is the password, six hexadecimal bytes
  // each written with an x: address 5, bytes 1 to 6.
  dialogs.Expect("", IDOK, "5,x1 x2 x3 x4 x5 x6");
  // The values start at -1 so that a runner that never ran cannot look like a valid channel or
  // address.
  int channel = -1;
  int address = -1;
  std::string password;
  bool connected = false;
  shell::SetModalRunner(testsupport::DirectToolRunner([&](QDialog& dialog) {
    auto* window = dynamic_cast<TMerc230*>(&dialog);
    EXPECT_NE(window, nullptr);
    // EXPECT_NE only records the failure, and ASSERT_NE cannot be used in a lambda that returns
    // int, so the null window is left by hand before it is dereferenced.
    if (!window) return int(QDialog::Rejected);
    EXPECT_EQ(Merc230, window);
    channel = window->session().Channel;
    address = window->session().Request.Address;
    // Copied out as text now, since the window and its session are gone once trigger() returns.
    password = Merc230PasswordToText(window->session().Request.Password);
    connected = CurrentConnection != nullptr;
    return int(QDialog::Rejected);
  }));
  action->trigger();
  shell::SetModalRunner(nullptr);
  ASSERT_FALSE(dialogs.Shown().empty());
  EXPECT_EQ(dialogs.Shown()[0].caption, "Сетевой адрес прибора[,Пароль 2 уровня]");
  // This is the text the prompt offered, not the scripted answer.
  EXPECT_EQ(dialogs.Shown()[0].value, "0,x7 x4 x9 x1 x5 x8") << "the default before the first use";
  EXPECT_TRUE(connected);
  EXPECT_EQ(channel, 1) << "a network converter is channel 1";
  EXPECT_EQ(address, 5);
  // The password is compared after a round trip through bytes, so each typed x1 comes back with
  // two digits as x01.
  EXPECT_EQ(password, "x01 x02 x03 x04 x05 x06");
  EXPECT_EQ(Merc230, nullptr);
  EXPECT_EQ(CurrentConnection, nullptr) << "the main window disconnects after the window";
  form.reset();
  SiteCount = 0;
}

// Follows the same path for the SET-4TM entry, whose password is six plain characters instead of
// hexadecimal bytes. From "7,abcdef" the session must hold address 7 and the bytes of "abcdef".
TEST(MainFormMeters, Set4Tm2OpensOnADirectConnectionWithTheTypedAddress) {
  testsupport::TempDir prog;
  auto form = testsupport::StartMainForm(prog);
  QAction* action = form->findChild<QAction*>("aSet4tm");
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text().toStdString(), "Электросчетчик СЭТ-4ТМ");
  auto* meters = form->menuBar()->findChild<QMenu*>("ElectricityMetersMenu");
  ASSERT_NE(meters, nullptr);
  EXPECT_TRUE(meters->actions().contains(action));

  sim::ModbusTcpSlaveSim peer;
  ASSERT_TRUE(peer.ok());
  testsupport::ChooseNetworkConverter(peer.port());
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("", IDOK, "7,abcdef");
  int address = -1;
  std::string password;
  shell::SetModalRunner(testsupport::DirectToolRunner([&](QDialog& dialog) {
    auto* window = dynamic_cast<TFSet4Tm2*>(&dialog);
    EXPECT_NE(window, nullptr);
    if (!window) return int(QDialog::Rejected);
    EXPECT_EQ(FSet4Tm2, window);
    address = window->session().Request.Address;
    // Copies exactly six bytes by pointer range, so the result does not depend on a terminating
    // zero in the session's password field.
    password.assign(window->session().Request.Password, window->session().Request.Password + 6);
    return int(QDialog::Rejected);
  }));
  action->trigger();
  // The runner refers to the local address and password, so it must not stay installed after the
  // test returns.
  shell::SetModalRunner(nullptr);
  ASSERT_FALSE(dialogs.Shown().empty());
  EXPECT_EQ(dialogs.Shown()[0].value, "0,604718") << "the default before the first use";
  EXPECT_EQ(address, 7);
  EXPECT_EQ(password, "abcdef");
  EXPECT_EQ(FSet4Tm2, nullptr);
  form.reset();
  SiteCount = 0;
}

}  // namespace
