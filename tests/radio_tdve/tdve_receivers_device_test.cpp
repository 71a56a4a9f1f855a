// The workbench's receivers behind its seam: the main TDV-E worker and an
// extra one on another site, reached through the workbench's send path
// (packets out, the frequency word written while the worker is parked) and
// heard into the one ring.

#include "radio/tdve/tdve_receivers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "link/line_bus_fixture.h"
#include "platform/ticks.h"
#include "radio/received_packet.h"
#include "radio/receiver_lists.h"
#include "radio/send_path.h"
#include "radio/tdve/tdve_thread.h"
#include "sim/line_blocks_sim.h"
#include "sim/tdve_block_sim.h"
#include "support/event_pump.h"

namespace {

// The receivers work on their own threads, so the tests wait for a condition instead of checking
// it once.
bool TdveHostWait(const std::function<bool()>& done) {
  return testsupport::WaitUntil(done);
}

// A simulated line with one TDV-E block at the given address. The model is shared with the block:
// through it a test lets the block hear packets and reads what it transmitted.
struct TdveHostLine {
  explicit TdveHostLine(uint8_t address) {
    model = std::make_shared<sim::TdveModel>();
    block = sim::TdveBlock(address, model);
    site.line.SetDevice(address, sim::BlockDevice(block));
    // The result is stored because a constructor can't use ASSERT; each test checks it before
    // going on.
    ready = site.Ready();
  }
  linebus::MemorySite site;
  std::shared_ptr<sim::TdveModel> model;
  std::shared_ptr<sim::BlockState> block;
  bool ready = false;
};

TEST(TdveReceivers, MainAndExtraReceiversHearAndSendThroughTheSendPath) {
  TdveHostLine main_line(5);
  ASSERT_TRUE(main_line.ready);
  // The extra site's controller: its connection is handed over once.
  auto extra_line = std::make_unique<TdveHostLine>(9);
  ASSERT_TRUE(extra_line->ready);
  // Just the connection moves out. extra_line has to stay alive, as it still holds the simulated
  // line and the model behind that connection.
  std::unique_ptr<TZVDConnection> extra_connection = std::move(extra_line->site.connection);

  radio_tdve::TdveHostOptions options;
  options.attempts = 1;
  std::vector<int> opened;
  // Site 4 gets its connection by a move, so a second request for it would get null. Any other
  // index gets null, which means a site without a connection.
  options.open_site = [&](int index) -> std::unique_ptr<TZVDConnection> {
    opened.push_back(index);
    return index == 4 ? std::move(extra_connection) : nullptr;
  };
  auto host = radio_tdve::MakeTdveReceiverHost(options);
  RECEIVED_PACKETS ring;
  // Atomic because the count can rise on a receiver's thread while the test reads it.
  std::atomic<int> ready_calls{0};
  radio::MainReceiverSetup setup;
  setup.site_index = 2;
  setup.site_name = "Дом 1";
  setup.line_address = 5;
  // A plain pointer: main_line keeps the main connection, while the extra one passes to the host
  // through open_site. main_line is declared before the host and so outlives it.
  setup.connection = main_line.site.connection.get();
  setup.ring = &ring;
  setup.quality = 100;
  setup.poll_period_ms = 20;
  setup.packets_ready = [&] { ++ready_calls; };
  ASSERT_TRUE(host->StartMain(setup));
  // A second main receiver is refused while the first one runs.
  EXPECT_FALSE(host->StartMain(setup));

  radio::TdvePollingPlan plan;
  plan.extra.push_back({"Дом 2", 4, {}});
  // The index is the line address to poll: block 9 on site 4.
  plan.extra[0].addresses[9] = 1;
  plan.extra.push_back({"Дом 3", 6, {}});  // a site without a connection
  host->StartListPolling(plan, {});
  // Off the workbench's state page every receiver reads packets.
  host->SetReceiveFlag(true);
  // Site 2 isn't opened here, since its connection came with the setup. Site 6 was asked for but
  // gave none, so it has no receiver below.
  EXPECT_EQ(opened, (std::vector<int>{4, 6}));
  ASSERT_NE(host->FindReceiver(2), nullptr);
  ASSERT_NE(host->FindReceiver(4), nullptr);
  EXPECT_EQ(host->FindReceiver(6), nullptr);
  EXPECT_EQ(host->FindClient("нет"), nullptr);

  // Heard by both blocks.
  const std::vector<uint8_t> heard = {0x06, '+', 0x01, 0x02, 0x03, 0x00};
  // The same bytes are heard at different levels, 100 and 80, so the two copies can be told apart
  // in the ring.
  main_line.model->Hear(heard, 100);
  extra_line->model->Hear(heard, 80);
  std::vector<BUFFER_PACKET> got;
  // The packets may arrive in different rounds, so they are gathered in got until both are there.
  ASSERT_TRUE(TdveHostWait([&] {
    BUFFER_PACKET p;
    while (ring.Pop(p)) got.push_back(p);
    return got.size() == 2;
  }));
  EXPECT_GE(ready_calls.load(), 2);
  for (const auto& p : got) {
    // Two workers fill one ring, so either packet may come first. Source is the site index and
    // Address the line address.
    EXPECT_TRUE((p.Info.Source == 2 && p.Info.Address == 5 && p.Info.Level == 100) ||
                (p.Info.Source == 4 && p.Info.Address == 9 && p.Info.Level == 80));
  }

  // Out through the send path: the default receiver and the extra one.
  radio::RadioSendPath path;
  path.busy_countdown = 0;
  // With the line address below, this makes DefaultSendInfo() lead to the main receiver on site 2.
  path.default_source = 2;
  path.line_address = 5;
  // The path finds its receivers by source number through the host, so it must not be used after
  // the host is gone.
  path.FindReceiver = [&](uint8_t s) { return host->FindReceiver(s); };
  path.Sleep = [](int ms) { sys::Sleep(static_cast<uint32_t>(ms)); };
  std::vector<uint8_t> out = {0x07, 'e', 0x01, 0x00, 0x0A, 0x00, 0x00};
  ASSERT_TRUE(path.SendPacket(path.DefaultSendInfo(), out, 7, radio::ClearRetransAddr()));
  // Naming source 4 and address 9 sends the same packet through the extra receiver instead of the
  // default one.
  TTDVE via_extra;
  via_extra.Source = 4;
  via_extra.Address = 9;
  ASSERT_TRUE(path.SendPacket(via_extra, out, 7, radio::ClearRetransAddr()));
  // SendPacket can return before the block has transmitted, so the result is awaited.
  ASSERT_TRUE(TdveHostWait([&] { return sim::TdveTransmitted(*main_line.model).size() == 1; }));
  ASSERT_TRUE(TdveHostWait([&] { return sim::TdveTransmitted(*extra_line->model).size() == 1; }));
  EXPECT_EQ(sim::TdveTransmitted(*main_line.model)[0], out);

  // The frequency word, written while the main worker is parked.
  ASSERT_TRUE(path.WriteReceiverFrequencyWord(path.DefaultSendInfo(), 1600));
  {
    // The model is also used by the running exchange with the block, hence the lock for a direct
    // look at its field.
    std::lock_guard<std::mutex> lock(main_line.model->mutex);
    EXPECT_EQ(main_line.model->divider, 1600);
  }
  auto* worker = radio_tdve::TdveWorkerOf(*host, 2);
  ASSERT_NE(worker, nullptr);
  // The worker must resume by itself after the write; one left parked would stop hearing packets.
  EXPECT_TRUE(TdveHostWait([&] { return !worker->paused(); }));
  EXPECT_GT(host->MainQuality(), 90.0f);
  // The workers write to the ring, which is declared after the host and so destroyed before it.
  // They have to be stopped here, not in the host's destructor.
  host->StopAll();
  EXPECT_EQ(host->FindReceiver(2), nullptr);
  EXPECT_EQ(host->FindReceiver(4), nullptr);
}

TEST(TdveReceivers, ListPollingStartsAndStopsAsOneAndTheMainReceiverKeepsItsOwnAddress) {
  TdveHostLine main_line(5);
  ASSERT_TRUE(main_line.ready);
  auto extra_line = std::make_unique<TdveHostLine>(9);
  ASSERT_TRUE(extra_line->ready);
  std::unique_ptr<TZVDConnection> extra_connection = std::move(extra_line->site.connection);
  radio_tdve::TdveHostOptions options;
  options.attempts = 1;
  options.open_site = [&](int index) -> std::unique_ptr<TZVDConnection> {
    return index == 4 ? std::move(extra_connection) : nullptr;
  };
  auto host = radio_tdve::MakeTdveReceiverHost(options);
  RECEIVED_PACKETS ring;
  radio::MainReceiverSetup setup;
  setup.site_index = 2;
  setup.site_name = "Дом 1";
  setup.line_address = 5;
  setup.connection = main_line.site.connection.get();
  setup.ring = &ring;
  setup.quality = 100;
  setup.poll_period_ms = 20;
  ASSERT_TRUE(host->StartMain(setup));
  // A pointer to a worker the host owns. The one for site 4 fetched below must not be used after
  // StopListPolling().
  auto* main_worker = radio_tdve::TdveWorkerOf(*host, 2);
  ASSERT_NE(main_worker, nullptr);

  // The main receiver's own entry adds address 7 and its automatic flag;
  // the extra one starts with the window's period and without reading.
  radio::TdvePollingPlan plan;
  plan.main_addresses[5] = 1;
  plan.main_addresses[7] = 1;
  // Index 0 is the entry's automatic flag, not a line address, so MapEntry(0) further down reads
  // that flag.
  plan.main_addresses[0] = 1;
  plan.extra.push_back({"Дом 2", 4, {}});
  plan.extra[0].addresses[9] = 1;
  plan.extra[0].addresses[0] = 1;
  host->StartListPolling(plan, {});
  auto* extra_worker = radio_tdve::TdveWorkerOf(*host, 4);
  ASSERT_NE(extra_worker, nullptr);
  EXPECT_TRUE(main_worker->MapEntry(7));
  EXPECT_TRUE(main_worker->MapEntry(0));
  EXPECT_TRUE(extra_worker->MapEntry(0)) << "the entry's automatic flag";
  EXPECT_TRUE(extra_worker->MapEntry(9));
  // The plan carries no period; 20 comes from poll_period_ms of the main receiver's setup.
  EXPECT_EQ(extra_worker->period_ms.load(), 20u);
  EXPECT_FALSE(extra_worker->receive_enabled.load());
  EXPECT_FALSE(extra_worker->read_crc_errors);
  host->SetPollPeriod(40);
  EXPECT_EQ(main_worker->period_ms.load(), 40u);
  EXPECT_EQ(extra_worker->period_ms.load(), 40u);
  // The extra worker's flag was already off, so the main worker is the one that shows the switch.
  host->SetReceiveFlag(false);
  EXPECT_FALSE(main_worker->receive_enabled.load());
  host->SetReceiveFlag(true);
  EXPECT_TRUE(main_worker->receive_enabled.load());
  EXPECT_TRUE(extra_worker->receive_enabled.load());

  // The device panel: the extra receiver first, the main one last, with the
  // packets each address gave.
  main_line.model->Hear({0x06, '+', 0x01, 0x02, 0x03, 0x00}, 100);
  // The panel is a snapshot taken once, so the packet has to be counted before it is asked for.
  ASSERT_TRUE(TdveHostWait([&] { return main_worker->AddressPackets(5) == 1; }));
  const auto panel = host->PanelReceivers();
  ASSERT_EQ(panel.size(), 2u);
  EXPECT_EQ(panel[0].name, "Дом 2");
  EXPECT_EQ(panel[1].name, "Дом 1");
  EXPECT_EQ(panel[1].packets, 1u);
  EXPECT_EQ(panel[1].address_packets[5], 1u);
  // Address 7 is polled although the simulated line has no block there, and that silence must not
  // show as a fault of the receiver.
  EXPECT_TRUE(panel[1].polled[7]);
  EXPECT_FALSE(panel[1].fault);
  EXPECT_FALSE(host->SetPeriodicPeriod(2, 100)) << "nothing transmitted periodically";
  // Zero means a receiver with no periodic sending; site 8 has no receiver at all and gives
  // nullopt.
  EXPECT_EQ(host->GetPeriodicPeriod(2), std::optional<uint16_t>(0));
  EXPECT_EQ(host->GetPeriodicPeriod(8), std::nullopt);

  // Stopped: the extra receiver goes, the main one polls its own address
  // alone again.
  host->StopListPolling();
  EXPECT_EQ(host->FindReceiver(4), nullptr);
  EXPECT_NE(host->FindReceiver(2), nullptr);
  // main_worker is still valid here: the main receiver goes on with the same worker, and just its
  // address map is cut back.
  EXPECT_TRUE(main_worker->MapEntry(5));
  EXPECT_FALSE(main_worker->MapEntry(7));
  EXPECT_FALSE(main_worker->MapEntry(0));
  EXPECT_EQ(host->PanelReceivers().size(), 1u);
  // As in the test above, the workers must stop before the ring they fill is destroyed.
  host->StopAll();
}

}  // namespace
