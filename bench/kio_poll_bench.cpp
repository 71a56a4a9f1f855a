// The ГДУ-31 poll thread's cycle against the simulated KIO line on a
// pseudo-terminal at 38400 baud: the poll part of one cycle (84 registers
// read from each listed module, the hand-over of each result to the
// window), timed as the program's own CPU time beside the wall time; and the
// resident memory over 10,000 polls; and the largest ".gdu" module list read.
//
// links: ormix_gas

#include <benchmark/benchmark.h>

#include <termios.h>

#include <string>
#include <vector>

#include "benchmark_flags.h"
#include "gas/kio_module_list.h"
#include "gas/kio_thread.h"
#include "link/raw_serial_connection.h"
#include "meter_bench_line.h"
#include "sim/kio_bus_sim.h"
#include "thread_cpu.h"

namespace {

constexpr int kKioBenchCom = 240;

// The window's side: it takes each poll result as the window does (the
// serial and the block are read, nothing is kept).
struct KioBenchWindow : gas::KioWindowLink {
  gas::ThreadKio* thread = nullptr;
  long answered = 0;
  long failed = 0;
  void PortStatus(const std::string&) override {}
  void OperationStatus(const std::string&) override {}
  void Message(const std::string&) override {}
  void ProgressPosition(int) override {}
  void ProgressRange(int) override {}
  void PollResult(int address) override {
    if (thread->poll_results[static_cast<size_t>(address)] == 1) {
      ++answered;
      benchmark::DoNotOptimize(gas::KioSerialText(gas::KioSerialOf(thread->block)));
      for (int i = 0; i < gas::kKioChannels; ++i) benchmark::DoNotOptimize(gas::KioStateLines(thread->block, i));
    } else {
      ++failed;
    }
  }
  void ClearModules() override {}
  void SearchFinished() override {}
  void InfoRead(bool) override {}
};

struct KioBench {
  explicit KioBench(int modules) : line(kKioBenchCom, B38400) {
    line.With([modules](sim::KioBus& bus) {
      for (int m = 0; m < modules; ++m)
        bus.modules.push_back(sim::KioModule::Make(static_cast<uint8_t>(5 + m), 12, 12345 + static_cast<uint32_t>(m)));
    });
    thread = std::make_unique<gas::ThreadKio>(500, kKioBenchCom, &window, nullptr, &connection);
    window.thread = thread.get();
    for (int m = 0; m < modules; ++m) thread->SetPolled(5 + m);
  }
  std::string Poll() {
    const long before = window.failed;
    thread->PollPart();
    return window.failed == before ? std::string() : std::string("a KIO module did not answer");
  }
  void Forget() {
    line.With([](sim::KioBus& bus) {
      bus.reads.clear();
      bus.writes.clear();
    });
  }
  MeterBenchLine<sim::KioBus> line;
  TRawRS232Connection connection;
  KioBenchWindow window;
  std::unique_ptr<gas::ThreadKio> thread;
};

void BM_KioPollCycle(benchmark::State& state) {
  KioBench bench(static_cast<int>(state.range(0)));
  if (!LineReady(state, bench.line)) return;
  TimeLinePolls(
      state, bench.line,
      [&] { return bench.thread->OpenChannel() ? bench.Poll() : std::string("the channel did not open"); },
      [&] {
        std::string error = bench.Poll();
        bench.Forget();
        return error;
      });
}
ORMIX_BENCHMARK(BM_KioPollCycle)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_KioMemoryOverTenThousandPolls(benchmark::State& state) {
  KioBench bench(1);
  if (!LineReady(state, bench.line)) return;
  if (!bench.thread->OpenChannel()) {
    state.SkipWithError("the channel did not open");
    return;
  }
  ResidentOverPolls rss;
  if (PollsResident(state, 10000, [&] { return bench.Poll(); }, [&] { bench.Forget(); }, &rss))
    SetResidentGrowthCounters(state, rss);
}
ORMIX_BENCHMARK(BM_KioMemoryOverTenThousandPolls)->Unit(benchmark::kMillisecond)->Iterations(1);

// The largest module list a line holds: 247 modules (addresses 1..247),
// read from a ".gdu" file's bytes.
void BM_KioModuleListOf248(benchmark::State& state) {
  std::string bytes;
  for (int k = 0; k < gas::kKioHighestAddress; ++k)
    bytes += "[Kio" + std::to_string(k) + "]\r\nAdr=" + std::to_string(k + 1) + "\r\nSerNum=12-0" +
             std::to_string(12000 + k) + "\r\n";
  size_t modules = 0;
  std::vector<gas::KioListEntry> entries;
  for (auto _ : state) modules = gas::KioListFromBytes(bytes, "bench.gdu", &entries, nullptr) ? entries.size() : 0;
  state.counters["modules"] = static_cast<double>(modules);
}
ORMIX_BENCHMARK(BM_KioModuleListOf248)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
