// The charger window from the TDV-E workbench: "Окно ГФА" opens it once
// over the workbench (another one with Ctrl held), a charger's '+' heard by the workbench reaches its
// list, and it closes with the workbench.

#include "radiobench/ui/charger_form.h"
#include "radiobench/ui/gpne_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>

#include "foundation/fast_ini_file.h"
#include "foundation/list_text.h"
#include "link/line_bus_fixture.h"
#include "radio/packet_format.h"
#include "sim/line_blocks_sim.h"
#include "sim/tdve_block_sim.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

constexpr uint8_t kChargerHostTdve = 6;

TEST(ChargerHost, TheWorkbenchOpensTheChargerWindowOnceAndFeedsItPackets) {
  testsupport::EnsureApp();
  testsupport::ScriptedDialogs dialogs;
  auto model = std::make_shared<sim::TdveModel>();
  auto block = sim::TdveBlock(kChargerHostTdve, model);
  linebus::MemorySite site;
  site.line.SetDevice(kChargerHostTdve, sim::BlockDevice(block));
  ASSERT_TRUE(site.Ready());
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  auto form = std::make_unique<TGpnE>(nullptr, kChargerHostTdve, 0, site.connection.get(), &ini, dir.path(), dir.path());
  form->Timer1->stop();
  form->Timer2->stop();
  ASSERT_EQ(Gfa, nullptr);
  form->mGfa->trigger();
  QPointer<TGfa> window = Gfa;
  ASSERT_FALSE(window.isNull());
  window->Timer1->stop();
  EXPECT_EQ(window->parent(), form.get());
  form->mGfa->trigger();
  EXPECT_EQ(Gfa, window.data()) << "made once";
  // With Ctrl held another window opens and is the one shown; the packet
  // page comes forward; each open window hears the packets.
  for (int i = 0; i < form->PageControl1->count(); ++i)
    if (form->PageControl1->widget(i) != form->TabSheetPackets) form->PageControl1->setCurrentIndex(i);
  ASSERT_NE(form->PageControl1->currentWidget(), form->TabSheetPackets);
  const uint8_t shift = ShiftState;
  ShiftState = static_cast<uint8_t>(shift | kCtrlBit);
  form->mGfa->trigger();
  ShiftState = shift;
  QPointer<TGfa> second = Gfa;
  ASSERT_FALSE(second.isNull());
  ASSERT_NE(second.data(), window.data());
  second->Timer1->stop();
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheetPackets);
  std::vector<uint8_t> bytes(10, 0);
  bytes[0] = 10;
  bytes[1] = '+';
  bytes[2] = 0x7D;
  bytes[4] = 10;
  radio::SetPacketCrc(bytes);
  BUFFER_PACKET packet;
  packet.SetPacket(bytes);
  form->ring().Push(packet);
  form->TakePackets();
  ASSERT_EQ(window->ListBoxFound->count(), 1);
  EXPECT_EQ(window->ListBoxFound->item(0)->text().toStdString(), "10-125");
  ASSERT_EQ(second->ListBoxFound->count(), 1);
  // Closed, the newer one leaves the older one to be shown again.
  second->close();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return second.isNull(); }));
  form->mGfa->trigger();
  EXPECT_EQ(Gfa, window.data());
  testsupport::Screenshot(*window, "charger_window_workbench");
  form->reject();
  testsupport::PumpEventsUntil([&] { return window.isNull(); });
  EXPECT_EQ(Gfa, nullptr);
  EXPECT_EQ(ini.ReadString("Gfa", "Id", ""), "0-0");
  form.reset();
}

}  // namespace
