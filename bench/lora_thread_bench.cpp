// The LoRa block's polling thread against the controller simulator and the
// LoRa block model on a pseudo-terminal. Per poll step (medians of runs of
// ten, the thread's steps and the bare exchanges in turn):
//   us_per_step         wall time of one step (63 and 38, nothing waiting);
//   exchange_us         the same two line commands made bare through the
//                       connection while the thread is parked;
//   beyond_exchange_us  their difference: the thread's own work.
// The Memory benchmark runs 10,000 steps with packets wanted, a 12-byte
// packet heard before every tenth (drained byte by byte with 42/43), and
// reports the growth of the resident set (rss_growth_kb).
//
//   ./lora_thread_bench
//
// links: ormix_radionet_lora

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

#include "benchmark_flags.h"
#include "echo_line.h"
#include "link/link_settings.h"
#include "link/serial_controller_connection.h"
#include "platform/serial_device.h"
#include "platform/ticks.h"
#include "radionet/lora/lora_thread.h"
#include "resident_set.h"
#include "sim/controller_sim.h"
#include "sim/line_blocks_sim.h"
#include "sim/line_bus_sim.h"
#include "sim/lora_block_sim.h"

namespace {

constexpr uint8_t kLoraBenchAddress = 9;

struct LoraBenchLine {
  static constexpr int kCom = 236;
  sim::ControllerSim controller{240};
  sim::LineBusSim line;
  sim::SimPty pty{controller};
  std::shared_ptr<sim::LoraModel> model = std::make_shared<sim::LoraModel>();
  std::shared_ptr<sim::BlockState> block = sim::LoraBlock(kLoraBenchAddress, model);
  std::unique_ptr<TRS232Connection> connection;
  LoraBenchLine() {
    line.AttachTo(controller);
    line.SetDevice(kLoraBenchAddress, sim::BlockDevice(block));
    auto map = sys::GetComPortMap();
    map[kCom] = pty.SlavePath();
    sys::SetComPortMap(map);
    connection = std::make_unique<TRS232Connection>(std::to_string(kCom));
    if (pty.ok() && connection->Open() && connection->Connect()) connection->SetVersionNumber(240);
    TestOpros = 1;
  }
};

struct LoraBenchThread {
  explicit LoraBenchThread(LoraBenchLine& site) {
    radionet_lora::LoraEvents events;
    events.packet = [this](const radionet_lora::LORA_PACKET&) { packets.fetch_add(1); };
    thread = std::make_unique<radionet_lora::TThreadLora>(kLoraBenchAddress, site.connection.get(), events);
    thread->period_ms = 0;
    thread->attempts = 1;
  }
  void WaitSteps(uint32_t n) {
    const uint32_t target = thread->steps() + n;
    while (thread->steps() < target) sys::Sleep(0);
  }
  std::atomic<int> packets{0};
  std::unique_ptr<radionet_lora::TThreadLora> thread;
};

void BM_LoraStep(benchmark::State& state) {
  LoraBenchLine site;
  LoraBenchThread t(site);
  t.thread->Start();
  t.WaitSteps(5);
  // Ten steps of the thread, then (the thread parked) the same exchanges
  // ten times bare, in turn, so that a load on the machine weighs on both.
  constexpr int kSteps = 10;
  std::vector<double> steps, bares;
  for (auto _ : state) {
    const double w0 = WallSeconds();
    t.WaitSteps(kSteps);
    steps.push_back((WallSeconds() - w0) / kSteps);
    t.thread->SetPause(true);
    while (!t.thread->paused()) sys::Sleep(0);
    const double b0 = WallSeconds();
    for (int i = 0; i < kSteps; ++i) {
      uint8_t a1, a2;
      site.connection->LineExchange(kLoraBenchAddress, 0, 63, 0, &a1, &a2, 1, 1);
      site.connection->LineExchange(kLoraBenchAddress, 255, 38, 0, &a1, &a2, 1, 1);
    }
    bares.push_back((WallSeconds() - b0) / kSteps);
    t.thread->SetPause(false);
  }
  t.thread->Terminate();
  if (steps.empty()) return;
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double step = median(steps), bare = median(bares);
  state.counters["us_per_step"] = step * 1e6;
  state.counters["exchange_us"] = bare * 1e6;
  state.counters["beyond_exchange_us"] = (step - bare) * 1e6;
}

void BM_LoraMemory(benchmark::State& state) {
  LoraBenchLine site;
  LoraBenchThread t(site);
  t.thread->read_packets = true;
  t.thread->Start();
  const std::vector<uint8_t> packet = {'L', 'O', 'R', 'A', ' ', 'B', 'E', 'N', 'C', 'H', '0', '1'};
  t.WaitSteps(200);
  const long before = ResidentKb();
  int64_t n = 0;
  for (auto _ : state) {
    if (++n % 10 == 0) site.model->Hear(packet, 100, 7);
    t.WaitSteps(1);
    if (n % 50 == 0) {
      site.block->ClearTaken();
      site.line.ClearTranscript();
      site.controller.ClearTranscript();
    }
  }
  t.thread->Terminate();
  state.counters["rss_growth_kb"] = static_cast<double>(ResidentKb() - before);
  state.counters["packets"] = t.packets.load();
}

}  // namespace

ORMIX_BENCHMARK(BM_LoraStep)->Unit(benchmark::kMicrosecond)->Iterations(100);
ORMIX_BENCHMARK(BM_LoraMemory)->Unit(benchmark::kMicrosecond)->Iterations(10000);
BENCHMARK_MAIN();
