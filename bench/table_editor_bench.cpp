// The equipment-table editor on a 256-row table with 300 legends:
//   BM_OpenEditor256          the window built, filled and shown until idle
//                             (the budget is 100 ms);
//   BM_EditorReadAll256       "&Получить состояние всех датчиков" (F3)
//                             through the window against the controller
//                             simulator on a pseudo-terminal: the states of
//                             every row and the link statistics;
//   BM_ConnectionReadAll256   the same two reads straight on the connection,
//                             the floor: the editor may add under 5 %.
// The reads run interleaved in one process; the last line gives the ratio of
// their medians.
//
//   ./table_editor_bench [--benchmark_repetitions=9]
//
// links: ormix_editors_ui

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "benchmark_flags.h"
#include "temp_folder.h"
#include "echo_line.h"
#include "editors/ui/table_editor_form.h"
#include "foundation/program_globals.h"
#include "link/serial_controller_connection.h"
#include "paired_main.h"
#include "platform/folders.h"
#include "platform/serial_device.h"
#include "services/current_connection.h"
#include "sim/controller_sim.h"
#include "site/equipment_table_file.h"
#include "site/legend_list.h"
#include "site/site_list.h"

namespace {

constexpr int kRows = 256;

// A site of 256 rows and 300 legends in a fresh folder, as site 0.
struct BenchSite {
  std::string folder;
  BenchSite() {
    char pattern[] = "/tmp/ormix-editor-bench-XXXXXX";
    folder = std::string(bench::MakeTempFolder(pattern)) + "/";
    DataFolder = folder;
    OperatorLogFileName = folder + "operator.log";
    TZVDList table(kRows);
    for (int i = 0; i < kRows; ++i) {
      int number = 0;
      table.AddDevice(static_cast<uint8_t>(1 + i % 30), static_cast<uint8_t>(1 + i % 250), 0x1F, 0x03, &number);
    }
    TChannelList channels(300);
    TLegendList legends(300);
    for (int i = 0; i < 300; ++i)
      legends.Add(static_cast<uint8_t>(i % kRows), static_cast<uint8_t>(i / kRows), "Квартира " + std::to_string(i));
    WriteObjectCfg(folder + "object.cfg", table, channels, &legends);
    legends.SaveToFile(folder + "object.leg");
    ResetObjectSetup(SiteRecords[0]);
    SiteRecords[0].Name = "Дом";
    SiteRecords[0].Folder = folder;
    SiteCount = 1;
  }
};

BenchSite& Site() {
  static BenchSite site;
  return site;
}

void BM_OpenEditor256(benchmark::State& state) {
  Site();
  for (auto _ : state) {
    auto* form = new TCfgEditForm(nullptr, true, 0, 0);
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->show();
    QApplication::processEvents();
    state.PauseTiming();
    delete form;
    state.ResumeTiming();
  }
}

// The simulator on a pty with 256 rows and a connection on its slave side.
struct SimLine {
  static constexpr int kCom = 232;
  sim::ControllerSim controller{250};
  sim::SimPty pty{controller};
  TRS232Connection connection{std::to_string(kCom)};
  bool ok = false;
  SimLine() {
    controller.WithState([](sim::ControllerState& s) {
      s.device_count = kRows & 0xFF;
      for (int i = 0; i < kRows; ++i) s.rows[i] = {static_cast<uint8_t>(i), 1, 1, 0x10, 20, 0, 0, 0};
      return 0;
    });
    auto map = sys::GetComPortMap();
    map[kCom] = pty.SlavePath();
    sys::SetComPortMap(map);
    ok = pty.ok() && connection.Open() && connection.Connect();
  }
};

void SetCounters(benchmark::State& state, double reads, double wall, double cpu) {
  state.counters["us_per_rt"] = wall / reads * 1e6;
  state.counters["own_cpu_us_per_rt"] = cpu / reads * 1e6;
}

void BM_ConnectionReadAll256(benchmark::State& state) {
  SimLine line;
  if (!line.ok) {
    state.SkipWithError("no simulator line");
    return;
  }
  std::vector<uint8_t> states(kRows * 3);
  std::vector<SLinkStatRecord> stats(kRows);
  double wall0 = WallSeconds(), cpu0 = ThreadCpuSeconds();
  double reads = 0;
  for (auto _ : state) {
    int32_t read = 0;
    line.connection.BeginUse();
    const bool ok = line.connection.ReadDeviceStates(states.data(), 0, kRows, &read, false) &&
                    line.connection.ReadLinkStatistics(stats.data(), 255, &read, false);
    line.connection.EndUse();
    if (!ok) {
      state.SkipWithError(line.connection.GetLastErrorText().c_str());
      break;
    }
    ++reads;
    line.controller.ClearTranscript();
  }
  SetCounters(state, reads, WallSeconds() - wall0, ThreadCpuSeconds() - cpu0);
}

void BM_EditorReadAll256(benchmark::State& state) {
  Site();
  SimLine line;
  if (!line.ok) {
    state.SkipWithError("no simulator line");
    return;
  }
  CurrentConnection = &line.connection;
  auto* form = new TCfgEditForm(nullptr, true, 0, 0);
  form->setAttribute(Qt::WA_DeleteOnClose, false);
  form->show();
  QApplication::processEvents();
  double wall0 = WallSeconds(), cpu0 = ThreadCpuSeconds();
  double reads = 0;
  for (auto _ : state) {
    // The statistics file grows by a block per read; start each read alike.
    std::remove((Site().folder + "zvd.dat").c_str());
    form->RegenAllButtonClick();
    ++reads;
    line.controller.ClearTranscript();
  }
  SetCounters(state, reads, WallSeconds() - wall0, ThreadCpuSeconds() - cpu0);
  if (form->data().LinkStatCount != 255) state.SkipWithError("the editor's read did not complete");
  delete form;
  CurrentConnection = nullptr;
}

}  // namespace

ORMIX_BENCHMARK(BM_OpenEditor256)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
ORMIX_BENCHMARK(BM_ConnectionReadAll256)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
ORMIX_BENCHMARK(BM_EditorReadAll256)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  return paired::RunPaired(argc, argv, {{"BM_EditorReadAll256", "BM_ConnectionReadAll256"}});
}
