// The auto-read runner over the 38 sites a site list holds, each on its own
// controller simulator behind a pseudo-terminal, against the same exchanges
// done bare:
//   BM_BareExchanges38  for every site: connect, set the clock, disconnect
//                       (the exchanges of the job and nothing else);
//   BM_RunnerJob38      the runner on a job that sets the clock of every
//                       site (with its lines, logs, file loads and records).
// Counter own_ms_per_site of BM_RunnerJob38: the runner's wall time per site
// beyond the median of the bare exchanges, measured in the same iteration
// (each iteration runs both), so the load of the machine falls on both.
//
//   ./autoread_bench --benchmark_repetitions=3
//
// links: ormix_autoread ormix_shell

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "benchmark_flags.h"
#include "temp_folder.h"
#include "autoread/auto_read_runner.h"
#include "foundation/program_globals.h"
#include "link/controller_connection.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "fixture_file.h"
#include "platform/serial_device.h"
#include "services/current_connection.h"
#include "shell/settings.h"
#include "sim/controller_sim.h"
#include "sim/sim_program.h"
#include "site/controller_records.h"
#include "site/equipment_table.h"
#include "site/equipment_table_file.h"
#include "site/site_list.h"
#include "siteio/site_connection.h"

namespace {

constexpr int kSites = kMaxObjects;

struct Site {
  sim::ControllerSim controller{250};
  sim::SimPty pty{controller};
};

class SilentView : public autoread::RunnerView {
 public:
  void AddLine(const std::string&) override { ++lines; }
  int Attempts() override { return 1; }
  int lines = 0;
};

// 38 sites, each with a 20-row "object.cfg", in a fresh data folder.
struct Sites {
  std::vector<std::unique_ptr<Site>> sites;
  std::string folder;
  bool ok = false;

  Sites() {
    char pattern[] = "/tmp/ormix-autoread-bench-XXXXXX";
    if (bench::MakeTempFolder(pattern) == nullptr) return;
    folder = std::string(pattern) + "/";
    DataFolder = folder;
    ProgramLogFileName = folder + "ormix.log";
    OperatorLogFileName = folder + "operator.log";
    TZVDList table(256);
    for (int i = 0; i < 20; ++i) table.AddDevice(1, static_cast<uint8_t>(i + 1), 0, 0);
    TChannelList channels(300);
    const std::string cfg = site::FormatObjectCfg(table, channels, nullptr);
    std::string ini;
    std::string ports = "[PORTS]\r\n";
    for (int i = 0; i < kSites; ++i) {
      sites.push_back(std::make_unique<Site>());
      sites.back()->controller.WithState([](sim::ControllerState& s) {
        sim::FillSampleRows(s, 20);
        return 0;
      });
      if (!sites.back()->pty.ok()) return;
      const std::string n = std::to_string(i + 1);
      sys::MakeFolders(folder + "site" + n + "/");
      bench::WriteFixtureFile(folder + "site" + n + "/object.cfg", cfg);
      ini += "[OBJECT" + n + "]\r\nCfgPath=site" + n + "\r\nNAME=Site " + n + "\r\nCONNECTION=0\r\nRS232=" +
             std::to_string(200 + i) + "\r\n";
      ports += "COM" + std::to_string(200 + i) + "=" + sites.back()->pty.SlavePath() + "\r\n";
    }
    bench::WriteFixtureFile(folder + "ormix.ini", cp::Utf8ToCp1251(ini + ports));
    shell::ReadProgramSettings();
    ok = SiteCount == kSites;
  }
};

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The job's exchanges done bare; false when one failed.
bool BareExchanges() {
  for (int site = 0; site < kSites; ++site) {
    const SConnectResult connected = siteio::ConnectToSite(site);
    if (!connected.ok) {
      std::fprintf(stderr, "site %d: %s\n", site + 1, connected.status.c_str());
      return false;
    }
    bool ok = false;
    {
      link_layer::ConnectionUse use(*CurrentConnection);
      ok = use.Begin() && CurrentConnection->SetClock(site::NowDateTime());
    }
    siteio::DisconnectFromSite();
    if (!ok) return false;
  }
  return true;
}

Sites& SharedSites() {
  static Sites sites;
  return sites;
}

void BM_BareExchanges38(benchmark::State& state) {
  Sites& sites = SharedSites();
  if (!sites.ok) {
    state.SkipWithError("no simulated sites");
    return;
  }
  for (auto _ : state) {
    if (!BareExchanges()) {
      state.SkipWithError("an exchange failed");
      break;
    }
  }
}

void BM_RunnerJob38(benchmark::State& state) {
  Sites& sites = SharedSites();
  if (!sites.ok) {
    state.SkipWithError("no simulated sites");
    return;
  }
  SilentView view;
  autoread::AutoReadRunner runner(view);
  double own = 0;
  for (auto _ : state) {
    for (int site = 0; site < kSites; ++site) ZadanJobs[0].masks[site] = kStepClock;
    const double t0 = Seconds();
    const bool bare = BareExchanges();
    const double t1 = Seconds();
    const autoread::RunOutcome outcome = runner.RunJob(0, false);
    const double t2 = Seconds();
    if (!bare || outcome != autoread::RunOutcome::kDone || runner.RestCount() != 0) {
      state.SkipWithError("the job did not finish");
      break;
    }
    own += (t2 - t1) - (t1 - t0);
  }
  state.counters["own_ms_per_site"] = benchmark::Counter(
      own * 1000.0 / kSites / static_cast<double>(state.iterations() ? state.iterations() : 1));
}

ORMIX_BENCHMARK(BM_BareExchanges38)->Unit(benchmark::kMillisecond)->UseRealTime();
ORMIX_BENCHMARK(BM_RunnerJob38)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
