// The CE6827M1 entry of the main window's devices menu: the direct
// connection is chosen, the address and password are asked, the window
// gets them in its frame header, and a text that is not two numbers
// 0..255 is refused with the box before any window; the registry's
// instrument of the type opens the same window.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <memory>
#include <string>

#include "direct_tool_fixture.h"
#include "electricity/ui/ce6827_form.h"
#include "instruments/device_windows.h"
#include "services/current_connection.h"
#include "shell/ui/main_form.h"
#include "shell/ui/modal_dialogs.h"
#include "sim/modbus_tcp_slave_sim.h"
#include "site/site_list.h"
#include "support/scripted_dialogs.h"

namespace {

TEST(MainFormCe6827, OpensWithTheTypedAddressAndPasswordOrRefusesThem) {
  testsupport::TempDir prog;
  auto form = testsupport::StartMainForm(prog);
  QAction* action = form->findChild<QAction*>("a6827");
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text().toStdString(), "Электросчетчик «ЦЭ6827М1»");
  auto* meters = form->menuBar()->findChild<QMenu*>("ElectricityMetersMenu");
  ASSERT_NE(meters, nullptr);
  EXPECT_TRUE(meters->actions().contains(action));
  EXPECT_NE(instruments::FindDeviceWindowOpener(23), nullptr) << "the registry's CE6827M1 instrument";
  EXPECT_NE(instruments::FindDeviceWindowOpener(25), nullptr) << "the registry's CC101 instrument";

  sim::ModbusTcpSlaveSim peer;
  ASSERT_TRUE(peer.ok());
  struct Case {
    std::string typed;
    int address;
    int password;
  };
  for (const Case& c : {Case{" 25 , 12 ", 25, 12}, Case{"300,1", -1, -1}, Case{"10", -1, -1}}) {
    SCOPED_TRACE(c.typed);
    testsupport::ChooseNetworkConverter(peer.port());
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDOK, c.typed);
    if (c.address < 0) {
      dialogs.Expect("Логин и пароль неверны. Значения должны быть 0 - 255", IDOK);
      // A refused text is asked again on the same port, as typed; cancelled.
      dialogs.Expect("", IDCANCEL, c.typed);
    }
    int address = -1, password = -1;
    shell::SetModalRunner(testsupport::DirectToolRunner([&](QDialog& dialog) {
      auto* window = dynamic_cast<TFormCe6827*>(&dialog);
      EXPECT_NE(window, nullptr);
      if (!window) return int(QDialog::Rejected);
      EXPECT_EQ(FormCe6827, window);
      address = window->link().HeaderByte6;
      password = window->link().HeaderByte7;
      return int(QDialog::Rejected);
    }));
    action->trigger();
    shell::SetModalRunner(nullptr);
    ASSERT_FALSE(dialogs.Shown().empty());
    EXPECT_EQ(dialogs.Shown()[0].caption, "Адрес прибора и пароль, через запятую");
    EXPECT_EQ(address, c.address);
    EXPECT_EQ(password, c.password);
    if (c.address < 0) {
      ASSERT_EQ(dialogs.Shown().size(), 3u);
      EXPECT_EQ(dialogs.Shown()[1].caption, "Ошибка");
      EXPECT_EQ(dialogs.Shown()[2].caption, "Адрес прибора и пароль, через запятую");
      EXPECT_EQ(dialogs.Shown()[2].value, c.typed);
    }
    EXPECT_EQ(FormCe6827, nullptr);
    EXPECT_EQ(CurrentConnection, nullptr) << "the main window disconnects after the window";
  }
  form.reset();
  SiteCount = 0;
}

}  // namespace
