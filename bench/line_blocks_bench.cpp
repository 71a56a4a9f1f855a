// One poll tick of each line-block window's core against the controller
// simulator and its line-bus model on a pseudo-terminal. Per tick:
//   own_cpu_us_per_tick       CPU time of the program's thread in the tick;
//   exchange_cpu_us_per_tick  the same line exchanges made bare through the
//                             connection (recorded from the tick, replayed);
//   beyond_exchange_us        their difference: the window's own work;
//   us_per_tick               wall time of the tick.
// The *Memory benchmarks run 10,000 ticks after a warm-up and report the
// growth of the resident set (rss_growth_kb). The two-channel ЕГЗ window
// keeps every poll line in its log (the window never clears it), so its
// memory grows by one line a tick.
// The pair ЕГЗ detector's window polls at most once in 1.1 s and is not
// measured here; its two-channel sibling is.
//
//   ./line_blocks_bench
//
// links: ormix_lines

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "benchmark_flags.h"
#include "echo_line.h"
#include "lines/drbf_test.h"
#include "lines/egz5_test.h"
#include "lines/egz_test.h"
#include "lines/gev_test.h"
#include "lines/lbn8_test.h"
#include "lines/tuo_test.h"
#include "lines/uo_test.h"
#include "lines/uvl_test.h"
#include "lines/zmi_test.h"
#include "lines/zsf_test.h"
#include "link/link_settings.h"
#include "link/serial_controller_connection.h"
#include "platform/serial_device.h"
#include "resident_set.h"
#include "services/current_connection.h"
#include "sim/controller_sim.h"
#include "sim/line_blocks_sim.h"
#include "sim/line_bus_sim.h"

namespace {

constexpr uint8_t kAddress = 9;

// The simulator with one block on its line on a pty, and the current
// connection on the slave side.
struct BlockLine {
  static constexpr int kCom = 233;
  sim::ControllerSim controller{240};
  sim::LineBusSim line;
  sim::SimPty pty{controller};
  std::shared_ptr<sim::BlockState> block;
  std::unique_ptr<TRS232Connection> connection;
  explicit BlockLine(std::shared_ptr<sim::BlockState> state) : block(std::move(state)) {
    line.AttachTo(controller);
    line.SetDevice(kAddress, sim::BlockDevice(block));
    auto map = sys::GetComPortMap();
    map[kCom] = pty.SlavePath();
    sys::SetComPortMap(map);
    connection = std::make_unique<TRS232Connection>(std::to_string(kCom));
    if (pty.ok() && connection->Open() && connection->Connect()) connection->SetVersionNumber(240);
    CurrentConnection = connection.get();
    TestOpros = 1;
    AskOnRetryExhausted = 0;
  }
  ~BlockLine() { CurrentConnection = nullptr; }
};

template <typename Core, typename Make>
void TickBench(benchmark::State& state, std::shared_ptr<sim::BlockState> block, Make make) {
  BlockLine site(block);
  std::unique_ptr<Core> core = make();
  core->Open();
  core->Tick();
  double tick_cpu = 0, tick_wall = 0, bare_cpu = 0;
  int64_t ticks = 0;
  for (auto _ : state) {
    block->ClearTaken();
    const double w0 = WallSeconds(), c0 = ThreadCpuSeconds();
    core->Tick();
    tick_cpu += ThreadCpuSeconds() - c0;
    tick_wall += WallSeconds() - w0;
    const auto taken = block->Taken();
    const double b0 = ThreadCpuSeconds();
    for (auto [command, data] : taken) {
      uint8_t a1, a2;
      site.connection->LineExchange(kAddress, data, command, 0, &a1, &a2, 1, 1);
    }
    bare_cpu += ThreadCpuSeconds() - b0;
    ++ticks;
  }
  if (ticks == 0) return;
  state.counters["own_cpu_us_per_tick"] = tick_cpu / ticks * 1e6;
  state.counters["exchange_cpu_us_per_tick"] = bare_cpu / ticks * 1e6;
  state.counters["beyond_exchange_us"] = (tick_cpu - bare_cpu) / ticks * 1e6;
  state.counters["us_per_tick"] = tick_wall / ticks * 1e6;
}

template <typename Core, typename Make>
void MemoryBench(benchmark::State& state, std::shared_ptr<sim::BlockState> block, Make make) {
  BlockLine site(block);
  std::unique_ptr<Core> core = make();
  core->Open();
  for (int i = 0; i < 200; ++i) core->Tick();
  // The simulator's own records are emptied as the ticks go (keeping their
  // room), so that only the window's memory can grow.
  auto forget = [&] {
    block->ClearTaken();
    site.line.ClearTranscript();
    site.controller.ClearTranscript();
  };
  forget();
  const long before = ResidentKb();
  int64_t n = 0;
  for (auto _ : state) {
    core->Tick();
    if (++n % 50 == 0) forget();
  }
  state.counters["rss_growth_kb"] = static_cast<double>(ResidentKb() - before);
}

auto MakeUo = [] { return std::make_unique<lines::UoTest>(kAddress); };
auto MakeLbn8 = [] { return std::make_unique<lines::Lbn8Test>(kAddress); };
auto MakeEgz5 = [] { return std::make_unique<lines::Egz5Test>(kAddress); };
auto MakeEgz2s = [] { return std::make_unique<lines::EgzTest>(kAddress, true); };
auto MakeZsf = [] { return std::make_unique<lines::ZsfTest>(kAddress); };
// The actuator's cycles are spaced 100 ms apart for all its windows; the
// benchmark measures the cycle itself.
auto MakeTuo = [] {
  auto core = std::make_unique<lines::TuoTest>(kAddress);
  core->spacing_ms = 0;
  return core;
};

void BM_UoTick(benchmark::State& s) { TickBench<lines::UoTest>(s, sim::UoBlock(kAddress), MakeUo); }
void BM_Lbn8Tick(benchmark::State& s) { TickBench<lines::Lbn8Test>(s, sim::Lbn8Block(kAddress), MakeLbn8); }
void BM_Egz5Tick(benchmark::State& s) { TickBench<lines::Egz5Test>(s, sim::Egz5Block(kAddress), MakeEgz5); }
void BM_Egz2sTick(benchmark::State& s) { TickBench<lines::EgzTest>(s, sim::EgzBlock(kAddress, 120), MakeEgz2s); }
void BM_ZsfTick(benchmark::State& s) { TickBench<lines::ZsfTest>(s, sim::ZsfBlock(kAddress), MakeZsf); }
void BM_UoMemory(benchmark::State& s) { MemoryBench<lines::UoTest>(s, sim::UoBlock(kAddress), MakeUo); }
void BM_Lbn8Memory(benchmark::State& s) { MemoryBench<lines::Lbn8Test>(s, sim::Lbn8Block(kAddress), MakeLbn8); }
void BM_Egz5Memory(benchmark::State& s) { MemoryBench<lines::Egz5Test>(s, sim::Egz5Block(kAddress), MakeEgz5); }
void BM_Egz2sMemory(benchmark::State& s) {
  MemoryBench<lines::EgzTest>(s, sim::EgzBlock(kAddress, 120), MakeEgz2s);
}
void BM_ZsfMemory(benchmark::State& s) { MemoryBench<lines::ZsfTest>(s, sim::ZsfBlock(kAddress), MakeZsf); }
void BM_TuoTick(benchmark::State& s) { TickBench<lines::TuoTest>(s, sim::TuoBlock(kAddress), MakeTuo); }
void BM_TuoMemory(benchmark::State& s) { MemoryBench<lines::TuoTest>(s, sim::TuoBlock(kAddress), MakeTuo); }
// A lamp click before every cycle, so that each cycle also writes both bytes.
struct ClickingZmi : lines::ZmiTest {
  using lines::ZmiTest::ZmiTest;
  void Tick() {
    ClickLamp(2);
    lines::ZmiTest::Tick();
  }
};
auto MakeZmi = [] { return std::make_unique<ClickingZmi>(kAddress); };
void BM_ZmiTick(benchmark::State& s) { TickBench<ClickingZmi>(s, sim::ZmiBlock(kAddress), MakeZmi); }
void BM_ZmiMemory(benchmark::State& s) { MemoryBench<ClickingZmi>(s, sim::ZmiBlock(kAddress), MakeZmi); }
// The ГЕВ window on its first page: four channels a cycle, without the
// pause after each cycle (the cycle itself is measured).
struct GevOnChannels : lines::GevTest {
  explicit GevOnChannels(uint8_t address) : lines::GevTest(address) { pace_cycles = false; }
  void Tick() { lines::GevTest::Tick(kChannels1to4); }
};
auto MakeGev = [] { return std::make_unique<GevOnChannels>(kAddress); };
void BM_GevTick(benchmark::State& s) { TickBench<GevOnChannels>(s, sim::GevBlock(kAddress), MakeGev); }
void BM_GevMemory(benchmark::State& s) { MemoryBench<GevOnChannels>(s, sim::GevBlock(kAddress), MakeGev); }
// The panel line test: a test byte a cycle, or the status request through
// the adapter (five bytes).
auto MakeUvlLink = [] { return std::make_unique<lines::UvlTest>(kAddress); };
auto MakeUvlState = [] {
  auto core = std::make_unique<lines::UvlTest>(kAddress);
  core->SetStateMode(true);
  return core;
};
void BM_UvlLinkTick(benchmark::State& s) {
  TickBench<lines::UvlTest>(s, sim::MzrPanelBlock(kAddress, std::make_shared<sim::UvlLoopPanel>()), MakeUvlLink);
}
void BM_UvlStateTick(benchmark::State& s) {
  TickBench<lines::UvlTest>(s, sim::MzrPanelBlock(kAddress, std::make_shared<sim::UvlLoopPanel>()), MakeUvlState);
}
void BM_UvlLinkMemory(benchmark::State& s) {
  MemoryBench<lines::UvlTest>(s, sim::MzrPanelBlock(kAddress, std::make_shared<sim::UvlLoopPanel>()), MakeUvlLink);
}

// The ДРБФ adapter's window on its state page (voltage, port lamps, buffer
// counts) and on its RS-232 loop page (receive, empty, send the next byte).
template <lines::DrbfTest::Page kPage>
struct DrbfOnPage : lines::DrbfTest {
  using lines::DrbfTest::DrbfTest;
  void Tick() { lines::DrbfTest::Tick(kPage); }
};
using DrbfState = DrbfOnPage<lines::DrbfTest::kState>;
using DrbfLoop = DrbfOnPage<lines::DrbfTest::kLoop232>;
auto MakeDrbfState = [] { return std::make_unique<DrbfState>(kAddress); };
auto MakeDrbfLoop = [] { return std::make_unique<DrbfLoop>(kAddress); };
auto DrbfLine = [] { return sim::DrbfBlock(kAddress, std::make_shared<sim::DrbfPort>()); };
void BM_DrbfStateTick(benchmark::State& s) { TickBench<DrbfState>(s, DrbfLine(), MakeDrbfState); }
void BM_DrbfLoopTick(benchmark::State& s) { TickBench<DrbfLoop>(s, DrbfLine(), MakeDrbfLoop); }
void BM_DrbfLoopMemory(benchmark::State& s) { MemoryBench<DrbfLoop>(s, DrbfLine(), MakeDrbfLoop); }

ORMIX_BENCHMARK(BM_UoTick)->Unit(benchmark::kMicrosecond);
ORMIX_BENCHMARK(BM_Lbn8Tick)->Unit(benchmark::kMicrosecond);
ORMIX_BENCHMARK(BM_Egz5Tick)->Unit(benchmark::kMicrosecond);
ORMIX_BENCHMARK(BM_Egz2sTick)->Unit(benchmark::kMicrosecond);
ORMIX_BENCHMARK(BM_ZsfTick)->Unit(benchmark::kMicrosecond);
ORMIX_BENCHMARK(BM_TuoTick)->Unit(benchmark::kMicrosecond);
ORMIX_BENCHMARK(BM_ZmiTick)->Unit(benchmark::kMicrosecond);
ORMIX_BENCHMARK(BM_GevTick)->Unit(benchmark::kMicrosecond);
ORMIX_BENCHMARK(BM_UvlLinkTick)->Unit(benchmark::kMicrosecond);
ORMIX_BENCHMARK(BM_UvlStateTick)->Unit(benchmark::kMicrosecond);
ORMIX_BENCHMARK(BM_UoMemory)->Iterations(10000)->Unit(benchmark::kMicrosecond);
ORMIX_BENCHMARK(BM_Lbn8Memory)->Iterations(10000)->Unit(benchmark::kMicrosecond);
ORMIX_BENCHMARK(BM_Egz5Memory)->Iterations(10000)->Unit(benchmark::kMicrosecond);
ORMIX_BENCHMARK(BM_Egz2sMemory)->Iterations(10000)->Unit(benchmark::kMicrosecond);
ORMIX_BENCHMARK(BM_ZsfMemory)->Iterations(10000)->Unit(benchmark::kMicrosecond);
ORMIX_BENCHMARK(BM_TuoMemory)->Iterations(10000)->Unit(benchmark::kMicrosecond);
ORMIX_BENCHMARK(BM_ZmiMemory)->Iterations(10000)->Unit(benchmark::kMicrosecond);
ORMIX_BENCHMARK(BM_GevMemory)->Iterations(10000)->Unit(benchmark::kMicrosecond);
ORMIX_BENCHMARK(BM_UvlLinkMemory)->Iterations(10000)->Unit(benchmark::kMicrosecond);
ORMIX_BENCHMARK(BM_DrbfStateTick)->Unit(benchmark::kMicrosecond);
ORMIX_BENCHMARK(BM_DrbfLoopTick)->Unit(benchmark::kMicrosecond);
ORMIX_BENCHMARK(BM_DrbfLoopMemory)->Iterations(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
