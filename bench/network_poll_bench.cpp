// The network family's exchanges against the Ethernet block simulator on the
// loopback interface (unicast to 127.0.0.1 and the simulator's port; the
// simulator runs on its own thread in this process, so its work is not
// counted):
//
//  - the Ethernet block search (ЛБН-Е, family 2): one search by IP (the find
//    request, then the window's ticks until the block's state answer is
//    taken into its row), and "Проверить доступность всех" of one row by IP
//    (the kit's datagram exchange);
//  - the test workers: the line adapter's (TEthernetThread: state 'S' and
//    loop block 'L') and the ЛБН-Е's (TLbneEthernetThread: state 83 and
//    counters 84), each request made by the bench as the window makes it;
//  - the UDP firmware update of a line adapter (504 blocks of 64 bytes);
//  - the ZIB-5XX and ФНВ-МЕ searches by IP.
//
// Per exchange (or search, or firmware block):
//   wall_us_per_*      wall time, the wait for the simulator included (the
//                      workers also sleep 1 ms between requests, the update
//                      1 ms before each acknowledgement: the blocks' pace);
//   own_cpu_us_per_*   CPU time of the thread that runs the exchange: the
//                      caller's for the searches (the bench waits between the
//                      ticks outside the measurement), the worker thread's
//                      for the workers and the update.
// The Memory benchmarks run 10,000 polls of each (the update: 20 updates of
// 504 blocks) and report the growth of the resident set from the 1,000th
// poll on (resident_growth_kb), the simulator's log emptied as they go.
//
// The broadcast searches (towards 255.255.255.255) are not benched: on the
// loopback interface a limited broadcast leaves by the default route, not
// to the simulator; the tests make them through network namespaces. The
// search by IP runs the same code past the socket's opening.
//
//   ./network_poll_bench
//
// links: ormix_network

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "benchmark_flags.h"
#include "echo_line.h"
#include "foundation/udp_socket.h"
#include "link/link_settings.h"
#include "network/drbf_test_thread.h"
#include "network/eth_block_exchange.h"
#include "network/eth_block_search.h"
#include "network/eth_firmware_update.h"
#include "network/fnvme_search.h"
#include "network/lbne_thread.h"
#include "network/zib500_search.h"
#include "resident_set.h"
#include "sim/eth_block_sim.h"
#include "thread_cpu.h"

namespace {

constexpr int kPolls = 10000;
constexpr int kWarmPolls = 1000;

// Delivers the workers' queued calls while `done` is false (up to 15 s).
bool PumpUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  QCoreApplication::processEvents();
  return true;
}

void SetPerExchange(benchmark::State& state, const char* what, double n, double wall, double cpu) {
  if (n <= 0) return;
  state.counters[std::string("wall_us_per_") + what] = wall / n * 1e6;
  state.counters[std::string("own_cpu_us_per_") + what] = cpu / n * 1e6;
}

// The simulator on a loopback port, the program's exchanges pointed at it,
// and a short answer wait (the simulator answers at once).
class Loopback {
 public:
  Loopback() {
    network::SetBlockPort(sim.Port());
    saved_wait_ = TimeOutUdp;
    TimeOutUdp = 2000;
  }
  ~Loopback() {
    network::SetBlockPort(network::kBlockPort);
    TimeOutUdp = saved_wait_;
  }
  bool ok() const { return sim.ok(); }
  sim::EthBlockSim sim{"127.0.0.1", 0};

 private:
  int32_t saved_wait_ = 0;
};

ZIB_FIND_INFO_DRBF LoopbackRecord(const sim::EthBlock& block) {
  ZIB_FIND_INFO_DRBF record;
  std::memcpy(record.Bytes(), block.record.data(), sizeof record);
  record.Ip = StrToIp("127.0.0.1");
  return record;
}

// ---- the Ethernet block search

// Start, then ticks until `taken` grows; the CPU of the calls alone.
bool TickedSearch(const std::function<void()>& start, const std::function<void()>& tick, const int& taken,
                  double& cpu, int& ticks) {
  const int before = taken;
  double c0 = ThreadCpuSeconds();
  start();
  cpu += ThreadCpuSeconds() - c0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (taken == before) {
    if (std::chrono::steady_clock::now() > end) return false;
    c0 = ThreadCpuSeconds();
    tick();
    cpu += ThreadCpuSeconds() - c0;
    ++ticks;
    if (taken == before) std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return true;
}

// One search by IP: the find request, then ticks until the state answer is
// in its row. The CPU of the calls alone; false when no answer came.
bool EthSearchOnce(network::EthBlockSearch& search, int& changed, double& cpu, int& ticks) {
  return TickedSearch([&search] { search.StartSearchByIp("127.0.0.1"); }, [&search] { search.Tick(); }, changed, cpu,
                      ticks);
}

// Times `search` (false: no answer) per iteration, with the counters per
// search and the ticks per search; its own CPU time is what it adds to `cpu`.
template <class Search>
bool TimeSearches(benchmark::State& state, Search search) {
  double cpu = 0, wall = 0;
  int ticks = 0;
  for (auto _ : state) {
    const double w0 = WallSeconds();
    if (!search(cpu, ticks)) {
      state.SkipWithError("no answer");
      return false;
    }
    wall += WallSeconds() - w0;
  }
  const auto n = static_cast<double>(state.iterations());
  SetPerExchange(state, "search", n, wall, cpu);
  state.counters["ticks_per_search"] = ticks / n;
  return true;
}

// `poll(i)` kPolls times, the simulator's log emptied every 100, and
// resident_growth_kb from poll kWarmPolls on; false, the benchmark skipped
// with `failure`, when a poll fails.
template <class Poll>
bool GrowthOverPolls(benchmark::State& state, sim::EthBlockSim& sim, const char* failure, Poll poll) {
  long before = 0;
  for (int i = 0; i < kPolls; ++i) {
    if (i == kWarmPolls) before = ResidentKb();
    if (!poll(i)) {
      state.SkipWithError(failure);
      return false;
    }
    if (i % 100 == 0) sim.ClearLog();
  }
  state.counters["resident_growth_kb"] = static_cast<double>(ResidentKb() - before);
  return true;
}

// Runs `op` on a started worker 20 times untimed, then once per iteration:
// the wall time and the worker thread's CPU time per exchange; `good` counts
// the exchanges that went through.
template <class Site, class Good>
void TimeWorker(benchmark::State& state, Site& site, int op, Good good) {
  for (int i = 0; i < 20; ++i) site.Run(op);
  const double good0 = good();
  const double w0 = WallSeconds(), c0 = CpuSecondsOf(site.tid);
  for (auto _ : state)
    if (!site.Run(op)) return state.SkipWithError("the worker stuck");
  const double cpu = CpuSecondsOf(site.tid) - c0, wall = WallSeconds() - w0;
  const auto n = static_cast<double>(state.iterations());
  if (good() - good0 != n) return state.SkipWithError("an exchange failed");
  SetPerExchange(state, "exchange", n, wall, cpu);
}

// Runs `odd_op` on the odd polls and `even_op` on the even ones of a started
// worker over kPolls, with its failures.
template <class Site>
void WorkerMemory(benchmark::State& state, Site& site, int odd_op, int even_op) {
  for (auto _ : state) {
    if (!GrowthOverPolls(state, site.net.sim, "stuck", [&](int i) { return site.Run(i % 2 ? odd_op : even_op); }))
      return;
    state.counters["failures"] = site.failures;
  }
}

struct EthSearchSite {
  Loopback net;
  network::EthBlockSearch search{"ЛБН-Е", 2};
  int changed = 0;
  size_t messages = 0;
  EthSearchSite() {
    net.sim.AddBlock(sim::SampleEthBlock(2, 5, 2, 6));
    search.OnMessage = [this](const std::string&) { ++messages; };
    search.OnRowChanged = [this](int) { ++changed; };
  }
};

void BM_EthBlockSearchByIp(benchmark::State& state) {
  EthSearchSite site;
  if (!site.net.ok()) return state.SkipWithError("the simulator has no port");
  if (!TimeSearches(state, [&site](double& cpu, int& ticks) {
        return EthSearchOnce(site.search, site.changed, cpu, ticks);
      }))
    return;
  state.counters["rows"] = site.search.Count();
}

void BM_EthBlockCheckRowByIp(benchmark::State& state) {
  EthSearchSite site;
  if (!site.net.ok()) return state.SkipWithError("the simulator has no port");
  site.search.AddListedBlock(LoopbackRecord(site.net.sim.Block(0)), true);
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const double w0 = WallSeconds(), c0 = ThreadCpuSeconds();
    site.search.CheckAll();
    cpu += ThreadCpuSeconds() - c0;
    wall += WallSeconds() - w0;
    if (site.search.Row(1).unreachable) return state.SkipWithError("the row did not answer");
  }
  SetPerExchange(state, "exchange", static_cast<double>(state.iterations()), wall, cpu);
}

void BM_EthBlockSearchMemory(benchmark::State& state) {
  EthSearchSite site;
  if (!site.net.ok()) return state.SkipWithError("the simulator has no port");
  for (auto _ : state) {
    double cpu = 0;
    int ticks = 0;
    if (!GrowthOverPolls(state, site.net.sim, "no answer",
                         [&](int) { return EthSearchOnce(site.search, site.changed, cpu, ticks); }))
      return;
    state.counters["rows"] = site.search.Count();
  }
}

// ---- the line adapter's test worker

struct DrbfSite {
  Loopback net;
  std::unique_ptr<network::TEthernetThread> worker;
  pid_t tid = 0;
  int port_texts = 0, states = 0, failures = 0;
  bool Start() {
    sim::EthBlock b = sim::SampleEthBlock(1, 3, 1, 4);
    std::iota(b.state.begin(), b.state.end(), uint8_t{1});
    net.sim.AddBlock(b);
    ZIB_FIND_INFO_DRBF record = LoopbackRecord(b);
    network::DrbfTestHandlers h;
    h.port_status = [this](const std::string&) { ++port_texts; };
    h.status = [this](const std::string&) { ++failures; };
    h.state = [this](const std::vector<uint8_t>&) { ++states; };
    h.no_state = [this] { ++failures; };
    worker = std::make_unique<network::TEthernetThread>(record, false, h);
    tid = StartedThread([&] { worker->Start(); });
    return net.ok() && tid > 0 && PumpUntil([&] { return port_texts == 2; });
  }
  // Requests `op` while the worker is idle and waits until it is idle again.
  bool Run(int op) {
    if (!PumpUntil([&] { return worker->CurrentOp == network::EthOpIdle; })) return false;
    worker->RequestedOp = op;
    return PumpUntil(
        [&] { return worker->RequestedOp == network::EthOpIdle && worker->CurrentOp == network::EthOpIdle; });
  }
  ~DrbfSite() {
    if (worker) worker->TerminateAndWait();
  }
};

void BM_DrbfTestThread(benchmark::State& state) {
  const int op = static_cast<int>(state.range(0));
  state.SetLabel(op == network::EthOpState ? "state S" : "loop block L");
  DrbfSite site;
  if (!site.Start()) return state.SkipWithError("the worker did not open its socket");
  TimeWorker(state, site, op, [&site, op] {
    return op == network::EthOpState ? static_cast<double>(site.states)
                                     : static_cast<double>(site.worker->BlocksAnswered);
  });
}

void BM_DrbfTestThreadMemory(benchmark::State& state) {
  DrbfSite site;
  if (!site.Start()) return state.SkipWithError("the worker did not open its socket");
  WorkerMemory(state, site, network::EthOpState, network::EthOpLoopBlock);
}

// ---- the ЛБН-Е test worker

struct LbneSite {
  Loopback net;
  std::unique_ptr<network::TLbneEthernetThread> worker;
  pid_t tid = 0;
  int socket_texts = 0, texts = 0, states = 0, counters_ok = 0, failures = 0;
  bool Start() {
    sim::EthBlock b = sim::SampleEthBlock(2, 5, 2, 6);
    std::iota(b.state.begin(), b.state.end(), uint8_t{1});
    net.sim.AddBlock(b);
    network::LbneHandlers h;
    h.socket_text = [this](const std::string&) { ++socket_texts; };
    h.command_text = [this](const std::string&) { ++texts; };
    h.state = [this](const network::LbneState&) { ++states; };
    h.state_failed = [this] { ++failures; };
    h.counters = [this](const network::LbneCounters&, bool ok) { ok ? ++counters_ok : ++failures; };
    worker = std::make_unique<network::TLbneEthernetThread>(LoopbackRecord(b), false, 1, h);
    tid = StartedThread([&] { worker->Start(); });
    return net.ok() && tid > 0 && PumpUntil([&] { return socket_texts == 2; });
  }
  // Requests `command` and waits for its text, as the window does.
  bool Run(int command) {
    const int before = texts;
    worker->RequestedCommand = command;
    return PumpUntil([&] { return texts > before; });
  }
  ~LbneSite() {
    if (worker) worker->TerminateAndWait();
  }
};

void BM_LbneThread(benchmark::State& state) {
  const int command = static_cast<int>(state.range(0));
  state.SetLabel(command == network::kLbneState ? "state 83" : "counters 84");
  LbneSite site;
  if (!site.Start()) return state.SkipWithError("the worker did not open its socket");
  TimeWorker(state, site, command, [&site] { return static_cast<double>(site.states + site.counters_ok); });
}

void BM_LbneThreadMemory(benchmark::State& state) {
  LbneSite site;
  if (!site.Start()) return state.SkipWithError("the worker did not open its socket");
  WorkerMemory(state, site, network::kLbneState, network::kLbneCounters);
}

// ---- the UDP firmware update of a line adapter (version 1.1, long frames)

constexpr int kFwBlocks = 504;  // 0x8100 - 512 bytes below the loader area

struct FwUpdateRun {
  bool ok = false;
  int blocks = 0;
  double wall = 0, cpu = 0;
};

FwUpdateRun UpdateOnce(const sim::EthBlock& block, const std::vector<uint8_t>& image) {
  FwUpdateRun run;
  auto socket = std::make_unique<TUDP>(false, false);
  if (!network::OpenBlockSocket(*socket, "127.0.0.1")) return run;
  network::TUpdateUDPThread update(0x7FFF, image, std::move(socket));
  std::memcpy(update.FindRecord.Bytes(), block.record.data(), sizeof update.FindRecord);
  update.FindRecord.FlashAdrH = 0x81;
  update.FirstPhaseBlocks = kFwBlocks;
  update.Family = 1;
  update.Name = "ЛБН";
  update.StartStepMs = 0;
  update.LoaderStepMs = 0;
  const double w0 = WallSeconds();
  const pid_t tid = StartedThread([&] { update.Resume(); });
  double cpu = 0;
  // The worker's clock is read while it runs: it ends with the update.
  while (!update.Finished()) {
    const double c = CpuSecondsOf(tid);
    if (c >= 0) cpu = c;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  run.wall = WallSeconds() - w0;
  update.WaitFor();
  run.cpu = cpu;
  run.blocks = update.BlocksSent();
  run.ok = tid > 0 && update.Result() != network::kFwNoAnswerText && run.blocks == kFwBlocks;
  return run;
}

struct FwSite {
  Loopback net;
  sim::EthBlock block = sim::SampleEthBlock(1, 7, 1, 1);
  std::vector<uint8_t> image = std::vector<uint8_t>(network::kFwImageSize);
  FwSite() {
    net.sim.AddBlock(block);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i ^ (i >> 8));
  }
};

void BM_FirmwareUpdate(benchmark::State& state) {
  FwSite site;
  if (!site.net.ok()) return state.SkipWithError("the simulator has no port");
  double cpu = 0, wall = 0, blocks = 0;
  for (auto _ : state) {
    const FwUpdateRun run = UpdateOnce(site.block, site.image);
    if (!run.ok) return state.SkipWithError("the update failed");
    cpu += run.cpu;
    wall += run.wall;
    blocks += run.blocks;
    site.net.sim.ClearLog();
  }
  SetPerExchange(state, "block", blocks, wall, cpu);
  state.counters["blocks_per_update"] = blocks / static_cast<double>(state.iterations());
}

void BM_FirmwareUpdateMemory(benchmark::State& state) {
  FwSite site;
  if (!site.net.ok()) return state.SkipWithError("the simulator has no port");
  for (auto _ : state) {
    long before = 0;
    int blocks = 0;
    // 2 updates to warm up, then 20 (10,080 blocks).
    for (int u = 0; u < 22; ++u) {
      if (u == 2) before = ResidentKb();
      const FwUpdateRun run = UpdateOnce(site.block, site.image);
      if (!run.ok) return state.SkipWithError("the update failed");
      blocks += run.blocks;
      site.net.sim.ClearLog();
    }
    state.counters["resident_growth_kb"] = static_cast<double>(ResidentKb() - before);
    state.counters["blocks"] = blocks;
  }
}

// ---- the ZIB-5XX and ФНВ-МЕ searches by IP

struct UnitSearchSite {
  Loopback net;
  IpAddress target = StrToIp("127.0.0.1");
  network::Zib500Search zib;
  network::FnvMeSearch fnvme;
  bool is_zib;
  int taken = 0;
  std::function<void()> start, tick;
  // A ZIB-5XX (family 500) or an ФНВ-МЕ (family 0) in the simulator; an
  // answer is taken when it adds its row or refreshes it.
  explicit UnitSearchSite(bool zib_search) : is_zib(zib_search) {
    const auto count = [this](const std::string& m) {
      if (m.find("добавлен в таблицу") != std::string::npos || m.rfind("Повторный ответ", 0) == 0) ++taken;
    };
    if (is_zib) {
      net.sim.AddBlock(sim::SampleZib500(3, "Котельная", "pass"));
      zib.OnMessage = count;
      start = [this] { zib.Start("", &target); };
      tick = [this] { zib.Tick(); };
    } else {
      net.sim.AddBlock(sim::SampleFnvMe(3, "Насосная"));
      fnvme.OnMessage = count;
      start = [this] { fnvme.Start("", &target); };
      tick = [this] { fnvme.Tick(); };
    }
  }
  size_t Rows() const { return is_zib ? zib.Units().size() : fnvme.Units().size(); }
};

void BM_UnitSearchByIp(benchmark::State& state) {
  const bool is_zib = state.range(0) == 500;
  state.SetLabel(is_zib ? "ZIB-5XX" : "ФНВ-МЕ");
  UnitSearchSite site(is_zib);
  if (!site.net.ok()) return state.SkipWithError("the simulator has no port");
  if (!TimeSearches(state, [&site](double& cpu, int& ticks) {
        return TickedSearch(site.start, site.tick, site.taken, cpu, ticks);
      }))
    return;
  state.counters["rows"] = static_cast<double>(site.Rows());
}

void BM_UnitSearchMemory(benchmark::State& state) {
  const bool is_zib = state.range(0) == 500;
  state.SetLabel(is_zib ? "ZIB-5XX" : "ФНВ-МЕ");
  UnitSearchSite site(is_zib);
  if (!site.net.ok()) return state.SkipWithError("the simulator has no port");
  for (auto _ : state) {
    double cpu = 0;
    int ticks = 0;
    if (!GrowthOverPolls(state, site.net.sim, "no answer",
                         [&](int) { return TickedSearch(site.start, site.tick, site.taken, cpu, ticks); }))
      return;
    state.counters["rows"] = static_cast<double>(site.Rows());
  }
}

}  // namespace

ORMIX_BENCHMARK(BM_EthBlockSearchByIp)->Unit(benchmark::kMicrosecond)->Iterations(500);
ORMIX_BENCHMARK(BM_EthBlockCheckRowByIp)->Unit(benchmark::kMicrosecond)->Iterations(500);
ORMIX_BENCHMARK(BM_DrbfTestThread)
    ->Arg(network::EthOpState)
    ->Arg(network::EthOpLoopBlock)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(500);
ORMIX_BENCHMARK(BM_LbneThread)
    ->Arg(network::kLbneState)
    ->Arg(network::kLbneCounters)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(500);
ORMIX_BENCHMARK(BM_FirmwareUpdate)->Unit(benchmark::kMillisecond)->Iterations(3);
ORMIX_BENCHMARK(BM_UnitSearchByIp)->Arg(500)->Arg(0)->Unit(benchmark::kMicrosecond)->Iterations(500);
ORMIX_BENCHMARK(BM_EthBlockSearchMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
ORMIX_BENCHMARK(BM_DrbfTestThreadMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
ORMIX_BENCHMARK(BM_LbneThreadMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
ORMIX_BENCHMARK(BM_FirmwareUpdateMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
ORMIX_BENCHMARK(BM_UnitSearchMemory)->Arg(500)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  InitializeBenchmarkFlags(&argc, argv);
  if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  return 0;
}
