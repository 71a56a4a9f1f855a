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
//   BM_TripViewerLargest the trip-log viewer (800 x 500, shown) with such a
//                       27 MB day: zoom:0 the file opened and the chart
//                       drawn (target under 50 ms); zoom:1 a zoom to a
//                       tenth of the day moved on by a twentieth each time,
//                       the chart drawn; working:0 the code running 0..255
//                       all day (the worst to draw), working:1 a lift's day
//                       (levels held for seconds).
//
//   ./lift_bench
//
// links: ormix_lift_ui ormix_lift ormix_foundation_ui

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>

#include "benchmark_flags.h"
#include "temp_folder.h"
#include "echo_line.h"
#include "foundation/ui/chart_pictures.h"
#include "foundation/ui/chart_setup.h"
#include "foundation/ui/late_charts.h"
#include "lift/commissioning.h"
#include "lift/sig_monitor.h"
#include "lift/sig_names.h"
#include "lift/trip_chart.h"
#include "lift/trip_log.h"
#include "lift/ui/graph_ig_form.h"
#include "link/link_settings.h"
#include "link/serial_controller_connection.h"
#include "fixture_file.h"
#include "platform/serial_device.h"
#include "qt_bench_main.h"
#include "resident_set.h"
#include "services/current_connection.h"
#include "sim/controller_sim.h"
#include "sim/line_bus_sim.h"
#include "sim/zfr_sim.h"
#include "site/site_list.h"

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
ORMIX_BENCHMARK(BM_ReadAll)->Iterations(5)->Unit(benchmark::kMillisecond);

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
ORMIX_BENCHMARK(BM_ManualPollMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SigNamesLargest(benchmark::State& state) {
  char folder[] = "/tmp/lift_bench_XXXXXX";
  if (!bench::MakeTempFolder(folder)) return;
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
ORMIX_BENCHMARK(BM_SigNamesLargest)->Unit(benchmark::kMillisecond);

// A day of live records at the shortest period: 1,728,000 records, 27 MB.
// `working`: a lift's day, the code held at one of a few levels for 1.5 to
// 15 s at a time, the signals changing with it and rare alarms; otherwise
// the worst case for drawing, the code running 0 to 255 every 256 records
// (every pixel column spans the whole axis many times over).
std::vector<uint8_t> LiveDayBytes(size_t records, bool working = false) {
  std::vector<uint8_t> bytes(records * lift::kTripRecordSize);
  uint32_t seed = 1;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  size_t hold = 0;
  uint8_t level = 40, flags = 0;
  for (size_t i = 0; i < records; ++i) {
    lift::TripLogRecord r;
    r.Time = 45000.0 + static_cast<double>(i) / 1728000.0;
    if (working) {
      if (hold == 0) {
        static constexpr uint8_t kLevels[] = {12, 40, 96, 180, 230};
        level = kLevels[next() % 5];
        flags = static_cast<uint8_t>((next() % 4) << 2 | (next() % 3) << 4);
        hold = 30 + next() % 270;
      }
      --hold;
      r.Value = level;
      r.State = next() % 20000 == 0 ? lift::kTripAlarmState : 0;
      r.Flags = flags;
    } else {
      r.Value = static_cast<uint8_t>(i);
      r.State = (i % 5000) < 20 ? lift::kTripAlarmState : 0;
      r.Flags = static_cast<uint8_t>(i >> 3);
    }
    const auto b = lift::TripRecordBytes(r);
    std::copy(b.begin(), b.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i * lift::kTripRecordSize));
  }
  return bytes;
}

void BM_TripLogLargest(benchmark::State& state) {
  const bool live = state.range(0) != 0;
  const std::vector<uint8_t> bytes = live ? LiveDayBytes(1728000) : std::vector<uint8_t>(lift::kTripRecorderSize);
  for (auto _ : state) {
    lift::TripLog log;
    lift::ReadTripLog(bytes, live, true, log);
    const lift::TripChart chart = lift::BuildTripChart(log, true, true);
    benchmark::DoNotOptimize(chart.series[lift::kSeriesValue].points.data());
  }
}
ORMIX_BENCHMARK(BM_TripLogLargest)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TripViewerLargest(benchmark::State& state) {
  const bool zoom = state.range(0) != 0;
  const bool working = state.range(1) != 0;
  char folder[] = "/tmp/lift_bench_XXXXXX";
  if (!bench::MakeTempFolder(folder)) return;
  SiteRecords[0] = SObjectRecord();
  SiteRecords[0].Folder = folder;
  SiteCount = 1;
  const std::string path = std::string(folder) + "/day.ig";
  const std::vector<uint8_t> bytes = LiveDayBytes(1728000, working);
  bench::WriteFixtureFile(path, std::string(bytes.begin(), bytes.end()));
  auto* viewer = new TGraphIG(nullptr, "", true, 0, 0);
  viewer->resize(800, 500);
  viewer->show();
  QApplication::processEvents();
  foundation::TimeChart* chart = viewer->Chart();
  const double day = foundation::DateTimeToMsecs(45000.0), length = 86400000.0;
  if (zoom) viewer->OpenTripFile(path);
  int step = 0;
  for (auto _ : state) {
    if (zoom) {
      const double from = day + length * 0.05 * (step++ % 18);
      chart->SetTimeRange(from, from + length / 10);
    } else {
      viewer->OpenTripFile(path);
    }
    benchmark::DoNotOptimize(chart_pictures::ChartImage(chart));
  }
  state.counters["drawn_points"] = static_cast<double>(chart->Points(lift::kSeriesValue).size());
  viewer->close();
  delete viewer;
  std::remove(path.c_str());
  std::remove((std::string(folder) + "/GraphIg.ini").c_str());
  rmdir(folder);
}
ORMIX_BENCHMARK(BM_TripViewerLargest)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"zoom", "working"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_SigFileRoundTrip(benchmark::State& state) {
  lift::SigMonitor monitor(kAddress, 0);
  for (auto _ : state) {
    const std::string file = monitor.FileBytes();
    monitor.ReadFile(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
    benchmark::DoNotOptimize(monitor.strips[9].samples.data());
  }
}
ORMIX_BENCHMARK(BM_SigFileRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
