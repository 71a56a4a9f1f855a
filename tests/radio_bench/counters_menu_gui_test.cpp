// The radio counters window from the TDV-E workbench on a simulated
// controller line: "Окно счетчиков" opens it once, the meter packets the
// workbench receives reach its tiles, its closing is remembered, and the
// window closes with the workbench.

#include "radiobench/ui/gpne_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPointer>

#include <memory>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "link/controller_connection.h"
#include "link/line_bus_fixture.h"
#include "radiocounters/ui/cnts_form.h"
#include "radiocounters/ui/frame_cnt.h"
#include "radio/bench/receiver_host.h"
#include "radio/packet_format.h"
#include "radio/tdve/tdve_receivers.h"
#include "sim/line_blocks_sim.h"
#include "sim/tdve_block_sim.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "radio_bench/workbench_on_line.h"
#include "support/window_test.h"

namespace {

constexpr uint8_t kCountersBenchTdve = 5;

struct CountersBenchOnLine : testsupport::WorkbenchOnLine {
  CountersBenchOnLine() : WorkbenchOnLine(kCountersBenchTdve) {}
};

// A gas meter's message as the receivers hand it over: block 10-123,
// model 4, length 30, its CRC set.
BUFFER_PACKET CountersBenchGas(uint8_t source) {
  std::vector<uint8_t> bytes(30, 0);
  bytes[0] = 30;
  bytes[1] = 'G';
  bytes[2] = 123;
  bytes[4] = 10;
  bytes[5] = 30;
  bytes[10] = 100;
  bytes[17] = 4;
  radio::SetPacketCrc(bytes);
  BUFFER_PACKET packet;
  packet.SetPacket(bytes);
  packet.Info.Source = source;
  packet.Info.Address = kCountersBenchTdve;
  packet.Info.Level = 90;
  return packet;
}

}  // namespace

TEST(GpnECounters, TheMenuOpensTheWindowThatTheReceivedMeterPacketsReach) {
  CountersBenchOnLine line;
  ASSERT_TRUE(line.ready);
  auto form = line.Open();
  ASSERT_NE(form->mCounters, nullptr);
  EXPECT_EQ(form->mCounters->text().toStdString(), "Окно счетчиков");
  EXPECT_TRUE(form->mView->actions().contains(form->mCounters));
  ASSERT_EQ(Cnts, nullptr);
  form->mCounters->trigger();
  ASSERT_NE(Cnts, nullptr);
  QPointer<TCnts> window = Cnts;
  EXPECT_EQ(window->parent(), form.get());
  form->mCounters->trigger();
  EXPECT_EQ(Cnts, window.data()) << "an open window is brought to the front, not made again";

  form->ring().Push(CountersBenchGas(0));
  form->TakePackets();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->CounterCount() == 1; }));
  TFrameCnt* tile = window->FindCounter(123 + (10u << 16));
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->LabelId->text().toStdString(), "№10-123");
  EXPECT_EQ(window->StatusBar1[2]->text().toStdString(), "Ирбас-УВ: 1");
  testsupport::Screenshot(*window, "cnts_from_workbench");

  // Closed once, the window is not opened again by a packet even with the
  // automatic windows on; the workbench's closing closes an open one.
  form->mAutoWindow->setChecked(true);
  window->close();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.isNull(); }));
  EXPECT_TRUE(form->counters_closed_once);
  form->ring().Push(CountersBenchGas(0));
  form->TakePackets();
  EXPECT_EQ(Cnts, nullptr);
  form->mCounters->trigger();
  window = Cnts;
  ASSERT_FALSE(window.isNull());
  form->reject();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.isNull(); }));
}

// A tile's "Однократное считывание" makes its meter the workbench's
// remembered block of the read packet.
TEST(GpnECounters, ATilesSingleReadingAimsTheWorkbenchsReadPacketAtItsMeter) {
  CountersBenchOnLine line;
  ASSERT_TRUE(line.ready);
  auto form = line.Open();
  form->mCounters->trigger();
  QPointer<TCnts> window = Cnts;
  ASSERT_FALSE(window.isNull());
  form->ring().Push(CountersBenchGas(0));
  form->TakePackets();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->CounterCount() == 1; }));
  TFrameCnt* tile = window->FindCounter(123 + (10u << 16));
  ASSERT_NE(tile, nullptr);
  ASSERT_NE(form->settings().one_id, "10-123");
  QAction* single = tile->CntMenu1->findChild<QAction*>("pmSingleReading");
  ASSERT_NE(single, nullptr);
  single->trigger();
  EXPECT_EQ(form->settings().one_id, "10-123");
}

TEST(GpnECounters, AutomaticWindowsOpenTheCountersOnAMeterPacket) {
  CountersBenchOnLine line;
  ASSERT_TRUE(line.ready);
  auto form = line.Open();
  form->mAutoWindow->setChecked(true);
  form->ring().Push(CountersBenchGas(0));
  form->TakePackets();
  ASSERT_NE(Cnts, nullptr);
  QPointer<TCnts> window = Cnts;
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->CounterCount() == 1; }));
  form.reset();
  EXPECT_TRUE(window.isNull());
  EXPECT_EQ(Cnts, nullptr);
}

TEST(GpnECounters, AMeterHeardByTheBlockReachesItsTileThroughTheReceivers) {
  CountersBenchOnLine line;
  ASSERT_TRUE(line.ready);
  // The workbench's own receiver: the TDV-E worker polling the simulated
  // block over the controller line.
  const auto previous = radio::SetReceiverHostMaker([] {
    radio_tdve::TdveHostOptions options;
    options.attempts = 2;
    return radio_tdve::MakeTdveReceiverHost(options);
  });
  {
    auto form = line.Open();
    ASSERT_TRUE(form->HasReceivers());
    form->mCounters->trigger();
    QPointer<TCnts> window = Cnts;
    ASSERT_FALSE(window.isNull());
    const BUFFER_PACKET gas = CountersBenchGas(0);
    line.model->Hear(std::vector<uint8_t>(gas.Packet, gas.Packet + gas.Length()), 97);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->CounterCount() == 1; }));
    TFrameCnt* tile = window->FindCounter(123 + (10u << 16));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->data().Level, 97);
    EXPECT_EQ(tile->data().Receivers.size(), 1u);
    // The same meter heard again: still one tile, its level refreshed.
    line.model->Hear(std::vector<uint8_t>(gas.Packet, gas.Packet + gas.Length()), 60);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return tile->data().Level == 60; }));
    EXPECT_EQ(window->CounterCount(), 1);
    EXPECT_EQ(tile->data().DataCount, 2);
  }
  radio::SetReceiverHostMaker(previous);
}
