// The radio device positions window from the TDV-E workbench: its menu
// item, the copies of the packets the workbench hands over, "-radiopos" on
// the command line opening it at the first show, and its close ending a
// workbench (and so the program) started for it alone.

#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPointer>

#include <memory>

#include "foundation/fast_ini_file.h"
#include "link/line_bus_fixture.h"
#include "radio/bench/receiver_host.h"
#include "radiobench/ui/gpne_form.h"
#include "radio/tdve/tdve_receivers.h"
#include "radionet/positions/ui/radio_pos_form.h"
#include "sim/line_blocks_sim.h"
#include "sim/tdve_block_sim.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

// Runs the workbench form against a simulated TDV-E in memory, at the one bus address named here,
// and watches the positions window through the global RadioPos. PosBench owns the line, the device
// model and the settings file, and the form only borrows pointers to them, so a form must be
// destroyed before its bench. Packets put into the model reach the window only while events are
// pumped.
constexpr uint8_t kPosBenchTdve = 6;

struct PosBench {
  PosBench() {
    testsupport::EnsureApp();
    model = std::make_shared<sim::TdveModel>();
    site.line.SetDevice(kPosBenchTdve, sim::BlockDevice(sim::TdveBlock(kPosBenchTdve, model)));
    ready = site.Ready();
    ini = std::make_unique<TFastIniFile>(dir.File("params.ini"));
    ini->WriteInteger("GpnE", "Period", 20);
    // The empty maker goes in just to get the current one back, which the destructor restores so
    // that later tests in the same process find the host maker they had.
    previous = radio::SetReceiverHostMaker({});
    radio_tdve::InstallTdveReceivers();
  }
  ~PosBench() { radio::SetReceiverHostMaker(previous); }
  std::unique_ptr<TGpnE> Open() {
    return std::make_unique<TGpnE>(nullptr, kPosBenchTdve, 0, site.connection.get(), ini.get(), dir.path(),
                                   dir.path());
  }
  linebus::MemorySite site;
  std::shared_ptr<sim::TdveModel> model;
  testsupport::TempDir dir;
  std::unique_ptr<TFastIniFile> ini;
  radio::ReceiverHostMaker previous;
  bool ready = false;
};

TEST(WorkbenchPositions, TheMenuItemOpensTheWindowOnceAndItGetsThePacketsHeard) {
  PosBench bench;
  ASSERT_TRUE(bench.ready);
  auto form = bench.Open();
  form->start_arguments = {"ormix"};
  ASSERT_NE(form->mRadioPos, nullptr);
  EXPECT_EQ(form->mRadioPos->text().toStdString(), "Окно положения радиоустройств");
  EXPECT_TRUE(form->mView->actions().contains(form->mRadioPos));
  form->mRadioPos->trigger();
  // QPointer turns null when the window is destroyed, so the checks after the form is gone don't
  // touch a dangling pointer.
  QPointer<TRadioPos> window = RadioPos;
  ASSERT_FALSE(window.isNull());
  EXPECT_EQ(window->parent(), form.get());
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheetPackets);
  form->mRadioPos->trigger();
  EXPECT_EQ(RadioPos, window.data()) << "at most one";
  // A receiver on the plan takes the packets the workbench hands over.
  TTDVE info;
  info.Address = kPosBenchTdve;
  window->AddTdveToMap(info, 0.05f);
  // The number is carried low byte first: 210 + 4 x 256 = 1234, and the next byte, 15, is the part
  // before the dash in the list.
  bench.model->Hear({10, '8', 210, 4, 15, 0, 5, 5, 5, 0}, 120);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->ListBoxId->count() == 1; }));
  EXPECT_EQ(window->ListBoxId->item(0)->text().toStdString(), "15-1234 Брелок с акс.");
  testsupport::Screenshot(*window, "radio_pos_from_workbench");
  form.reset();
  EXPECT_TRUE(window.isNull());
  EXPECT_EQ(bench.ini->ReadInteger("MAPTDVELIST", "Cnt", 0), 1) << "closed with the workbench, it saved its plan";
}

TEST(WorkbenchPositions, RadioposOpensTheWindowAtStartAndItsCloseEndsTheWorkbench) {
  PosBench bench;
  ASSERT_TRUE(bench.ready);
  auto form = bench.Open();
  form->start_arguments = {"ormix", "obj1", "-connect", "-adr6", "-radiopos"};
  ASSERT_EQ(RadioPos, nullptr);
  form->show();
  ASSERT_NE(RadioPos, nullptr);
  QPointer<TRadioPos> window = RadioPos;
  EXPECT_EQ(window->windowTitle().toStdString(), "Расположение радиоустройств");
  EXPECT_TRUE(window->isVisible());
  window->close();
  // The workbench may hide only after the close has returned, so events are pumped until it does.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !form->isVisible(); }));
  EXPECT_TRUE(window.isNull());
}

}  // namespace
