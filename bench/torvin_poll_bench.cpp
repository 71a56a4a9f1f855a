// The ТОРВИН-Д worker thread's poll against the simulated line of sensors on
// a pseudo-terminal at 19200 baud: the poll part of one cycle (the status
// block of each listed sensor, the probe at 248, the hand-over of each
// result to the window), timed as the program's own CPU time beside the
// wall time; the resident memory over 10,000 polls; and the largest
// ".trvd" tile list read.
//
// links: ormix_gas

#include <benchmark/benchmark.h>

#include <termios.h>

#include <string>
#include <vector>

#include "benchmark_flags.h"
#include "gas/torvin_list_file.h"
#include "gas/torvin_thread.h"
#include "link/raw_serial_connection.h"
#include "meter_bench_line.h"
#include "sim/torvin_bus_sim.h"
#include "thread_cpu.h"

namespace {

constexpr int kTorvinBenchCom = 241;

// The window's side: each poll result read as the tile reads it.
struct TorvinBenchWindow : gas::TorvinWindowLink {
  gas::ThreadTorvinD* thread = nullptr;
  long answered = 0;
  long failed = 0;
  void PortStatus(const std::string&) override {}
  void Status(const std::string&) override {}
  void Message(const std::string&) override {}
  void SensorResult(int address) override {
    if (thread->results[static_cast<size_t>(address)] == 1) {
      ++answered;
      const gas::TorvinStatusBlock& block = thread->block;
      benchmark::DoNotOptimize(gas::NibblesToHexText(gas::TorvinSerialOf(block)));
      benchmark::DoNotOptimize(gas::Ds18b20Celsius(block[3]));
      benchmark::DoNotOptimize(gas::PressureInUnit(block[4], 1));
      benchmark::DoNotOptimize(gas::HumidityPercent(block[6]));
    } else {
      ++failed;
    }
  }
  void ClearTiles() override {}
  void HideProgress() override {}
  void ProgressPosition(int) override {}
  void ProgressRange(int) override {}
  void RegisterValue(int, int, int) override {}
};

struct TorvinBench {
  explicit TorvinBench(int sensors) : line(kTorvinBenchCom, B19200) {
    line.With([sensors](sim::TorvinBus& bus) {
      for (int m = 0; m < sensors; ++m)
        bus.sensors.push_back(sim::TorvinSensor::Make(static_cast<uint8_t>(5 + m), 123 + static_cast<uint32_t>(m)));
    });
    // The probe at 248 waits its whole time-out on a line where every
    // sensor has its address: a short one keeps the line's share small.
    thread = std::make_unique<gas::ThreadTorvinD>(50, kTorvinBenchCom, &window, nullptr, &connection);
    window.thread = thread.get();
    for (int m = 0; m < sensors; ++m) thread->MarkActive(5 + m);
  }
  std::string Poll() {
    const long before = window.failed;
    thread->PollPart();
    return window.failed == before ? std::string() : std::string("a sensor did not answer");
  }
  void Forget() {
    line.With([](sim::TorvinBus& bus) { bus.requests.clear(); });
  }
  MeterBenchLine<sim::TorvinBus> line;
  TRawRS232Connection connection;
  TorvinBenchWindow window;
  std::unique_ptr<gas::ThreadTorvinD> thread;
};

void BM_TorvinPollCycle(benchmark::State& state) {
  TorvinBench bench(static_cast<int>(state.range(0)));
  if (!LineReady(state, bench.line)) return;
  TimeLinePolls(
      state, bench.line,
      [&] { return bench.thread->OpenPort() ? bench.Poll() : std::string("the port did not open"); },
      [&] {
        std::string error = bench.Poll();
        bench.Forget();
        return error;
      });
}
ORMIX_BENCHMARK(BM_TorvinPollCycle)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_TorvinMemoryOverTenThousandPolls(benchmark::State& state) {
  TorvinBench bench(1);
  if (!LineReady(state, bench.line)) return;
  if (!bench.thread->OpenPort()) {
    state.SkipWithError("the port did not open");
    return;
  }
  ResidentOverPolls rss;
  if (PollsResident(state, 10000, [&] { return bench.Poll(); }, [&] { bench.Forget(); }, &rss))
    SetResidentGrowthCounters(state, rss);
}
ORMIX_BENCHMARK(BM_TorvinMemoryOverTenThousandPolls)->Unit(benchmark::kMillisecond)->Iterations(1);

// The largest tile list a line holds: 247 sensors (addresses 1..247).
void BM_TorvinTileListOf247(benchmark::State& state) {
  std::string bytes;
  for (int k = gas::kTorvinLowestAddress; k <= gas::kTorvinHighestAddress; ++k)
    bytes += "[TorvinD" + std::to_string(k) + "]\r\nAdr=" + std::to_string(k) + "\r\nSerNum=" +
             std::to_string(12340000 + k) + "\r\n";
  size_t tiles = 0;
  for (auto _ : state) {
    std::vector<gas::TorvinListEntry> entries;
    std::string error;
    if (!gas::TorvinListFromBytes(bytes, "bench.trvd", &entries, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    tiles = entries.size();
  }
  state.counters["tiles"] = static_cast<double>(tiles);
}
ORMIX_BENCHMARK(BM_TorvinTileListOf247)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
