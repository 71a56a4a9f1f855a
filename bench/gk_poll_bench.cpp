// The monitoring server client (TGKThread) against the monitoring server
// simulator on a loopback TCP port (the simulator runs on its own thread in
// this process, so its work is not counted). The client is registered and
// holds the server's tree: 2 level-1 groups, 4 level-2, 8 level-3 and 64
// channels.
//
// A poll is what the client does on the server's change notice: the notice
// (record 40 with the mask of one level) is read by the thread's pass, the
// level's table is emptied, its list is requested (3 for level 1, 33 for the
// channels), every record of the level is taken into the table up to the
// reply 100, and the tree is marked changed for the tree window; the client
// writes its three log lines (the log points at a temporary folder). The
// bench sends the notice and waits for the mark, as the tree window's tick
// looks at it.
//
// The simulator sends the level's records in one write and the reply 100 in
// a second. With Nagle's rule on its socket (the second argument 0) the
// reply waits for the client's delayed acknowledgement of the records (about
// 40 ms on Linux) and the thread passes idle meanwhile; the other runs set
// TCP_NODELAY on the simulator's side, so that what is timed is the client.
//
// Per poll:
//   wall_us_per_poll      wall time, the simulator's answer included;
//   own_cpu_us_per_poll   CPU time of the client thread from the first poll
//                         to the last: the notice, the request, the records,
//                         the table and the log, and the thread's passes
//                         while it waits (a pass sleeps 1 ms and waits up to
//                         1 ms for the socket);
//   records_per_poll      the records the client took into the table.
// The Memory benchmark runs 10,000 channel-level polls and reports the growth
// of the resident set from the 1,000th poll on (resident_growth_kb), the
// simulator's record log emptied as it goes.
//
//   ./gk_poll_bench

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "benchmark_flags.h"
#include "temp_folder.h"
#include "channels/channel_tree.h"
#include "channels/gk_settings.h"
#include "channels/gk_thread.h"
#include "echo_line.h"
#include "foundation/program_globals.h"
#include "resident_set.h"
#include "sim/monitoring_server_sim.h"
#include "thread_cpu.h"

namespace {

constexpr int kPolls = 10000;
constexpr int kWarmPolls = 1000;
constexpr uint8_t kLevel1 = 1, kChannels = 8;
constexpr int kLevel1Groups = 2, kChannelCount = 64;

template <class R>
sim::MonitoringServerSim::Record Bytes(const R& r) {
  return {reinterpret_cast<const uint8_t*>(&r), reinterpret_cast<const uint8_t*>(&r) + sizeof r};
}

// Waits while `done` is false (up to 15 s).
bool WaitUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return true;
}

// The server with its tree, the client's settings pointed at it and the
// program log in a fresh temporary folder; the client registered.
class GKSite {
 public:
  explicit GKSite(bool no_delay) {
    if (!temp_.ok()) return;
    folder_ = temp_.path();
    saved_log_ = ProgramLogFileName;
    ProgramLogFileName = folder_ + "/ormix.log";
    saved_settings_ = channels::GKSettings();
    SGKSettings s;
    s.GKConfigFromFiles = false;
    s.GKHost = "127.0.0.1";
    s.GKPort = server.port();
    s.GKName = "operator";
    s.GKPassword = "secret";
    s.GKTimeOut = 5;
    channels::SetGKSettings(s);
    server.SetNoDelay(no_delay);
    FillTree();
    FreeChannelTreeLists();
    CreateChannelTreeLists();
    client = std::make_unique<TGKThread>();
    tid = StartedThread([this] { client->Resume(); });
    ok_ = server.ok() && tid > 0 && WaitUntil([this] { return client->stage() == 9; });
  }
  ~GKSite() {
    client.reset();
    FreeChannelTreeLists();
    channels::SetGKSettings(saved_settings_);
    ProgramLogFileName = saved_log_;
  }
  bool ok() const { return ok_; }

  // One change notice of the levels in `mask` and the client's fetch, up to
  // the tree's change mark.
  bool Poll(uint8_t mask) {
    ClearChannelTreeChangedMark();
    return server.SendChangeNotice(mask) && WaitUntil([] { return ChannelTreeChangedMark(); });
  }

  sim::MonitoringServerSim server;
  std::unique_ptr<TGKThread> client;
  pid_t tid = 0;

 private:
  void FillTree() {
    for (int g1 = 1; g1 <= kLevel1Groups; ++g1) {
      SConfigA1 a1;
      a1.A1 = static_cast<uint16_t>(g1);
      channels::SetRecordName(a1, "Корпус " + std::to_string(g1));
      server.AddTreeRecord(Bytes(a1));
      for (int g2 = 1; g2 <= 2; ++g2) {
        SConfigA2 a2;
        a2.A1 = a1.A1;
        a2.A2 = static_cast<uint16_t>(g2);
        channels::SetRecordName(a2, "Подъезд " + std::to_string(g2));
        server.AddTreeRecord(Bytes(a2));
        for (int g3 = 1; g3 <= 2; ++g3) {
          SConfigA3 a3;
          a3.A1 = a1.A1;
          a3.A2 = a2.A2;
          a3.A3 = static_cast<uint16_t>(g3);
          channels::SetRecordName(a3, "Этаж " + std::to_string(g3));
          server.AddTreeRecord(Bytes(a3));
          for (int c = 1; c <= kChannelCount / 8; ++c) {
            SConfigA4 a4;
            a4.A1 = a1.A1;
            a4.A2 = a2.A2;
            a4.A3 = a3.A3;
            a4.A4 = static_cast<uint16_t>(c);
            a4.DTYPE = 11;
            channels::SetRecordName(a4, "Дверь " + std::to_string(c));
            server.AddTreeRecord(Bytes(a4));
          }
        }
      }
    }
  }

  bench::TempFolder temp_{"ormix-gk-bench"};
  std::string folder_, saved_log_;
  SGKSettings saved_settings_;
  bool ok_ = false;
};

int LevelCount(uint8_t mask) { return mask == kLevel1 ? A1List->Count() : A4List->Count(); }

void BM_GKChangePoll(benchmark::State& state) {
  const auto mask = static_cast<uint8_t>(state.range(0));
  const bool no_delay = state.range(1) != 0;
  const int expected = mask == kLevel1 ? kLevel1Groups : kChannelCount;
  state.SetLabel(std::string(mask == kLevel1 ? "level 1 (2 groups)" : "channels (64)") +
                 (no_delay ? "" : ", reply held by Nagle's rule"));
  GKSite site(no_delay);
  if (!site.ok()) return state.SkipWithError("the client did not register with the simulator");
  for (int i = 0; i < 20; ++i) site.Poll(mask);
  const double w0 = WallSeconds(), c0 = CpuSecondsOf(site.tid);
  for (auto _ : state)
    if (!site.Poll(mask)) return state.SkipWithError("the client did not fetch the level");
  const double cpu = CpuSecondsOf(site.tid) - c0, wall = WallSeconds() - w0;
  if (LevelCount(mask) != expected) return state.SkipWithError("the level's table is not whole");
  const auto n = static_cast<double>(state.iterations());
  state.counters["wall_us_per_poll"] = wall / n * 1e6;
  state.counters["own_cpu_us_per_poll"] = cpu / n * 1e6;
  state.counters["records_per_poll"] = expected;
}

void BM_GKChangePollMemory(benchmark::State& state) {
  GKSite site(true);
  if (!site.ok()) return state.SkipWithError("the client did not register with the simulator");
  for (auto _ : state) {
    long before = 0;
    for (int i = 0; i < kPolls; ++i) {
      if (i == kWarmPolls) before = ResidentKb();
      if (!site.Poll(kChannels)) return state.SkipWithError("the client did not fetch the level");
      if (i % 100 == 0) site.server.ClearReceived();
    }
    state.counters["resident_growth_kb"] = static_cast<double>(ResidentKb() - before);
    state.counters["resident_kb"] = static_cast<double>(ResidentKb());
    state.counters["channels"] = A4List->Count();
    state.counters["stage_ok"] = site.client->stage() == 9;
  }
}

}  // namespace

ORMIX_BENCHMARK(BM_GKChangePoll)
    ->Args({kLevel1, 1})
    ->Args({kChannels, 1})
    ->Args({kChannels, 0})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(500);
ORMIX_BENCHMARK(BM_GKChangePollMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
