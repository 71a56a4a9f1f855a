// The lift dispatch block's commissioning against the simulated block on a
// pseudo-terminal:
//   BM_ReadAll          the window's read-all (about 120 line exchanges):
//                       own_cpu_us_per_exchange is the program thread's CPU
//                       per exchange, bare_cpu_us_per_exchange the same
//                       number of bare line exchanges through the
//                       connection, beyond_exchange_us their difference;
//   BM_ManualPollMemory 10,000 exchanges of the link check page's polling
//                       after a warm-up: rss_growth_kb;
//   BM_SigNamesLargest  the signal names file with 255 types: the type
//                       count and every type's name, as the window fills
//                       its list (target under 50 ms);
//   BM_TripLogLargest   a live-record trip log of a day of the live view at
//                       its shortest period (1,728,000 records of 16 bytes,
//                       27 MB) read and turned into the viewer's series,
//                       and a recorder file (212 bytes) the same way;
//   BM_SigFileRoundTrip a signal file (6404 bytes) written and read back.
//
//   ./lift_bench

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "echo_line.h"
#include "lift/commissioning.h"
#include "lift/sig_monitor.h"
#include "lift/sig_names.h"
#include "lift/trip_chart.h"
#include "lift/trip_log.h"
#include "link/link_settings.h"
#include "link/serial_controller_connection.h"
#include "platform/serial_device.h"
#include "resident_set.h"
#include "services/current_connection.h"
#include "sim/controller_sim.h"
#include "sim/line_bus_sim.h"
#include "sim/zfr_sim.h"

namespace {

constexpr uint8_t kAddress = 5;

struct ZfrLine {
  static constexpr int kCom = 234;
  sim::ControllerSim controller{240};
  sim::LineBusSim line;
  sim::SimPty pty{controller};
  std::shared_ptr<sim::ZfrState> block = sim::UsualZfr(kAddress);
  std::unique_ptr<TRS232Connection> connection;
  ZfrLine() {
    line.AttachTo(controller);
    line.SetDevice(kAddress, sim::ZfrDevice(block));
    auto map = sys::GetComPortMap();
    map[kCom] = pty.SlavePath();
    sys::SetComPortMap(map);
    connection = std::make_unique<TRS232Connection>(std::to_string(kCom));
    if (pty.ok() && connection->Open() && connection->Connect()) connection->SetVersionNumber(240);
    CurrentConnection = connection.get();
    AskOnRetryExhausted = 0;
  }
  ~ZfrLine() { CurrentConnection = nullptr; }
};

void BM_ReadAll(benchmark::State& state) {
  ZfrLine site;
  lift::Commissioning core(0, kAddress);
  double own = 0, bare = 0, exchanges = 0;
  for (auto _ : state) {
    site.line.ClearTranscript();
    const double c0 = ThreadCpuSeconds();
    core.ReadAll();
    own += ThreadCpuSeconds() - c0;
    const size_t n = site.line.Transcript().size();
    exchanges += static_cast<double>(n);
    const double b0 = ThreadCpuSeconds();
    for (size_t i = 0; i < n; ++i) {
      uint8_t a1 = 0, a2 = 0;
      site.connection->LineExchange(kAddress, 0, 255, 0, &a1, &a2, 1, 1);
    }
    bare += ThreadCpuSeconds() - b0;
  }
  state.counters["own_cpu_us_per_exchange"] = own * 1e6 / exchanges;
  state.counters["bare_cpu_us_per_exchange"] = bare * 1e6 / exchanges;
  state.counters["beyond_exchange_us"] = (own - bare) * 1e6 / exchanges;
}
BENCHMARK(BM_ReadAll)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ManualPollMemory(benchmark::State& state) {
  ZfrLine site;
  lift::Commissioning core(0, kAddress);
  lift::Commissioning::Manual manual;
  for (int i = 0; i < 500; ++i) core.ManualExchange(manual, kAddress, 255, 0);
  site.line.ClearTranscript();
  site.controller.ClearTranscript();
  long growth = 0;
  for (auto _ : state) {
    const long before = ResidentKb();
    for (int i = 0; i < 10000; ++i) {
      core.ManualExchange(manual, kAddress, 255, 0);
      // The simulator's own records of what it saw are not the program's.
      if (i % 500 == 0) {
        site.line.ClearTranscript();
        site.controller.ClearTranscript();
      }
    }
    growth = ResidentKb() - before;
  }
  state.counters["rss_growth_kb"] = static_cast<double>(growth);
}
BENCHMARK(BM_ManualPollMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SigNamesLargest(benchmark::State& state) {
  char folder[] = "/tmp/lift_bench_XXXXXX";
  if (!mkdtemp(folder)) return;
  SigNamesFilePath = std::string(folder) + "/SigNames.ini";
  LiftTypeCount = 255;
  WriteDefaultSignalNames();
  for (auto _ : state) {
    LiftTypeCount = 6;
    LoadLiftTypeCount();
    for (int t = 0; t < LiftTypeCount; ++t) benchmark::DoNotOptimize(GetSignalName(t, 8));
  }
  state.counters["types"] = LiftTypeCount;
  std::remove(SigNamesFilePath.c_str());
  rmdir(folder);
}
BENCHMARK(BM_SigNamesLargest)->Unit(benchmark::kMillisecond);

void BM_TripLogLargest(benchmark::State& state) {
  const bool live = state.range(0) != 0;
  const size_t records = 1728000;
  std::vector<uint8_t> bytes(live ? records * lift::kTripRecordSize : lift::kTripRecorderSize);
  for (size_t i = 0; live && i < records; ++i) {
    lift::TripLogRecord r;
    r.Time = 45000.0 + static_cast<double>(i) / 1728000.0;
    r.Value = static_cast<uint8_t>(i);
    r.Flags = static_cast<uint8_t>(i >> 3);
    const auto b = lift::TripRecordBytes(r);
    std::copy(b.begin(), b.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i * lift::kTripRecordSize));
  }
  for (auto _ : state) {
    lift::TripLog log;
    lift::ReadTripLog(bytes, live, true, log);
    const lift::TripChart chart = lift::BuildTripChart(log, true, true);
    benchmark::DoNotOptimize(chart.series[lift::kSeriesValue].points.data());
  }
}
BENCHMARK(BM_TripLogLargest)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SigFileRoundTrip(benchmark::State& state) {
  lift::SigMonitor monitor(kAddress, 0);
  for (auto _ : state) {
    const std::string file = monitor.FileBytes();
    monitor.ReadFile(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
    benchmark::DoNotOptimize(monitor.strips[9].samples.data());
  }
}
BENCHMARK(BM_SigFileRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
