// The TDV-E worker against the floor-block simulator on a controller line:
// on a serial controller (line commands only) and on a network controller
// of kind 5 (block commands 52 and 54): the search, the packets heard, the
// packets sent, the periodic transmission and the frequency, the noise
// floor, and the block's faults.

#include "radio/tdve/tdve_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "controllers/controller_kinds.h"
#include "controllers/fnv_m_connection.h"
#include "link/line_bus_fixture.h"
#include "platform/ticks.h"
#include "radio/received_packet.h"
#include "sim/fnv_m_sim.h"
#include "sim/line_blocks_sim.h"
#include "sim/line_bus_sim.h"
#include "sim/tdve_block_sim.h"
#include "support/event_pump.h"
#include "support/ask_flag.h"
#include "support/fake_com.h"

namespace {

// The worker takes the block commands of the ФНВ-М family from the
// connection kinds table, which the program fills at its start.
class TdveKindsTable : public ::testing::Environment {
 public:
  void SetUp() override { controllers::RegisterControllerConnectionKinds(); }
};
::testing::Environment* const kTdveKindsTable = ::testing::AddGlobalTestEnvironment(new TdveKindsTable);

constexpr uint8_t kTdveLine = 7;
constexpr uint8_t kTdveSiteIndex = 3;

// Waits until `done` holds.
bool TdveWaitFor(const std::function<bool()>& done) {
  return testsupport::WaitUntil(done);
}

// What the worker reported, collected under a lock.
struct TdveHeard {
  std::mutex mutex;
  std::vector<std::string> errors;
  std::vector<int> silent;
  std::vector<uint16_t> noise;
  int new_packets = 0;
  int cycles = 0;

  radio_tdve::TdveEvents Events() {
    radio_tdve::TdveEvents e;
    e.new_packet = [this] {
      std::lock_guard<std::mutex> lock(mutex);
      ++new_packets;
    };
    e.error = [this](uint8_t, uint8_t, const char* text) {
      std::lock_guard<std::mutex> lock(mutex);
      errors.emplace_back(text);
    };
    e.silent = [this](uint8_t, uint8_t, uint8_t command) {
      std::lock_guard<std::mutex> lock(mutex);
      silent.push_back(command);
    };
    e.noise = [this](uint8_t, uint8_t, uint16_t reading) {
      std::lock_guard<std::mutex> lock(mutex);
      noise.push_back(reading);
    };
    e.cycle = [this](uint8_t, uint32_t) {
      std::lock_guard<std::mutex> lock(mutex);
      ++cycles;
    };
    return e;
  }
  bool HasError(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    return std::find(errors.begin(), errors.end(), text) != errors.end();
  }
  int Cycles() {
    std::lock_guard<std::mutex> lock(mutex);
    return cycles;
  }
};

// A TDV-E on the line of a serial controller or of a network controller.
struct TdveSite {
  explicit TdveSite(bool network) {
    model = std::make_shared<sim::TdveModel>();
    block = sim::TdveBlock(kTdveLine, model);
    if (network) {
      fnvm = std::make_unique<sim::FnvMSim>(line);
      fnvm->SetBlockDevice(kTdveLine, sim::TdveBlockInterface(model));
      line.SetDevice(kTdveLine, sim::BlockDevice(block));
      auto port = std::make_unique<testsupport::FakeCom>();
      auto* fake = port.get();
      fake->SetResponder([this](const std::vector<uint8_t>& bytes) { return fnvm->Feed(bytes); });
      connection = std::make_unique<TFNV_MConnection>("1", std::move(port));
      ready = connection->Open() && connection->Connect();
    } else {
      serial = std::make_unique<linebus::MemorySite>();
      serial->line.SetDevice(kTdveLine, sim::BlockDevice(block));
      ready = serial->Ready();
    }
  }
  TZVDConnection* Connection() { return serial ? static_cast<TZVDConnection*>(serial->connection.get()) : connection.get(); }
  int Taken(uint8_t command) {
    int n = 0;
    for (const auto& t : block->Taken()) n += t.first == command;
    return n;
  }
  int BlockFrames(uint8_t command) {
    if (!fnvm) return 0;
    int n = 0;
    for (const auto& f : fnvm->Frames()) n += f.size() > 4 && f[4] == command;
    return n;
  }

  std::shared_ptr<sim::TdveModel> model;
  std::shared_ptr<sim::BlockState> block;
  sim::LineBusSim line;
  std::unique_ptr<sim::FnvMSim> fnvm;
  std::unique_ptr<TFNV_MConnection> connection;
  std::unique_ptr<linebus::MemorySite> serial;
  bool ready = false;
};

std::vector<uint8_t> TdveTwelveBytes() {
  return {0x0C, 'G', 0x7B, 0x00, 0x0A, 0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
}

std::unique_ptr<radio_tdve::TThreadTdvE> TdveWorker(TdveSite& site, RECEIVED_PACKETS* ring, TdveHeard& heard) {
  auto w = std::make_unique<radio_tdve::TThreadTdvE>(site.Connection(), ring, heard.Events(), kTdveSiteIndex);
  w->period_ms = 20;
  w->attempts = 1;
  w->receive_enabled = true;
  w->post_cycles = true;
  return w;
}

class TdveOnBothLines : public ::testing::TestWithParam<bool> {};

TEST_P(TdveOnBothLines, SearchFindsTheBlockAndItsPacketLandsInTheRing) {
  TdveSite site(GetParam());
  ASSERT_TRUE(site.ready);
  EXPECT_EQ(site.Connection()->kind() == 5, GetParam());
  RECEIVED_PACKETS ring;
  TdveHeard heard;
  auto w = TdveWorker(site, &ring, heard);
  w->address_map[GetParam() ? kTdveLine : 0] = 1;
  site.model->Hear(TdveTwelveBytes(), 120);
  w->Start();
  BUFFER_PACKET got;
  ASSERT_TRUE(TdveWaitFor([&] { return ring.Pop(got); }));
  EXPECT_EQ(w->found_by_scan(), !GetParam());
  EXPECT_TRUE(w->MapEntry(kTdveLine));
  EXPECT_FALSE(w->MapEntry(kTdveLine + 1));
  EXPECT_EQ(w->block_connection(), GetParam());
  w->Terminate();
  EXPECT_EQ(got.Info.Source, kTdveSiteIndex);
  EXPECT_EQ(got.Info.Address, kTdveLine);
  EXPECT_EQ(got.Info.Level, 120);
  EXPECT_EQ(std::vector<uint8_t>(got.Bytes().begin(), got.Bytes().end()), TdveTwelveBytes());
  EXPECT_FALSE(ring.HasPackets());
  EXPECT_EQ(heard.new_packets, 1);
  if (GetParam()) {
    // Count and level by line command, the packet by one block. (The search
  // runs on the serial line; on the network controller every silent
  // address costs the block answer's whole wait.)
    EXPECT_EQ(site.BlockFrames(52), 1);
    EXPECT_EQ(site.Taken(33), 2);
  } else {
    EXPECT_EQ(site.Taken(33), 14);
  }
}

TEST_P(TdveOnBothLines, QueuedPacketGoesOutAndASecondWaitsForTheFirst) {
  TdveSite site(GetParam());
  ASSERT_TRUE(site.ready);
  RECEIVED_PACKETS ring;
  TdveHeard heard;
  auto w = TdveWorker(site, &ring, heard);
  w->address_map[kTdveLine] = 1;
  const auto packet = TdveTwelveBytes();
  // Before the worker runs nothing takes the first packet up.
  ASSERT_TRUE(w->QueueSend(packet, kTdveLine));
  EXPECT_FALSE(w->QueueSend(packet, kTdveLine));
  EXPECT_FALSE(w->QueuePeriodic(packet, kTdveLine, 0x1234, 0));
  EXPECT_FALSE(w->ChangePeriod(5));
  w->Start();
  ASSERT_TRUE(TdveWaitFor([&] { return sim::TdveTransmitted(*site.model).size() == 1; }));
  EXPECT_EQ(sim::TdveTransmitted(*site.model)[0], packet);
  EXPECT_EQ(site.BlockFrames(54), GetParam() ? 1 : 0);
  EXPECT_EQ(site.Taken(37), GetParam() ? 0 : 12);
  ASSERT_TRUE(TdveWaitFor([&] { return w->QueueSend(packet, kTdveLine); }));
  ASSERT_TRUE(TdveWaitFor([&] { return sim::TdveTransmitted(*site.model).size() == 2; }));
  w->Terminate();
}

INSTANTIATE_TEST_SUITE_P(SerialAndNetwork, TdveOnBothLines, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("Kind5") : std::string("Serial"); });

TEST(TdveThread, CountByteZeroByteByByteEndsAtTheHundredTwentyNinthByte) {
  TdveSite site(false);
  ASSERT_TRUE(site.ready);
  RECEIVED_PACKETS ring;
  TdveHeard heard;
  auto w = TdveWorker(site, &ring, heard);
  w->address_map[kTdveLine] = 1;
  {
    std::lock_guard<std::mutex> lock(site.model->mutex);
    site.model->next_count = 0;
  }
  site.model->Hear(std::vector<uint8_t>(200, 0x55), 90);
  w->Start();
  ASSERT_TRUE(TdveWaitFor([&] { return heard.HasError("Неправдоподобно длинный блок..."); }));
  w->Terminate();
  EXPECT_FALSE(ring.HasPackets());
  // The count and level bytes, then 129 packet bytes.
  EXPECT_GE(site.Taken(33), 131);
}

TEST(TdveThread, CountByteZeroByBlockIsReadAndDropped) {
  TdveSite site(true);
  ASSERT_TRUE(site.ready);
  RECEIVED_PACKETS ring;
  TdveHeard heard;
  auto w = TdveWorker(site, &ring, heard);
  w->address_map[kTdveLine] = 1;
  {
    std::lock_guard<std::mutex> lock(site.model->mutex);
    site.model->next_count = 0;
  }
  site.model->Hear(TdveTwelveBytes(), 90);
  site.model->Hear(TdveTwelveBytes(), 91);
  w->Start();
  // The over-long block (four block reads) is dropped without a message;
  // the next packet is read as usual.
  BUFFER_PACKET got;
  ASSERT_TRUE(TdveWaitFor([&] { return ring.Pop(got); }));
  w->Terminate();
  EXPECT_EQ(got.Info.Level, 91);
  EXPECT_EQ(site.BlockFrames(52), 5);
  EXPECT_FALSE(ring.HasPackets());
  std::lock_guard<std::mutex> lock(heard.mutex);
  EXPECT_TRUE(heard.errors.empty());
}

TEST(TdveThread, DifferingStatusBytesClearTheReceiverAndReadNothing) {
  TdveSite site(false);
  ASSERT_TRUE(site.ready);
  RECEIVED_PACKETS ring;
  TdveHeard heard;
  auto w = TdveWorker(site, &ring, heard);
  w->address_map[kTdveLine] = 1;
  {
    std::lock_guard<std::mutex> lock(site.model->mutex);
    site.model->split_status = 1;
  }
  site.model->Hear(TdveTwelveBytes(), 120);
  w->Start();
  ASSERT_TRUE(TdveWaitFor([&] { return site.Taken(40) >= 1 && heard.Cycles() >= 2; }));
  w->Terminate();
  EXPECT_FALSE(ring.HasPackets());
  EXPECT_EQ(site.Taken(33), 0);
}

TEST(TdveThread, SilentBlockCostsItsStatusCommandAndTheWorkerGoesOn) {
  TdveSite site(false);
  ASSERT_TRUE(site.ready);
  site.block->SetFault(sim::BlockState::Fault::kSilent);
  RECEIVED_PACKETS ring;
  TdveHeard heard;
  auto w = TdveWorker(site, &ring, heard);
  w->address_map[kTdveLine] = 1;
  w->SetQuality(100);
  w->Start();
  ASSERT_TRUE(TdveWaitFor([&] { return heard.Cycles() >= 3; }));
  w->Terminate();
  std::lock_guard<std::mutex> lock(heard.mutex);
  ASSERT_FALSE(heard.silent.empty());
  EXPECT_EQ(heard.silent[0], 41);
  EXPECT_LT(w->quality(), 100.0f);
  // A silent line device is not a connection error; its address is marked.
  EXPECT_FALSE(w->HasError());
  EXPECT_EQ(w->StatusText(), "");
  EXPECT_TRUE(w->AddressFault(kTdveLine));
  EXPECT_FALSE(w->AddressFault(kTdveLine + 1));
}

struct TdveFrequencyCase {
  uint16_t divider;
  bool accepted;
};

TEST(TdveThread, PeriodicTransmissionSetsTheFrequencyWithinItsRange) {
  const TdveFrequencyCase cases[] = {{95, false}, {3904, false}, {96, true}, {3903, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.divider);
    TdveSite site(false);
    ASSERT_TRUE(site.ready);
    RECEIVED_PACKETS ring;
    TdveHeard heard;
    auto w = TdveWorker(site, &ring, heard);
    w->address_map[kTdveLine] = 1;
    ASSERT_TRUE(w->QueuePeriodic(TdveTwelveBytes(), kTdveLine, 0x2000 | 333, c.divider));
    w->Start();
    if (!c.accepted) {
      ASSERT_TRUE(TdveWaitFor([&] { return heard.HasError("Ошибочное значение радиочастоты..."); }));
      ASSERT_TRUE(TdveWaitFor([&] { return !w->periodic_pending(); }));
      w->Terminate();
      EXPECT_EQ(site.Taken(57), 0);
      EXPECT_EQ(site.Taken(48), 0);
      continue;
    }
    // The divider goes out as 57, 58, 59; the word without bit 13 as 48, 49.
    ASSERT_TRUE(TdveWaitFor([&] { return site.Taken(49) == 1; }));
    EXPECT_TRUE(w->periodic_pending());
    {
      std::lock_guard<std::mutex> lock(site.model->mutex);
      EXPECT_EQ(site.model->divider, c.divider);
      EXPECT_EQ(site.model->periodic, 333);
    }
    std::vector<uint8_t> sequence;
    for (const auto& t : site.block->Taken()) {
      if (t.first >= 48 && t.first <= 59 && t.first != 50) sequence.push_back(t.first);
    }
    EXPECT_EQ(sequence, (std::vector<uint8_t>{57, 58, 59, 48, 49}));
    // A new word 0 ends the transmission; then the slot is free again.
    ASSERT_TRUE(w->ChangePeriod(0));
    ASSERT_TRUE(TdveWaitFor([&] { return !w->periodic_pending(); }));
    EXPECT_TRUE(w->QueueSend(TdveTwelveBytes(), kTdveLine));
    w->Terminate();
    EXPECT_EQ(w->periodic_word(), 0);
  }
}

TEST(TdveThread, NoiseReadingIsReportedOnceWhenAskedAndNeverWithoutAnOwner) {
  for (bool owner : {true, false}) {
    SCOPED_TRACE(owner);
    TdveSite site(false);
    ASSERT_TRUE(site.ready);
    {
      std::lock_guard<std::mutex> lock(site.model->mutex);
      site.model->noise = 0x1234;
    }
    RECEIVED_PACKETS ring;
    TdveHeard heard;
    auto events = heard.Events();
    events.owner = owner;
    radio_tdve::TThreadTdvE w(site.Connection(), &ring, std::move(events), kTdveSiteIndex);
    w.period_ms = 20;
    w.attempts = 1;
    w.receive_enabled = true;
    w.post_cycles = true;
    w.address_map[kTdveLine] = 1;
    w.RequestNoise();
    site.model->Hear(TdveTwelveBytes(), 100);
    w.Start();
    ASSERT_TRUE(TdveWaitFor([&] { return ring.HasPackets() && site.Taken(41) >= 6; }));
    w.Terminate();
    std::lock_guard<std::mutex> lock(heard.mutex);
    if (owner) {
      EXPECT_EQ(heard.noise, (std::vector<uint16_t>{0x1234}));
      EXPECT_EQ(site.Taken(210), 1);
    } else {
      EXPECT_TRUE(heard.noise.empty());
      EXPECT_EQ(site.Taken(210), 0);
      EXPECT_EQ(heard.cycles, 0);
    }
  }
}

TEST(TdveThread, PausedWorkerLeavesTheLineToTheOwner) {
  TdveSite site(false);
  ASSERT_TRUE(site.ready);
  RECEIVED_PACKETS ring;
  TdveHeard heard;
  auto w = TdveWorker(site, &ring, heard);
  w->address_map[kTdveLine] = 1;
  w->Start();
  w->SetPause(true);
  ASSERT_TRUE(TdveWaitFor([&] { return w->paused(); }));
  site.block->ClearTaken();
  const int cycles = heard.Cycles();
  w->SetCurrentAddress(kTdveLine);
  ASSERT_TRUE(w->LineCommand(0, 40));
  EXPECT_EQ(heard.Cycles(), cycles);
  auto taken = site.block->Taken();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].first, 40);
  w->SetPause(false);
  ASSERT_TRUE(TdveWaitFor([&] { return heard.Cycles() > cycles + 1; }));
  EXPECT_FALSE(w->paused());
  w->Terminate();
}

TEST(TdveThread, NoTdveOnTheLineKeepsSearchingUntilTerminated) {
  TdveSite site(false);
  ASSERT_TRUE(site.ready);
  site.block->SetFault(sim::BlockState::Fault::kSilent);
  RECEIVED_PACKETS ring;
  TdveHeard heard;
  auto w = TdveWorker(site, &ring, heard);
  w->Start();
  // Two full searches of the line.
  ASSERT_TRUE(TdveWaitFor([&] { return site.Taken(255) >= 2; }));
  w->Terminate();
  EXPECT_FALSE(w->found_by_scan());
  EXPECT_EQ(heard.Cycles(), 0);
}

// The TDV-E on a serial controller on a pseudo-terminal, the controller's
// answers to the line commands spoilt on the way (a wrong sum, a wrong
// echo, a byte dropped): no packet of them lands in the ring.
// With the line whole again the next packet heard arrives whole.
TEST(TdveThread, SpoiltLineAnswersOnAPtyLandNoPacket) {
  for (const sim::Fault fault : {sim::Fault::kBadSum, sim::Fault::kWrongEcho, sim::Fault::kDroppedByte}) {
    SCOPED_TRACE(static_cast<int>(fault));
    testsupport::AskFlag no_question(0);  // the retries run out without asking the operator
    linebus::PtySite site;
    auto model = std::make_shared<sim::TdveModel>();
    auto block = sim::TdveBlock(kTdveLine, model);
    site.line.SetDevice(kTdveLine, sim::BlockDevice(block));
    ASSERT_TRUE(site.Ready());
    RECEIVED_PACKETS ring;
    TdveHeard heard;
    auto w = std::make_unique<radio_tdve::TThreadTdvE>(site.connection.get(), &ring, heard.Events(), kTdveSiteIndex);
    w->period_ms = 20;
    w->attempts = 1;
    w->receive_enabled = true;
    w->post_cycles = true;
    w->address_map[kTdveLine] = 1;
    model->Hear(TdveTwelveBytes(), 120);
    site.controller.SetFault(fault);
    w->Start();
    ASSERT_TRUE(TdveWaitFor([&] { return heard.Cycles() >= 3; }));
    EXPECT_FALSE(ring.HasPackets());
    site.controller.SetFault(sim::Fault::kNone);
    std::vector<uint8_t> second = TdveTwelveBytes();
    second[11] = 0x77;
    model->Hear(second, 99);
    BUFFER_PACKET got;
    ASSERT_TRUE(TdveWaitFor([&] { return ring.Pop(got); }));
    w->Terminate();
    const std::vector<uint8_t> bytes(got.Bytes().begin(), got.Bytes().end());
    EXPECT_TRUE(bytes == TdveTwelveBytes() || bytes == second) << "a packet pieced from spoilt answers";
    while (ring.Pop(got)) {
      const std::vector<uint8_t> more(got.Bytes().begin(), got.Bytes().end());
      EXPECT_TRUE(more == TdveTwelveBytes() || more == second);
    }
  }
}

}  // namespace

namespace {

// The load of the transmitter on a pseudo-terminal whose acknowledgements
// (the status reads that carry the answer of command 37) come spoilt: a
// wrong sum, a wrong echo of the block command, cut short. A spoilt
// acknowledgement is no acknowledgement: the worker ends the load as when
// the block does not answer it, reports the same text and never sends the
// packet; the polls around it go on whole.
struct TdveLoadAnswer {
  const char* name;
  sim::Fault fault;  // kNone: the block does not answer the load at all
  friend void PrintTo(const TdveLoadAnswer& a, std::ostream* os) { *os << a.name; }
};

class TdveSpoiltLoadAnswer : public ::testing::TestWithParam<TdveLoadAnswer> {};

TEST_P(TdveSpoiltLoadAnswer, IsTakenAsNoAnswerAndThePacketIsNotSent) {
  testsupport::AskFlag no_question(0);
  linebus::PtySite site;
  auto model = std::make_shared<sim::TdveModel>();
  auto block = sim::TdveBlock(kTdveLine, model);
  site.line.SetDevice(kTdveLine, sim::BlockDevice(block));
  ASSERT_TRUE(site.Ready());
  RECEIVED_PACKETS ring;
  TdveHeard heard;
  auto w = std::make_unique<radio_tdve::TThreadTdvE>(site.connection.get(), &ring, heard.Events(), kTdveSiteIndex);
  w->period_ms = 20;
  w->attempts = 1;
  w->post_cycles = true;
  w->address_map[kTdveLine] = 1;
  if (GetParam().fault == sim::Fault::kNone) {
    std::lock_guard<std::mutex> lock(block->mutex);
    block->unanswered.insert(37);
  } else {
    site.line.KeepFaultToAnswersOf(site.controller, 37);
    site.controller.SetFault(GetParam().fault);
  }
  w->Start();
  ASSERT_TRUE(TdveWaitFor([&] { return heard.Cycles() >= 1; }));
  ASSERT_TRUE(w->QueueSend(TdveTwelveBytes(), kTdveLine));
  ASSERT_TRUE(TdveWaitFor([&] { return heard.HasError("Не удалось записать в буфер передатчика..."); }));
  // The cycles after the failed load poll the block whole and send nothing.
  const int cycles = heard.Cycles();
  ASSERT_TRUE(TdveWaitFor([&] { return heard.Cycles() >= cycles + 2; }));
  w->Terminate();
  EXPECT_FALSE(w->send_pending());
  EXPECT_TRUE(sim::TdveTransmitted(*model).empty());
  int loads = 0, sends = 0;
  for (const auto& [command, data] : block->Taken()) {
    loads += command == 37;
    sends += command == 36;
  }
  EXPECT_EQ(sends, 0);
  // The load ended at its first byte: no later byte went to the block.
  EXPECT_EQ(loads, 1);
  std::lock_guard<std::mutex> lock(heard.mutex);
  for (const std::string& text : heard.errors) {
    EXPECT_NE(text, "Ошибка записи в буфер передатчика...");
    EXPECT_NE(text, "Не удается послать пакет...");
  }
  EXPECT_TRUE(heard.silent.empty()) << "a poll lost to the spoilt load answers";
}

INSTANTIATE_TEST_SUITE_P(Faults, TdveSpoiltLoadAnswer,
                         ::testing::Values(TdveLoadAnswer{"NoAnswer", sim::Fault::kNone},
                                           TdveLoadAnswer{"WrongSum", sim::Fault::kBadSum},
                                           TdveLoadAnswer{"WrongCommand", sim::Fault::kWrongEcho},
                                           TdveLoadAnswer{"Cut", sim::Fault::kDroppedByte}),
                         [](const ::testing::TestParamInfo<TdveLoadAnswer>& info) { return info.param.name; });

}  // namespace
