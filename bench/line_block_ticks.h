#pragma once
// The harness of the line-block window benchmarks that tick a core against
// the controller simulator and its line-bus model on a pseudo-terminal: a
// line with any number of blocks (the controller's own line measurements at
// address 0 are one of them), one tick timed against the same exchanges
// made bare through the connection, and the resident set over many ticks.
//
// Per tick:
//   own_cpu_us_per_tick       CPU time of the program's thread in the tick;
//   exchange_cpu_us_per_tick  the same exchanges made bare through the
//                             connection (recorded from the tick, replayed);
//   beyond_exchange_us        their difference: the window's own work;
//   us_per_tick               wall time of the tick.

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "echo_line.h"
#include "link/link_settings.h"
#include "link/serial_controller_connection.h"
#include "platform/serial_device.h"
#include "resident_set.h"
#include "services/current_connection.h"
#include "sim/controller_sim.h"
#include "sim/line_blocks_sim.h"
#include "sim/line_bus_sim.h"

namespace ticks {

using Blocks = std::vector<std::pair<uint8_t, std::shared_ptr<sim::BlockState>>>;

// The simulator with its blocks on its line on a pty, and the current
// connection on the slave side.
struct Line {
  static constexpr int kCom = 234;
  sim::ControllerSim controller;
  sim::LineBusSim line;
  sim::SimPty pty{controller};
  Blocks blocks;
  std::unique_ptr<TRS232Connection> connection;
  bool connected = false;
  explicit Line(Blocks on_line, uint16_t version = 240) : controller(version), blocks(std::move(on_line)) {
    line.AttachTo(controller);
    for (auto& [address, block] : blocks) line.SetDevice(address, sim::BlockDevice(block));
    auto map = sys::GetComPortMap();
    map[kCom] = pty.SlavePath();
    sys::SetComPortMap(map);
    connection = std::make_unique<TRS232Connection>(std::to_string(kCom));
    connected = pty.ok() && connection->Open() && connection->Connect();
    if (connected) connection->SetVersionNumber(version);
    CurrentConnection = connection.get();
    TestOpros = 1;
    AskOnRetryExhausted = 0;
  }
  ~Line() { CurrentConnection = nullptr; }
  bool ok() const { return connected; }
  void ClearTaken() {
    for (auto& b : blocks) b.second->ClearTaken();
  }
  // The blocks' commands of the last tick, made bare through the connection.
  // The number of exchanges the blocks answered in the last tick.
  size_t Taken() {
    size_t n = 0;
    for (auto& b : blocks) n += b.second->Taken().size();
    return n;
  }
  void ReplayTaken() {
    for (auto& [address, block] : blocks) {
      for (auto [command, data] : block->Taken()) {
        uint8_t a1, a2;
        connection->LineExchange(address, data, command, 0, &a1, &a2, 1, 1);
      }
    }
  }
  // The simulator's own records emptied (keeping their room), so that only
  // the window's memory can grow.
  void Forget() {
    ClearTaken();
    line.ClearTranscript();
    controller.ClearTranscript();
  }
};

// What a case makes: the line, the core (opened), and the bare exchanges of
// a tick (by default the blocks' recorded commands replayed).
struct Options {
  uint16_t version = 240;
  // Replays a tick's exchanges bare; empty: Line::ReplayTaken.
  std::function<void(Line&)> bare;
  // The tick's exchanges run on the window's worker thread, not on the
  // timed one: the timed thread's CPU is all beyond the exchanges.
  bool exchanges_on_worker = false;
};

template <typename Core, typename Make>
void TickBench(benchmark::State& state, Blocks blocks, Make make, Options options = {}) {
  Line site(std::move(blocks), options.version);
  if (!site.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  std::unique_ptr<Core> core = make();
  core->Open();
  core->Tick();
  double tick_cpu = 0, tick_wall = 0, bare_cpu = 0;
  int64_t ticks = 0;
  size_t answered = 0;
  for (auto _ : state) {
    site.ClearTaken();
    const double w0 = WallSeconds(), c0 = ThreadCpuSeconds();
    core->Tick();
    tick_cpu += ThreadCpuSeconds() - c0;
    tick_wall += WallSeconds() - w0;
    answered += site.Taken();
    const double b0 = ThreadCpuSeconds();
    if (options.bare)
      options.bare(site);
    else
      site.ReplayTaken();
    bare_cpu += ThreadCpuSeconds() - b0;
    ++ticks;
  }
  if (ticks == 0) return;
  state.counters["own_cpu_us_per_tick"] = tick_cpu / ticks * 1e6;
  state.counters["exchange_cpu_us_per_tick"] = bare_cpu / ticks * 1e6;
  state.counters["beyond_exchange_us"] = (options.exchanges_on_worker ? tick_cpu : tick_cpu - bare_cpu) / ticks * 1e6;
  state.counters["us_per_tick"] = tick_wall / ticks * 1e6;
  // Line-block exchanges the blocks answered (0 where the tick asks the
  // controller itself).
  state.counters["answered_per_tick"] = static_cast<double>(answered) / static_cast<double>(ticks);
}

// 10,000 ticks after a warm-up of 200: the growth of the resident set.
template <typename Core, typename Make>
void MemoryBench(benchmark::State& state, Blocks blocks, Make make, Options options = {}) {
  Line site(std::move(blocks), options.version);
  if (!site.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  std::unique_ptr<Core> core = make();
  core->Open();
  for (int i = 0; i < 200; ++i) core->Tick();
  site.Forget();
  const long before = ResidentKb();
  int64_t n = 0;
  for (auto _ : state) {
    core->Tick();
    if (++n % 50 == 0) site.Forget();
  }
  state.counters["rss_growth_kb"] = static_cast<double>(ResidentKb() - before);
}

}  // namespace ticks
