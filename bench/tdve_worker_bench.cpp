// The TDV-E worker's poll cycle of one block against the controller
// simulator and its line-bus model on a pseudo-terminal. Per cycle:
//   us_per_cycle        wall time of one cycle (status, two registers);
//   exchange_us         the same three line commands made bare through the
//                       connection;
//   beyond_exchange_us  their difference: the worker's own work.
// The Memory benchmark runs 10,000 cycles, a packet heard in every tenth,
// the ring emptied as a workbench would, and reports the growth of the
// resident set (rss_growth_kb).
//
//   ./tdve_worker_bench
//
// links: ormix_radio_tdve

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>

#include "benchmark_flags.h"
#include "echo_line.h"
#include "link/link_settings.h"
#include "link/serial_controller_connection.h"
#include "platform/serial_device.h"
#include "platform/ticks.h"
#include "radio/received_packet.h"
#include "radio/tdve/tdve_thread.h"
#include "resident_set.h"
#include "sim/controller_sim.h"
#include "sim/line_blocks_sim.h"
#include "sim/line_bus_sim.h"
#include "sim/tdve_block_sim.h"

namespace {

constexpr uint8_t kTdveBenchAddress = 7;

struct TdveBenchLine {
  static constexpr int kCom = 234;
  sim::ControllerSim controller{240};
  sim::LineBusSim line;
  sim::SimPty pty{controller};
  std::shared_ptr<sim::TdveModel> model = std::make_shared<sim::TdveModel>();
  std::shared_ptr<sim::BlockState> block = sim::TdveBlock(kTdveBenchAddress, model);
  std::unique_ptr<TRS232Connection> connection;
  TdveBenchLine() {
    line.AttachTo(controller);
    line.SetDevice(kTdveBenchAddress, sim::BlockDevice(block));
    auto map = sys::GetComPortMap();
    map[kCom] = pty.SlavePath();
    sys::SetComPortMap(map);
    connection = std::make_unique<TRS232Connection>(std::to_string(kCom));
    if (pty.ok() && connection->Open() && connection->Connect()) connection->SetVersionNumber(240);
    TestOpros = 1;
  }
};

struct TdveBenchWorker {
  explicit TdveBenchWorker(TdveBenchLine& site) {
    radio_tdve::TdveEvents events;
    events.cycle = [this](uint8_t, uint32_t) { cycles.fetch_add(1); };
    worker = std::make_unique<radio_tdve::TThreadTdvE>(site.connection.get(), &ring, events, 0);
    worker->address_map[kTdveBenchAddress] = 1;
    worker->period_ms = 0;
    worker->attempts = 1;
    worker->receive_enabled = true;
    worker->post_cycles = true;
  }
  void WaitCycles(int n) {
    const int target = cycles.load() + n;
    while (cycles.load() < target) sys::Sleep(0);
  }
  RECEIVED_PACKETS ring;
  std::atomic<int> cycles{0};
  std::unique_ptr<radio_tdve::TThreadTdvE> worker;
};

void BM_TdveCycle(benchmark::State& state) {
  TdveBenchLine site;
  TdveBenchWorker w(site);
  w.worker->Start();
  w.WaitCycles(5);
  double cycle_wall = 0;
  int64_t n = 0;
  for (auto _ : state) {
    const double w0 = WallSeconds();
    w.WaitCycles(1);
    cycle_wall += WallSeconds() - w0;
    ++n;
  }
  w.worker->Terminate();
  // The same three commands, bare.
  double bare = 0;
  for (int64_t i = 0; i < n; ++i) {
    const double b0 = WallSeconds();
    uint8_t a1, a2;
    site.connection->LineExchange(kTdveBenchAddress, 0, 41, 0, &a1, &a2, 1, 1);
    site.connection->LineExchange(kTdveBenchAddress, 2, 38, 0, &a1, &a2, 1, 1);
    site.connection->LineExchange(kTdveBenchAddress, 255, 38, 0, &a1, &a2, 1, 1);
    bare += WallSeconds() - b0;
  }
  if (n == 0) return;
  state.counters["us_per_cycle"] = cycle_wall / n * 1e6;
  state.counters["exchange_us"] = bare / n * 1e6;
  state.counters["beyond_exchange_us"] = (cycle_wall - bare) / n * 1e6;
}

void BM_TdveMemory(benchmark::State& state) {
  TdveBenchLine site;
  TdveBenchWorker w(site);
  w.worker->Start();
  const std::vector<uint8_t> packet = {0x0C, 'G', 0x7B, 0x00, 0x0A, 0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  w.WaitCycles(200);
  const long before = ResidentKb();
  int64_t n = 0;
  BUFFER_PACKET taken;
  for (auto _ : state) {
    if (++n % 10 == 0) site.model->Hear(packet, 100);
    w.WaitCycles(1);
    while (w.ring.Pop(taken)) {
    }
    if (n % 50 == 0) {
      site.block->ClearTaken();
      site.line.ClearTranscript();
      site.controller.ClearTranscript();
    }
  }
  w.worker->Terminate();
  state.counters["rss_growth_kb"] = static_cast<double>(ResidentKb() - before);
}

}  // namespace

ORMIX_BENCHMARK(BM_TdveCycle)->Unit(benchmark::kMicrosecond)->Iterations(500);
ORMIX_BENCHMARK(BM_TdveMemory)->Unit(benchmark::kMicrosecond)->Iterations(10000);
BENCHMARK_MAIN();
