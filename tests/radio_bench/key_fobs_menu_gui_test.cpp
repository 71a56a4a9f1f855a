// The key-fob list from the TDV-E workbench on a simulated controller line
// with a simulated key fob in the block's air: "Окно радиобрелков" opens the
// window, the fob's messages make its tile, and the tile's commands wait
// until the fob transmits with both buttons pressed, reach it through the
// block and come back as its confirmation (the new number) or its EPROM
// data.

#include "radiobench/ui/gpne_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QTabWidget>

#include <memory>

#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "link/line_bus_fixture.h"
#include "radio/bench/receiver_host.h"
#include "radiocounters/ui/cnts_test.h"
#include "radiocounters/fobs/ui/breloks_form.h"
#include "radiocounters/fobs/ui/frame_brelok.h"
#include "radio/tdve/tdve_receivers.h"
#include "sim/key_fob_sim.h"
#include "sim/line_blocks_sim.h"
#include "sim/tdve_block_sim.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

constexpr uint8_t kFobBenchTdve = 6;
// Generous: a loaded two-core machine polls the block slowly.
constexpr int kFobBenchWaitMs = 60000;

}  // namespace

TEST(GpnEKeyFobs, TheFobsTileTakesItsCommandsWhenItPressesBothButtons) {
  testsupport::EnsureApp();
  linebus::MemorySite site;
  auto model = std::make_shared<sim::TdveModel>();
  site.line.SetDevice(kFobBenchTdve, sim::BlockDevice(sim::TdveBlock(kFobBenchTdve, model)));
  ASSERT_TRUE(site.Ready());
  auto fob = std::make_shared<sim::KeyFobRadioDevice>(300, true);
  fob->SetAcceleration(-32, 2, 64);
  fob->Attach(model);

  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  ini.WriteInteger("GpnE", "Period", 20);
  auto previous = radio::SetReceiverHostMaker({});
  radio_tdve::InstallTdveReceivers();
  {
    TGpnE form(nullptr, kFobBenchTdve, 0, site.connection.get(), &ini, dir.path(), dir.path());
    ASSERT_TRUE(form.HasReceivers());
    ASSERT_NE(form.mBrelok, nullptr);
    EXPECT_EQ(form.mBrelok->text().toStdString(), "Окно радиобрелков");
    EXPECT_TRUE(form.mView->actions().contains(form.mBrelok));
    form.mBrelok->trigger();
    QPointer<TBreloks> window = Breloks;
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(window->parent(), &form);
    EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheetPackets);

    fob->Press(0);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->FobCount() == 1; }));
    TFrameBrelok* tile = window->FindFob(300);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->LabelX->text().toStdString(),
              std::string("X=-0") + foundation::SystemDecimalSeparator() + "5 g");
    EXPECT_EQ(tile->state().route.Address, kFobBenchTdve);
    testsupport::Screenshot(*window, "breloks_from_workbench");

    // Period "0" goes as 255; the fob does not take the first try, which
    // goes again with its next transmission.
    // The workbench sends nothing in its first seconds.
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.send_path().busy_countdown == 0; }));
    fob->SetFault(sim::KeyFobRadioDevice::Fault::kSilent, 1);
    {
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("Введите период в секундах 0..254", IDOK, "0");
      tile->pmPeriod->trigger();
    }
    ASSERT_EQ(form.tasks().Count(), 1);
    radio::RF_TASK* period = form.tasks().Tasks().back().get();
    EXPECT_EQ(period->text, "Изменение периода сообщений брелка ...");
    EXPECT_EQ(period->tries, 0u) << "a fob is not sent to before it transmits";
    EXPECT_TRUE(tile->state().pending);
    fob->Press(3);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return tile->state().button2 != 0; }));
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return period->tries >= 1; }));
    EXPECT_EQ(fob->Snapshot().writes, 0);
    fob->Press(3);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return period->Finished(); }));
    EXPECT_EQ(period->state, radio::RF_TASK::kDone) << period->tile->hint;
    EXPECT_EQ(fob->Snapshot().eprom[5], 255);
    EXPECT_FALSE(tile->state().pending) << "both buttons end the prompt";

    // A new number: confirmed by the fob under its old number, then the
    // tile takes the new one (message 1429).
    {
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("Введите новый номер брелка", IDOK, "777");
      tile->pmNumber->trigger();
    }
    EXPECT_TRUE(tile->state().renumbering);
    fob->Press(3);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->FindFob(777) == tile; }));
    EXPECT_FALSE(tile->state().renumbering);
    EXPECT_EQ(tile->LabelId->text().toStdString(), "777");
    EXPECT_EQ(fob->Snapshot().number, 777u);

    // The calibration registers: read back as EPROM data on the panel.
    tile->pmReadKalibr->trigger();
    fob->Press(3);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !tile->Panel1->isHidden(); }));
    ASSERT_EQ(tile->ListBox1->count(), 1);
    EXPECT_EQ(tile->ListBox1->item(0)->text().toStdString(), "Не проводилась...");
    EXPECT_EQ(window->FobCount(), 1);

    // F5: the link test with the fob, whose messages it counts.
    window->pmLinkTest->trigger();
    QPointer<TCntsTest> test = CntsTest;
    ASSERT_FALSE(test.isNull());
    ASSERT_EQ(test->BlockCount(), 1);
    EXPECT_TRUE(form.tasks().auto_delete_done);
    fob->Press(0);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return test->Block(0).Count == 1; }));

    form.reject();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.isNull(); }));
    EXPECT_TRUE(test.isNull());
  }
  radio::SetReceiverHostMaker(previous);
}
