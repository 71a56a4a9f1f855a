// The central dispatch link against the dispatch server simulator on
// loopback: one exchange is a posted line that the server confirms
// ("552 INF ..." answered by "252 OK") and the confirmation handed to the
// window. Measured: the wall time per exchange, the process's CPU time per
// exchange (the link thread's polling and work, the simulator's small
// share included: an upper bound of the program's own time; target under
// 1 ms), and the resident set after 100 and after 10,000 exchanges (flat
// memory).
//
// links: ormix_intercom

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <thread>
#include <mutex>
#include <string>

#include "benchmark_flags.h"
#include "intercom/central_dispatch.h"
#include "meter_bench_line.h"
#include "sim/cdp_server_sim.h"

namespace {

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A window that counts the confirmations and wakes the bench.
class CountingWindow final : public intercom::CdpWindow {
 public:
  void Synchronize(const std::function<void()>& call) override { call(); }
  void HandleCdpMessage(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex);
    if (text.rfind("252", 0) == 0) ++confirmed;
    changed.notify_all();
  }
  void SendPositionToCdp() override {
    std::lock_guard<std::mutex> lock(mutex);
    logged_in = true;
    changed.notify_all();
  }
  std::mutex mutex;
  std::condition_variable changed;
  size_t confirmed = 0;
  bool logged_in = false;
};

// The simulator confirms every information line.
class ConfirmingServer {
 public:
  ConfirmingServer() {
    server.SetAnswerKeepAlive(true);
    server.SetConfirm(true);
  }
  sim::CdpServerSim server;
};

struct LinkStand {
  ConfirmingServer s;
  CountingWindow window;
  std::unique_ptr<intercom::TVtiCdpThread> link;
  bool Start() {
    if (!s.server.ok()) return false;
    link = std::make_unique<intercom::TVtiCdpThread>("127.0.0.1", s.server.TcpPort(), "qzv");
    link->TrainNumber = 12;
    link->RowCount = 5;
    link->window = &window;
    link->local_interface = "127.0.0.1";
    link->Start();
    std::unique_lock<std::mutex> lock(window.mutex);
    return window.changed.wait_for(lock, std::chrono::seconds(10), [&] { return window.logged_in; });
  }
  // One exchange; false when no confirmation came within 5 s.
  bool Exchange() {
    size_t before = 0;
    {
      std::lock_guard<std::mutex> lock(window.mutex);
      before = window.confirmed;
    }
    // The simulator confirms the line.
    while (!link->PostLine("552 INF состав 12")) std::this_thread::yield();
    std::unique_lock<std::mutex> lock(window.mutex);
    return window.changed.wait_for(lock, std::chrono::seconds(5), [&] { return window.confirmed > before; });
  }
};

void BM_CdpLinkExchange(benchmark::State& state) {
  LinkStand stand;
  if (!stand.Start()) {
    state.SkipWithError("no login");
    return;
  }
  double cpu = 0, wall = 0;
  size_t exchanges = 0, confirmed = 0;
  for (auto _ : state) {
    const double c0 = ProcessCpuSeconds(), w0 = WallSeconds();
    confirmed += stand.Exchange();
    cpu += ProcessCpuSeconds() - c0;
    wall += WallSeconds() - w0;
    ++exchanges;
  }
  state.counters["wall_ms_per_exchange"] = wall * 1e3 / static_cast<double>(exchanges);
  state.counters["process_cpu_ms_per_exchange"] = cpu * 1e3 / static_cast<double>(exchanges);
  state.counters["confirmed_share"] = static_cast<double>(confirmed) / static_cast<double>(exchanges);
}
ORMIX_BENCHMARK(BM_CdpLinkExchange)->Unit(benchmark::kMillisecond)->Iterations(500);

void BM_CdpLinkMemoryOverTenThousandPolls(benchmark::State& state) {
  LinkStand stand;
  if (!stand.Start()) {
    state.SkipWithError("no login");
    return;
  }
  size_t confirmed = 0;
  MemoryOverTenThousandPolls(
      state,
      [&] {
        confirmed += stand.Exchange();
        return std::string();
      },
      [] {});
  state.counters["confirmed_polls"] = static_cast<double>(confirmed);
}
ORMIX_BENCHMARK(BM_CdpLinkMemoryOverTenThousandPolls)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
