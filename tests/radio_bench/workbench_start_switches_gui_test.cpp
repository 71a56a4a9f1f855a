// The radio block window started from a desktop shortcut's command line:
// "-irbaskap" opens the calibration stand through its menu item, after the
// access code, once the window is up, and the window closes with the stand
// so that the program ends with it; "-cnts" likewise with the counters.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPointer>

#include <memory>
#include <string>

#include "foundation/access_password.h"
#include "foundation/fast_ini_file.h"
#include "foundation/list_text.h"
#include "foundation/program_globals.h"
#include "gasstand/ui/irbas_stend.h"
#include "link/line_bus_fixture.h"
#include "radiobench/ui/gpne_form.h"
#include "radiocounters/ui/cnts_form.h"
#include "sim/line_blocks_sim.h"
#include "sim/tdve_block_sim.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace {

constexpr uint8_t kStartTdve = 7;

struct StartOnLine {
  StartOnLine() {
    testsupport::EnsureApp();
    auto model = std::make_shared<sim::TdveModel>();
    auto block = sim::TdveBlock(kStartTdve, model);
    site.line.SetDevice(kStartTdve, sim::BlockDevice(block));
    ready = site.Ready();
    ini = std::make_unique<TFastIniFile>(dir.File("params.ini"));
    saved_ini = ParamsIni;
    ParamsIni = ini.get();
    ini->WriteInteger("IrbasStend", "ComPort", 243);
    ini->WriteInteger("IrbasStend", "ClearComensationOnStart", 0);
  }
  ~StartOnLine() { ParamsIni = saved_ini; }
  std::unique_ptr<TGpnE> Open(std::vector<std::string> arguments) {
    auto form = std::make_unique<TGpnE>(nullptr, kStartTdve, 0, site.connection.get(), ini.get(), dir.path(),
                                        dir.path());
    form->start_arguments = std::move(arguments);
    return form;
  }
  linebus::MemorySite site;
  testsupport::TempDir dir;
  std::unique_ptr<TFastIniFile> ini;
  TFastIniFile* saved_ini = nullptr;
  bool ready = false;
};

TEST(WorkbenchStartSwitches, IrbaskapOpensTheStandAfterTheCodeAndTheWindowEndsWithIt) {
  StartOnLine line;
  ASSERT_TRUE(line.ready);
  // The wrong code: no stand, and the window stays.
  {
    auto form = line.Open({"ormix", "obj1", "-connect", "-adr7", "-IRBASKAP"});
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDOK, "1");
    form->show();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return dialogs.Shown().size() == 1; }));
    QApplication::processEvents();
    EXPECT_EQ(gasstand_ui::IrbasStend, nullptr);
    EXPECT_TRUE(form->isVisible());
  }
  ASSERT_EQ(gasstand_ui::IrbasStend, nullptr);
  // The right code: the stand, owned by the window; closing it closes the
  // window.
  auto form = line.Open({"ormix", "obj1", "-connect", "-adr7", "-irbaskap"});
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDOK, std::string(foundation::ServiceAccessCode()));
    form->show();
    ASSERT_TRUE(testsupport::PumpEventsUntil([] { return gasstand_ui::IrbasStend != nullptr; }));
  }
  QPointer<gasstand_ui::TIrbasStend> stand = gasstand_ui::IrbasStend;
  EXPECT_EQ(stand->parentWidget(), form.get());
  EXPECT_TRUE(stand->isVisible());
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheetPackets);
  stand->close();
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return !form->isVisible(); }));
  EXPECT_EQ(gasstand_ui::IrbasStend, nullptr);
}

// "-cnts": the counters window at the first showing, and the window
// closes with it; without the switch closing the counters leaves it open.
TEST(WorkbenchStartSwitches, CntsWindowEndsTheWindowItWasOpenedFor) {
  StartOnLine line;
  ASSERT_TRUE(line.ready);
  const struct {
    std::vector<std::string> arguments;
    bool window_closes;
  } cases[] = {
      {{"ormix", "obj1", "-connect", "-adr7", "-Cnts"}, true},
      {{"ormix", "obj1", "-connect", "-adr7"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    auto form = line.Open(c.arguments);
    form->show();
    if (!c.window_closes) form->ShowCountersWindow();
    ASSERT_NE(Cnts, nullptr);
    Cnts->close();
    ASSERT_TRUE(testsupport::PumpEventsUntil([] { return Cnts == nullptr; }));
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    EXPECT_EQ(form->isVisible(), !c.window_closes);
  }
}

// Started for one of its windows, the radio block window closes the
// windows it was opened from (the line search and the main window) when it
// closes; closed with Ctrl held it closes the window it was opened from;
// otherwise it leaves them open.
TEST(WorkbenchStartSwitches, ClosingTheWindowStartedForAWindowClosesItsOwners) {
  StartOnLine line;
  ASSERT_TRUE(line.ready);
  const struct {
    std::vector<std::string> arguments;
    bool ctrl;
    bool owner_closes;
    bool main_closes;
  } cases[] = {
      {{"ormix", "obj1", "-connect", "-adr7", "-cnts"}, false, true, true},
      {{"ormix", "obj1", "-connect", "-adr7", "-DM"}, false, true, true},
      {{"ormix", "obj1", "-connect", "-adr7"}, false, false, false},
      {{"ormix", "obj1", "-connect", "-adr7"}, true, true, false},
  };
  const uint8_t kept_shift = ShiftState;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back() + (c.ctrl ? " Ctrl" : ""));
    QWidget main_window;
    main_window.show();
    QWidget search(&main_window, Qt::Window);
    search.show();
    auto form = std::make_unique<TGpnE>(&search, kStartTdve, 0, line.site.connection.get(), line.ini.get(),
                                        line.dir.path(), line.dir.path());
    form->start_arguments = c.arguments;
    form->show();
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    // The Ctrl key as the last key event left it.
    ShiftState = c.ctrl ? kCtrlBit : 0;
    form->close();
    ShiftState = kept_shift;
    EXPECT_FALSE(form->isVisible());
    if (c.owner_closes) EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return !search.isVisible(); }));
    if (c.main_closes) EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return !main_window.isVisible(); }));
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    EXPECT_EQ(search.isVisible(), !c.owner_closes);
    EXPECT_EQ(main_window.isVisible(), !c.main_closes);
    form.reset();
  }
}

// Without the switch the first showing opens no stand and asks no code.
TEST(WorkbenchStartSwitches, NoSwitchNoStand) {
  StartOnLine line;
  ASSERT_TRUE(line.ready);
  auto form = line.Open({"ormix", "obj1", "-connect", "-adr7"});
  testsupport::ScriptedDialogs dialogs;  // any box fails
  form->show();
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  EXPECT_EQ(gasstand_ui::IrbasStend, nullptr);
  EXPECT_TRUE(dialogs.Shown().empty());
}

}  // namespace
