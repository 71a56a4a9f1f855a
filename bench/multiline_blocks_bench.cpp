// One poll tick of the multi-loop blocks' window cores (the ЛБН-С, the
// ЛБН-64, the ТУО-Р and the ОМВР) against the controller simulator and its
// line-bus model on a pseudo-terminal, with the counters of
// line_block_ticks.h, the growth of the resident set over 10,000 ticks
// (rss_growth_kb; rss_kb_after: the resident set at the end, ResidentKb),
// and one sweep of the threshold scanner.
//
// The ЛБН-С window hands each exchange to its worker thread and waits for it
// (the worker looks for a request every millisecond): the timed thread's
// CPU is the window's own work and the hand-off, all beyond the exchanges;
// the bare exchanges are shown for comparison. Its memory is measured over
// 2,000 ticks, as its hand-off paces a tick to milliseconds, and the ЛБН-64
// (37 exchanges a tick) over 1,000.
//
// The threshold sweep ("Быстрый": 128 thresholds, 8 probes each) runs every
// probe on the sweep's worker thread against a block heard at every
// threshold; the worker's CPU per threshold step is set against the same
// threshold writes and probes made bare.
//
//   ./multiline_blocks_bench
//
// links: ormix_multiline ormix_lines

#include <benchmark/benchmark.h>

#include <pthread.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "benchmark_flags.h"
#include "line_block_ticks.h"
#include "multiline/lbn64_test.h"
#include "multiline/lbns_test.h"
#include "multiline/omvr_test.h"
#include "multiline/threshold_scan.h"
#include "multiline/tuor_test.h"
#include "sim/lbn64_sim.h"
#include "sim/lbns_sim.h"
#include "sim/threshold_window_sim.h"

namespace {

using ticks::Blocks;
using ticks::MemoryBench;
using ticks::TickBench;

constexpr uint8_t kAddress = 9;

// ---- ЛБН-С on its overview page.
struct LbnsOverview : multiline::LbnsTest {
  explicit LbnsOverview(uint8_t address) : multiline::LbnsTest(address) {}
  void Tick() { multiline::LbnsTest::Tick(kOverview); }
};
Blocks LbnsLine() { return {{kAddress, sim::MakeLbnsBlock(kAddress).state}}; }
auto MakeLbns = [] { return std::make_unique<LbnsOverview>(kAddress); };
ticks::Options LbnsOptions() {
  ticks::Options o;
  o.exchanges_on_worker = true;
  return o;
}
void BM_LbnsTick(benchmark::State& s) { TickBench<LbnsOverview>(s, LbnsLine(), MakeLbns, LbnsOptions()); }
void BM_LbnsMemory(benchmark::State& s) {
  MemoryBench<LbnsOverview>(s, LbnsLine(), MakeLbns, LbnsOptions());
  s.counters["rss_kb_after"] = static_cast<double>(ResidentKb());
}
ORMIX_BENCHMARK(BM_LbnsTick)->Unit(benchmark::kMicrosecond);
ORMIX_BENCHMARK(BM_LbnsMemory)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// ---- ЛБН-64: the window timer's two steps (the identity and counts, then
// the page's 16 channels) on the first page.
struct Lbn64FirstPage : multiline::Lbn64Test {
  explicit Lbn64FirstPage(uint8_t address) : multiline::Lbn64Test(address) {
    multiline::SharedLbn64Data() = multiline::Lbn64Data{};
  }
  void Tick() {
    TickIdentity();
    TickPage(0);
  }
};
Blocks Lbn64Line() { return {{kAddress, sim::MakeLbn64Block(kAddress).state}}; }
auto MakeLbn64 = [] { return std::make_unique<Lbn64FirstPage>(kAddress); };
void BM_Lbn64Tick(benchmark::State& s) { TickBench<Lbn64FirstPage>(s, Lbn64Line(), MakeLbn64); }
void BM_Lbn64Memory(benchmark::State& s) {
  MemoryBench<Lbn64FirstPage>(s, Lbn64Line(), MakeLbn64);
  s.counters["rss_kb_after"] = static_cast<double>(ResidentKb());
}
ORMIX_BENCHMARK(BM_Lbn64Tick)->Unit(benchmark::kMicrosecond);
ORMIX_BENCHMARK(BM_Lbn64Memory)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// ---- ТУО-Р and ОМВР.
Blocks TuorLine() { return {{kAddress, sim::TuorBlock(kAddress)}}; }
Blocks OmvrLine() { return {{kAddress, sim::OmvrBlock(kAddress, std::make_shared<sim::OmvrUnit>())}}; }
auto MakeTuor = [] { return std::make_unique<multiline::TuorTest>(kAddress); };
// The ОМВР's window spaces its cycles; the cycle itself is measured.
auto MakeOmvr = [] {
  auto core = std::make_unique<multiline::OmvrTest>(kAddress);
  core->frame().set_spacing(0);
  return core;
};
void BM_TuorTick(benchmark::State& s) { TickBench<multiline::TuorTest>(s, TuorLine(), MakeTuor); }
void BM_TuorMemory(benchmark::State& s) {
  MemoryBench<multiline::TuorTest>(s, TuorLine(), MakeTuor);
  s.counters["rss_kb_after"] = static_cast<double>(ResidentKb());
}
void BM_OmvrTick(benchmark::State& s) { TickBench<multiline::OmvrTest>(s, OmvrLine(), MakeOmvr); }
void BM_OmvrMemory(benchmark::State& s) {
  MemoryBench<multiline::OmvrTest>(s, OmvrLine(), MakeOmvr);
  s.counters["rss_kb_after"] = static_cast<double>(ResidentKb());
}
ORMIX_BENCHMARK(BM_TuorTick)->Unit(benchmark::kMicrosecond);
ORMIX_BENCHMARK(BM_TuorMemory)->Iterations(10000)->Unit(benchmark::kMicrosecond);
ORMIX_BENCHMARK(BM_OmvrTick)->Unit(benchmark::kMicrosecond);
ORMIX_BENCHMARK(BM_OmvrMemory)->Iterations(10000)->Unit(benchmark::kMicrosecond);

// ---- The threshold scanner: one sweep a benchmark iteration.
constexpr uint8_t kScanned = 12;
void BM_ThresholdSweep(benchmark::State& state) {
  ticks::Line site({});
  if (!site.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  sim::HearOnlyInside(site.controller, site.line, kScanned, 77, 0, 255);
  TZVDConnection* c = site.connection.get();
  constexpr int kType = 1;
  const multiline::ScanType type = multiline::ScanTypeOf(kType);
  double worker_cpu = 0, bare_cpu = 0, wall = 0;
  int64_t steps = 0;
  bool failed = false;
  for (auto _ : state) {
    multiline::ScanCounts scan;
    scan.probes = type.probes;
    std::atomic<int> position{0};
    int writes = 0, probes = 0;
    double first = -1, last = 0;  // the worker's CPU clock at its first and last call
    const double w0 = WallSeconds();
    {
      multiline::TPorogThread worker(
          scan, position, kType,
          [&](uint8_t t) {
            if (first < 0) first = ThreadCpuSeconds();
            ++writes;
            const bool ok = c->SetScanThreshold(t);
            last = ThreadCpuSeconds();
            return ok;
          },
          [&](uint8_t* id) {
            ++probes;
            uint8_t a1 = 0, a2 = 0;
            const bool ok = c->LineExchange(kScanned, 0, 255, 0, &a1, &a2, 1, 1);
            *id = a2;
            return ok;
          },
          [&](const std::function<void()>& probe) {
            probe();
            last = ThreadCpuSeconds();
          });
      worker.WaitFor();
      failed = failed || worker.Failed();
    }
    wall += WallSeconds() - w0;
    worker_cpu += last - first;
    const double b0 = ThreadCpuSeconds();
    for (int i = 0; i < writes; ++i) c->SetScanThreshold(static_cast<uint8_t>(i * 2));
    for (int i = 0; i < probes; ++i) {
      uint8_t a1 = 0, a2 = 0;
      c->LineExchange(kScanned, 0, 255, 0, &a1, &a2, 1, 1);
    }
    bare_cpu += ThreadCpuSeconds() - b0;
    steps += writes;
    site.Forget();
  }
  if (failed) {
    state.SkipWithError("the sweep failed");
    return;
  }
  if (steps == 0) return;
  state.counters["worker_cpu_us_per_step"] = worker_cpu / steps * 1e6;
  state.counters["exchange_cpu_us_per_step"] = bare_cpu / steps * 1e6;
  state.counters["beyond_exchange_us"] = (worker_cpu - bare_cpu) / steps * 1e6;
  state.counters["us_per_step"] = wall / steps * 1e6;
}
ORMIX_BENCHMARK(BM_ThresholdSweep)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
