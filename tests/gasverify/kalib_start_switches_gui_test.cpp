// The verification window from a desktop shortcut's switch: the radio
// block window, once shown, opens it through its menu item (with the access
// code) in the switch's mode, and closes itself when the window closes.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

#include "foundation/access_password.h"
#include "foundation/fast_ini_file.h"
#include "foundation/list_text.h"
#include "gasverify/ui/kalib_form.h"
#include "link/line_bus_fixture.h"
#include "radiobench/ui/gpne_form.h"
#include "sim/line_blocks_sim.h"
#include "sim/tdve_block_sim.h"
#include "support/memory_keyring.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace {

constexpr uint8_t kSwitchTdve = 6;

TEST(KalibStartSwitches, EachSwitchOpensItsWindowInItsModeAndTheProgramEndsWithIt) {
  testsupport::EnsureApp();
  // The access code entered once is kept in the keyring.
  testsupport::MemoryKeyring keyring;
  linebus::MemorySite site;
  auto model = std::make_shared<sim::TdveModel>();
  auto block = sim::TdveBlock(kSwitchTdve, model);
  site.line.SetDevice(kSwitchTdve, sim::BlockDevice(block));
  ASSERT_TRUE(site.Ready());
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  TFastIniFile* saved = ParamsIni;
  ParamsIni = &ini;
  struct Case {
    const char* name;
    bool individual, verification;
    const char* caption;
  } cases[] = {
      {"-irbaspov", false, true, "Поверка счетчиков"},
      {"-IIRBASPOV", true, true, "Индивидуальная поверка счетчиков"},
      {"-kalib", false, false, "Калибровка счетчиков"},
      {"-ikalib", true, false, "Индивидуальная калибровка счетчиков"},
  };
  for (const Case& c : cases) {
    auto bench = std::make_unique<TGpnE>(nullptr, kSwitchTdve, 0, site.connection.get(), &ini, dir.path(), dir.path());
    bench->start_arguments = {"ormix", "obj1", "-connect", "-adr6", c.name};
    {
      testsupport::ScriptedDialogs dialogs;
      // The access code is asked once: the bench keeps it in "KalibPass".
      if (&c == &cases[0]) dialogs.Expect("", IDOK, std::string(foundation::ServiceAccessCode()));
      bench->show();
      ASSERT_TRUE(testsupport::PumpEventsUntil([] { return gasverify_ui::Kalib != nullptr; })) << c.name;
    }
    gasverify_ui::TKalib* window = gasverify_ui::Kalib;
    EXPECT_EQ(window->IsIndividual(), c.individual) << c.name;
    EXPECT_EQ(window->IsVerificationMode(), c.verification) << c.name;
    EXPECT_EQ(window->windowTitle().toStdString(), c.caption);
    window->close();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !bench->isVisible(); })) << c.name;
    bench.reset();
    EXPECT_EQ(gasverify_ui::Kalib, nullptr);
  }
  ParamsIni = saved;
}

// A Ctrl start whose last companion window was the verification window
// opens it again in verification; opening it keeps that choice.
TEST(KalibStartSwitches, ACtrlStartOpensTheVerificationWindowWhenItWasOpenedLast) {
  testsupport::EnsureApp();
  testsupport::MemoryKeyring keyring;
  linebus::MemorySite site;
  auto model = std::make_shared<sim::TdveModel>();
  auto block = sim::TdveBlock(kSwitchTdve, model);
  site.line.SetDevice(kSwitchTdve, sim::BlockDevice(block));
  ASSERT_TRUE(site.Ready());
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  TFastIniFile* saved = ParamsIni;
  ParamsIni = &ini;
  ini.WriteInteger("GpnE", "LastStart", 1);
  {
    // Opened from the menu: it becomes the companion opened last.
    auto bench = std::make_unique<TGpnE>(nullptr, kSwitchTdve, 0, site.connection.get(), &ini, dir.path(), dir.path());
    bench->start_arguments = {"ormix"};
    bench->show();
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDOK, std::string(foundation::ServiceAccessCode()));
    QAction* item = bench->findChild<QAction*>("mPoverka");
    ASSERT_NE(item, nullptr);
    item->trigger();
    ASSERT_NE(gasverify_ui::Kalib, nullptr);
    EXPECT_EQ(bench->settings().last_start, 0);
    gasverify_ui::Kalib->close();
    ASSERT_TRUE(testsupport::PumpEventsUntil([] { return gasverify_ui::Kalib == nullptr; }));
  }
  const uint8_t kept = ShiftState;
  ShiftState = kCtrlBit;
  {
    auto bench = std::make_unique<TGpnE>(nullptr, kSwitchTdve, 0, site.connection.get(), &ini, dir.path(), dir.path());
    bench->start_arguments = {"ormix"};
    // The code given to the first bench is kept in "KalibPass": not asked.
    testsupport::ScriptedDialogs dialogs;
    bench->show();
    ASSERT_TRUE(testsupport::PumpEventsUntil([] { return gasverify_ui::Kalib != nullptr; }));
    EXPECT_TRUE(gasverify_ui::Kalib->IsVerificationMode());
    EXPECT_FALSE(gasverify_ui::Kalib->IsIndividual());
    gasverify_ui::Kalib->close();
    ASSERT_TRUE(testsupport::PumpEventsUntil([] { return gasverify_ui::Kalib == nullptr; }));
  }
  ShiftState = kept;
  ParamsIni = saved;
}

}  // namespace
