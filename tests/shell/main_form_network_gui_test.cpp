// The network tools' entries in the main window's menu "Дополнительно": the
// search v2 window opens modally (searching the simulator on the loopback
// interface here) and the ping window asks for its host.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QTimer>
#include <memory>

#include "foundation/dialog_seam.h"
#include "foundation/interface_language.h"
#include "foundation/ping.h"
#include "network/eth_search_thread.h"
#include "network/ui/eth_find_form.h"
#include "network/ui/fnvme_find_form.h"
#include "network/ui/ping_form.h"
#include "shell/ui/main_form.h"
#include "sim/netsearch_v2_sim.h"
#include "site/site_list.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace {

// Opens the search, ФНВ-МЕ and ping windows from the additional menu with no modal runner
// installed. The first two block inside trigger(), so timers set up beforehand act on them from
// the modal event loop: they look at the window, store a result and reject it. The ping window
// outlives its trigger() and is checked and closed directly. The search route and the ping pointer
// are globals aimed at objects of this test, so both are put back before it ends.
TEST(MainFormNetwork, MenuEntriesOpenTheSearchAndPingWindows) {
  testsupport::EnsureApp();
  testsupport::TempDir prog;
  testsupport::WriteFileBytes(prog.File("ormix.iss"), "");
  auto form = std::make_unique<TMainForm>(prog.path());
  form->Startup();
  QMenu* menu = form->TopMenu(TMainForm::kAdditionalMenu);
  ASSERT_NE(menu, nullptr);
  // The caption follows the interface language.
  EXPECT_EQ(menu->title(), EnglishUi ? "&Additionally" : "&Дополнительно");
  QAction* search = form->findChild<QAction*>("aEthFind2");
  QAction* ping = form->findChild<QAction*>("aPing");
  ASSERT_NE(search, nullptr);
  ASSERT_NE(ping, nullptr);
  EXPECT_TRUE(menu->actions().contains(search));
  EXPECT_TRUE(menu->actions().contains(ping));
  EXPECT_EQ(search->text(), "ETHERNET поиск v2 ...");

  // Port 0 lets the system pick a free port; the search route below is given the actual one
  // through Port().
  sim::NetSearchV2Sim simulator("127.0.0.1", 0);
  ASSERT_TRUE(simulator.ok());
  simulator.AddDevice(sim::SampleNetSearchDevice(1));
  network::SetSearchRoute({{"127.0.0.1"}, "127.0.0.1", simulator.Port()});
  int rows = -1;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // Ticks that come before the window exists or before a device is listed do nothing, and the
    // timer tries again 20 ms later.
    if (FormEthFind == nullptr || FormEthFind->Devices().Count() == 0) return;
    rows = FormEthFind->Devices().Count();
    // Ends the modal loop, which lets search->trigger() return; the row count is taken first
    // because the window does not survive it.
    FormEthFind->reject();
  });
  poll.start();
  search->trigger();  // modal until the device is listed
  poll.stop();
  // A default route replaces the one that names the simulator's port, which is valid only during
  // this test.
  network::SetSearchRoute(network::SearchRoute());
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(FormEthFind, nullptr);

  // "Поиск ФНВ-МЕ ..." opens the ФНВ-МЕ search window modally.
  QAction* fnvme = form->findChild<QAction*>("aFindFnvMe");
  ASSERT_NE(fnvme, nullptr);
  EXPECT_TRUE(menu->actions().contains(fnvme));
  bool fnvme_shown = false;
  // Queued before the action is triggered, since trigger() blocks; the zero delay makes it run
  // once the window's own event loop starts.
  QTimer::singleShot(0, [&] {
    auto* window = form->findChild<QDialog*>("FindFNVME");
    fnvme_shown = window != nullptr && window->isVisible() &&
                  window->windowTitle() == QString::fromUtf8("Поиск ФНВ-МЕ");
    // Rejects the window even when its title is wrong, so a failed check does not leave trigger()
    // blocked.
    if (window) window->reject();
  });
  fnvme->trigger();
  EXPECT_TRUE(fnvme_shown);

  TPing echo;
  ProgramPing = &echo;
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDOK, "127.0.0.1");
    ping->trigger();
  }
  ASSERT_NE(PingForm, nullptr);
  EXPECT_EQ(PingForm->windowTitle(), "ping 127.0.0.1");
  PingForm->close();
  // Cleared while echo is still alive, so the global never points at a destroyed object.
  ProgramPing = nullptr;
  form.reset();
  SiteCount = 0;
}

}  // namespace
