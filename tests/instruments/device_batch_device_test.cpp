// The batch link test over many instruments on loopback UDP simulators and
// pseudo-terminals.

#include "instruments/device_batch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "instruments/device_factory.h"
#include "sim/instrument_sim.h"
#include "support/event_pump.h"
#include "support/loopback_peers.h"
#include "support/pty_pair.h"

namespace {

using sim::InstrumentFault;
using testsupport::Bytes;
using Clock = std::chrono::steady_clock;

// Loopback Ethernet I/O controllers answering after `delay_ms`, counting how
// many are inside an answer at once.
struct LbneFarm {
  LbneFarm(int count, InstrumentFault fault, int delay_ms) {
    for (int i = 0; i < count; ++i) {
      peers.push_back(std::make_unique<testsupport::LoopbackUdpPeer>([this, fault, delay_ms](const Bytes& in) {
        const int now = ++in_flight;
        int seen = peak.load();
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        --in_flight;
        Bytes out = sim::LbneAnswer(in, fault);
        return out.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{out};
      }));
    }
  }
  std::vector<std::unique_ptr<rs_device>> Instruments(int timeout_ms) {
    std::vector<std::unique_ptr<rs_device>> list;
    for (auto& p : peers) {
      std::unique_ptr<rs_device> d(CreateDevice(13));
      d->set_name("lbn");
      d->set_dir("d");
      d->set_conn("udp,127.0.0.1:" + std::to_string(p->port()) + "," + std::to_string(timeout_ms));
      list.push_back(std::move(d));
    }
    return list;
  }
  std::vector<std::unique_ptr<testsupport::LoopbackUdpPeer>> peers;
  std::atomic<int> in_flight{0};
  std::atomic<int> peak{0};
};

std::vector<rs_device*> Pointers(const std::vector<std::unique_ptr<rs_device>>& list) {
  std::vector<rs_device*> out;
  for (const auto& d : list) out.push_back(d.get());
  return out;
}

struct Recorder {
  device_batch::Hooks hooks() {
    return {[this](const std::string& t) { texts.push_back(t); }, [this] { ++saves; }, nullptr};
  }
  std::vector<std::string> texts;
  int saves = 0;
};

TEST(DeviceBatch, TwentyUdpInstrumentsRunAtMostSixteenAtOnce) {
  // Each answer takes long enough that the first sixteen jobs are all inside
  // one even when a loaded machine starts them slowly.
  LbneFarm farm(20, InstrumentFault::kNone, 1200);
  auto list = farm.Instruments(5000);
  Recorder rec;
  device_batch batch(rec.hooks());
  ASSERT_TRUE(batch.start(Pointers(list), device_batch::kLinkTest));
  batch.run(20);
  EXPECT_EQ(batch.peak_running(), 16);
  EXPECT_EQ(farm.peak.load(), 16);
  for (const auto& d : list) EXPECT_EQ(d->status, kStatusAnswered);
  EXPECT_EQ(rec.saves, 1);
  EXPECT_EQ(rec.texts.back(), "Завершена работа с приборами");
  // The count line appears at a tick where every remaining job runs: the
  // last four (or fewer) jobs of the second wave.
  bool counted = false;
  for (const auto& t : rec.texts) {
    counted = counted || t == "Работа с приборами, выполняются 4 задачи" ||
              t == "Работа с приборами, выполняются 3 задачи" || t == "Работа с приборами, выполняются 2 задачи" ||
              t == "Работа с приборами, выполняется 1 задача";
  }
  EXPECT_TRUE(counted);

  // Sixteen jobs: the first tick hands out all of them and then shows the count.
  LbneFarm sixteen(16, InstrumentFault::kNone, 50);
  auto list16 = sixteen.Instruments(1000);
  Recorder rec16;
  device_batch batch16(rec16.hooks());
  batch16.start(Pointers(list16), device_batch::kLinkTest);
  batch16.schedule_tick();
  EXPECT_EQ(rec16.texts.back(), "Работа с приборами, выполняется 16 задач");
  batch16.run(20);
}

TEST(DeviceBatch, SerialInstrumentsNeverOverlap) {
  std::vector<std::unique_ptr<testsupport::PtyPair>> ptys;
  std::vector<std::unique_ptr<rs_device>> list;
  std::atomic<int> in_flight{0}, peak{0};
  for (int i = 0; i < 3; ++i) {
    auto pty = std::make_unique<testsupport::PtyPair>();
    ASSERT_TRUE(pty->ok());
    pty->MapAsCom(71 + i);
    auto pending = std::make_shared<Bytes>();
    pty->StartResponder([pending, &in_flight, &peak](const Bytes& chunk) {
      pending->insert(pending->end(), chunk.begin(), chunk.end());
      if (pending->size() < 7) return Bytes{};
      const int now = ++in_flight;
      peak = std::max(peak.load(), now);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      --in_flight;
      Bytes request = *pending;
      pending->clear();
      return sim::Tem106Answer(request, 1, 5, InstrumentFault::kNone);
    });
    std::unique_ptr<rs_device> d(CreateDevice(1));
    d->set_name("tem");
    d->set_dir("d");
    d->set_conn("com" + std::to_string(71 + i) + ",7:0:0");
    d->set_addr("1");
    list.push_back(std::move(d));
    ptys.push_back(std::move(pty));
  }
  Recorder rec;
  device_batch batch(rec.hooks());
  batch.start(Pointers(list), device_batch::kLinkTest);
  batch.run(20);
  EXPECT_EQ(batch.peak_running(), 1);
  EXPECT_EQ(peak.load(), 1);
  for (const auto& d : list) EXPECT_EQ(d->status, kStatusAnswered) << d->get_lasterr().value;
}

TEST(DeviceBatch, FailingTypeIsRetriedItsTryCountPlusOne) {
  LbneFarm farm(1, InstrumentFault::kSilent, 0);
  auto list = farm.Instruments(100);
  std::unique_ptr<rs_device> unsupported(CreateDevice(7));  // SKU-02: no link test
  unsupported->set_name("sku");
  unsupported->set_dir("d");
  unsupported->set_conn("rawudp,127.0.0.1:" + std::to_string(farm.peers[0]->port()));
  unsupported->set_addr("1");
  auto pointers = Pointers(list);
  pointers.push_back(unsupported.get());
  Recorder rec;
  device_batch batch(rec.hooks());
  batch.start(pointers, device_batch::kLinkTest);
  batch.run(20);
  // Type 13 has the try count 1: tested twice, then finished.
  EXPECT_EQ(farm.peers[0]->Received().size(), 2u);
  EXPECT_EQ(list[0]->status, kStatusNoAnswer);
  EXPECT_EQ(unsupported->status, kStatusInvalid);
  EXPECT_EQ(rec.saves, 1);
}

TEST(DeviceBatch, EmptyListEndsAtTheFirstTickAndStopsCooperatively) {
  Recorder rec;
  device_batch batch(rec.hooks());
  batch.start({}, device_batch::kLinkTest);
  batch.schedule_tick();
  EXPECT_FALSE(batch.running());
  EXPECT_EQ(rec.texts.back(), "Завершена работа с приборами");

  // Twenty silent instruments with a long time-out: the forced stop cancels
  // their waits through the instruments and joins every worker quickly.
  LbneFarm farm(20, InstrumentFault::kSilent, 0);
  auto list = farm.Instruments(5000);
  Recorder rec2;
  device_batch second(rec2.hooks());
  second.start(Pointers(list), device_batch::kLinkTest);
  second.schedule_tick();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto start = Clock::now();
  second.stop();
  second.kill();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_LT(ms, 500);
  EXPECT_FALSE(second.running());
  EXPECT_EQ(rec2.saves, 1);
  EXPECT_EQ(rec2.texts.front(), "Останавливаем работу с приборами, вы должны подождать");
  // Instruments whose tests had not started keep their old status.
  int untouched = 0;
  for (const auto& d : list) untouched += d->status == kStatusNotTested ? 1 : 0;
  EXPECT_GE(untouched, 4);
}

TEST(DeviceBatch, ForcedStopEndsASerialExchangeWithoutWaitingForIt) {
  // An SPT943 that never answers, on a port at 9600 baud: its link test
  // waits a second, switches to 2400 baud and waits another second.
  testsupport::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  pty.MapAsCom(75);
  pty.StartSilent();
  std::unique_ptr<rs_device> d(CreateDevice(10));
  d->set_name("spt");
  d->set_dir("d");
  d->set_conn("com75,6:0:0");
  d->set_addr("1");
  Recorder rec;
  device_batch batch(rec.hooks());
  batch.start({d.get()}, device_batch::kLinkTest);
  batch.schedule_tick();
  // The request has gone out (it ends with 16; the wake-up bytes FF before
  // it may be purged from a pseudo-terminal): the answer is being waited for.
  const auto until = Clock::now() + std::chrono::milliseconds(testsupport::kHungTestMs);
  while (Clock::now() < until) {
    const Bytes got = pty.Received();
    if (!got.empty() && got.back() == 0x16) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_FALSE(pty.Received().empty());
  ASSERT_EQ(pty.Received().back(), 0x16);
  const auto start = Clock::now();
  batch.kill();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_LT(ms, 600);
  EXPECT_FALSE(batch.running());
  EXPECT_EQ(rec.saves, 1);
  EXPECT_EQ(d->status, kStatusNoAnswer);
  EXPECT_FALSE(d->cancel.load());
}

TEST(DeviceBatch, WorkersLeaveTheRegisteredInstrumentToTheCollector) {
  // The list's sorting and the settings save read the registered
  // instruments during a batch: a worker's result reaches them only when
  // the collector takes it, on the thread that drives the batch.
  testsupport::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  pty.MapAsCom(76);
  auto pending = std::make_shared<Bytes>();
  pty.StartResponder([pending](const Bytes& chunk) {
    pending->insert(pending->end(), chunk.begin(), chunk.end());
    if (pending->size() < 7) return Bytes{};
    Bytes request = *pending;
    pending->clear();
    return sim::Tem106Answer(request, 1, 5, InstrumentFault::kNone);
  });
  std::unique_ptr<rs_device> d(CreateDevice(1));
  d->set_name("tem");
  d->set_dir("d");
  d->set_conn("com76,7:0:0");
  d->set_addr("1");
  d->set_access_time("old time");
  d->set_lasterr("old error");
  Recorder rec;
  device_batch batch(rec.hooks());
  batch.start({d.get()}, device_batch::kLinkTest);
  batch.schedule_tick();
  const auto until = Clock::now() + std::chrono::milliseconds(testsupport::kHungTestMs);
  while (batch.waiting_results() == 0 && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(batch.waiting_results(), 1u);
  EXPECT_EQ(d->status, kStatusNotTested);
  EXPECT_EQ(d->get_access_time().value, "old time");
  EXPECT_EQ(d->get_lasterr().value, "old error");
  batch.collect_tick();
  EXPECT_EQ(d->status, kStatusAnswered);
  EXPECT_NE(d->get_access_time().value, "old time");
  EXPECT_EQ(d->get_lasterr().value, "");
  EXPECT_FALSE(batch.running());
  EXPECT_EQ(rec.saves, 1);
}

}  // namespace
