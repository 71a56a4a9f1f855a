// The Mercury 225.11, CE102 and EE8003/EE8005 entries of the main window's
// electricity meters menu: each asks for its address text on a direct
// connection, opens its window with it and the converter's channel, and the
// main window disconnects afterwards.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <functional>
#include <memory>
#include <string>

#include "direct_tool_fixture.h"
#include "electricity/ui/ce102_form.h"
#include "electricity/ui/ee800x_form.h"
#include "electricity/ui/merc225_form.h"
#include "services/current_connection.h"
#include "shell/ui/main_form.h"
#include "shell/ui/modal_dialogs.h"
#include "sim/modbus_tcp_slave_sim.h"
#include "site/site_list.h"
#include "support/scripted_dialogs.h"

namespace {

// Runs three meter menu entries through one table of cases, each giving an action, its caption,
// the address prompt, the typed text and a check on the opened window. For each case a converter
// is chosen, the address answer is scripted and a modal runner is installed before the action is
// triggered. The runner inspects the window while it exists and returns Rejected, so control comes
// back to the loop. Afterwards the connection must be gone, and after the loop the three global
// window pointers must be null.
TEST(MainFormMerc225, ConcentratorCe102AndEe800xOpenFromTheMetersMenu) {
  testsupport::TempDir prog;
  auto form = testsupport::StartMainForm(prog);
  auto* meters = form->menuBar()->findChild<QMenu*>("ElectricityMetersMenu");
  ASSERT_NE(meters, nullptr);
  struct Case {
    const char* action;
    const char* caption;
    const char* prompt;
    std::string typed;
    // What the window took from the text and the channel, checked on it.
    std::function<bool(QDialog&)> check;
  };
  const Case cases[] = {
      {"aMerc225", "Концентратор Меркурий 225.11 ...", "Сетевой НЕХ адрес концентратора", " 2001 ",
       [](QDialog& d) {
         // A window of another type gives a null pointer here, and the && chain then returns false
         // before anything is dereferenced.
         auto* w = dynamic_cast<TFormMerc225*>(&d);
         // The text is trimmed and read as hexadecimal: " 2001 " becomes address 0x2001, which is
         // 8193 in decimal, while AddressText keeps "2001".
         return w && FormMerc225 == w && w->session().Address == 0x2001 && w->session().Port == 1 &&
                w->AddressText == "2001";
       }},
      {"aCE102", "Электросчетчик CE102 ...", "Адрес прибора[,Пароль]", "12",
       [](QDialog& d) {
         auto* w = dynamic_cast<TFormCE102*>(&d);
         return w && FormCE102 == w && w->Channel == 1;
       }},
      {"aEE800x", "Электросчетчик ЭЭ8003/ЭЭ8005 ...", "Адрес прибора", "7",
       [](QDialog& d) {
         auto* w = dynamic_cast<TFormEE800x*>(&d);
         return w && FormEE800x == w && w->Channel == 1 && w->DeviceAddress == 7;
       }},
  };
  sim::ModbusTcpSlaveSim peer;
  ASSERT_TRUE(peer.ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    QAction* action = form->findChild<QAction*>(c.action);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text().toStdString(), c.caption);
    EXPECT_TRUE(meters->actions().contains(action));
    testsupport::ChooseNetworkConverter(peer.port());
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDOK, c.typed);
    bool opened = false;
    bool connected = false;
    shell::SetModalRunner(testsupport::DirectToolRunner([&](QDialog& dialog) {
      opened = c.check(dialog);
      // Recorded inside the runner because the connection exists only while the window is open;
      // the check after trigger() expects it to be null again.
      connected = CurrentConnection != nullptr;
      return int(QDialog::Rejected);
    }));
    action->trigger();
    // The runner holds references to this iteration's locals, so it is removed before they go out
    // of scope.
    shell::SetModalRunner(nullptr);
    ASSERT_FALSE(dialogs.Shown().empty());
    EXPECT_EQ(dialogs.Shown()[0].caption, c.prompt);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(connected);
    EXPECT_EQ(CurrentConnection, nullptr) << "the main window disconnects after the window";
  }
  EXPECT_EQ(FormMerc225, nullptr);
  EXPECT_EQ(FormCE102, nullptr);
  EXPECT_EQ(FormEE800x, nullptr);
  form.reset();
  SiteCount = 0;
}

}  // namespace
