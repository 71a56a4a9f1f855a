// The poll of the windows that talk to a board of their own on a raw
// serial line (the KTF-1 lift board, the UV700 lift controller, the КЗА
// panel's direct test), each against its simulator behind a
// pseudo-terminal:
//   own_cpu_us_per_poll   CPU time of the program's thread in one poll (the
//                         frames, their checks, the texts; the exchange's
//                         system calls; journal off);
//   us_per_poll           wall time of the poll;
//   requests_per_poll     requests the board took;
// and the growth of the resident set over 10,000 polls after a warm-up
// (rss_growth_kb).
//
//   ./line_boards_bench
//
// links: ormix_lines

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "benchmark_flags.h"
#include "temp_folder.h"
#include "echo_line.h"
#include "lines/ktf1_board.h"
#include "lines/kza_direct_test.h"
#include "lines/uv700_board.h"
#include "link/raw_serial_connection.h"
#include "platform/serial_device.h"
#include "resident_set.h"
#include "sim/ktf1_board_sim.h"
#include "sim/kza_panel_sim.h"
#include "sim/uv700_board_sim.h"

namespace {

// A folder for the journals and name files (left empty: the journals are off).
std::string Folder() {
  static std::string folder = [] {
    char name[] = "/tmp/line_boards_bench.XXXXXX";
    const char* made = bench::MakeTempFolder(name);
    return std::string(made ? made : "/tmp") + "/";
  }();
  return folder;
}

// The simulator `Sim` behind the master side of a pty mapped as `com`;
// `Forget` counts the requests it took and empties its record.
template <typename Sim>
class BoardLine {
 public:
  explicit BoardLine(int com) {
    if (!line_.ok()) return;
    auto map = sys::GetComPortMap();
    map[com] = line_.path();
    sys::SetComPortMap(map);
  }
  bool ok() const { return line_.ok(); }
  Sim& sim() { return sim_; }
  size_t Forget() {
    std::lock_guard<std::mutex> lock(sim_.mutex);
    const size_t n = sim_.requests.size();
    sim_.requests.clear();
    return n;
  }

 private:
  Sim sim_;
  EchoLine line_{B19200, [this](const uint8_t* bytes, size_t count) {
                   return sim_.Feed(std::span<const uint8_t>(bytes, count));
                 }};
};

// Times `poll` (false: the poll failed, `error` says why).
void PollBench(benchmark::State& state, const std::function<bool()>& poll, const std::function<size_t()>& forget,
               const std::string& error) {
  if (!poll()) {
    state.SkipWithError(error.empty() ? "the first poll failed" : error.c_str());
    return;
  }
  forget();
  double cpu = 0, wall = 0;
  size_t requests = 0;
  for (auto _ : state) {
    const double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
    if (!poll()) {
      state.SkipWithError(error.empty() ? "a poll failed" : error.c_str());
      return;
    }
    cpu += ThreadCpuSeconds() - c0;
    wall += WallSeconds() - w0;
    requests += forget();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["own_cpu_us_per_poll"] = cpu / n * 1e6;
  state.counters["us_per_poll"] = wall / n * 1e6;
  state.counters["requests_per_poll"] = static_cast<double>(requests) / n;
}

void MemoryBench(benchmark::State& state, const std::function<bool()>& poll, const std::function<size_t()>& forget,
                 const std::string& error) {
  for (int i = 0; i < 200; ++i) {
    if (!poll()) {
      state.SkipWithError(error.empty() ? "a poll failed" : error.c_str());
      return;
    }
  }
  forget();
  const long before = ResidentKb();
  int64_t n = 0;
  for (auto _ : state) {
    poll();
    if (++n % 50 == 0) forget();
  }
  state.counters["rss_growth_kb"] = static_cast<double>(ResidentKb() - before);
}

// ---- KTF-1: the board window's poll (the first loads the EPROM and tests
// the password; each later one reads the status).
constexpr int kKtf1Com = 161;
template <bool kMemory>
void Ktf1(benchmark::State& state) {
  BoardLine<sim::Ktf1BoardSim> line(kKtf1Com);
  if (!line.ok()) return state.SkipWithError("no pseudo-terminal");
  TRawRS232Connection connection;
  lines::Ktf1Board board(&connection, kKtf1Com, Folder());
  board.time_limit_factor = 10;
  std::string error;
  board.on_error = [&](const std::string& text) { error = text; };
  board.SetPasswords(47, 83);
  auto poll = [&] { return board.Poll() == lines::Ktf1Board::PollResult::kStatus; };
  auto forget = [&] { return line.Forget(); };
  if (kMemory)
    MemoryBench(state, poll, forget, error);
  else
    PollBench(state, poll, forget, error);
}

// ---- UV700: the read timer's request of six words.
constexpr int kUv700Com = 162;
template <bool kMemory>
void Uv700(benchmark::State& state) {
  BoardLine<sim::Uv700BoardSim> line(kUv700Com);
  if (!line.ok()) return state.SkipWithError("no pseudo-terminal");
  TRawRS232Connection connection;
  lines::Uv700Board board(&connection, kUv700Com, Folder());
  std::string error;
  board.on_error = [&](const std::string& text) { error = text; };
  auto poll = [&] {
    if (!board.Read()) return false;
    // The window's picture of the words.
    return !lines::Uv700PictureOf(board.words, board.data_received(), false, false).hint.empty();
  };
  auto forget = [&] { return line.Forget(); };
  if (kMemory)
    MemoryBench(state, poll, forget, error);
  else
    PollBench(state, poll, forget, error);
}

// ---- КЗА direct test: the window's full read (status, 256 signals, the
// control channels and the buttons, compared with the last ones).
constexpr int kKzaCom = 163;
template <bool kMemory>
void KzaDirect(benchmark::State& state) {
  BoardLine<sim::KzaPanelSim> line(kKzaCom);
  if (!line.ok()) return state.SkipWithError("no pseudo-terminal");
  TRawRS232Connection connection;
  lines::KzaDirectTest::Params p;
  p.names_folder = Folder();
  p.signal_count = 256;
  p.address = kKzaCom;
  p.object_name = "Дом 5";
  lines::KzaDirectTest kza(&connection, p);
  kza.clock = [] { return std::string("12:00:00"); };
  std::string error;
  auto poll = [&] {
    const bool ok = kza.ReadAll();
    if (!ok && !kza.protocol().empty()) error = kza.protocol().back();
    return ok;
  };
  auto forget = [&] { return line.Forget(); };
  if (kMemory)
    MemoryBench(state, poll, forget, error);
  else
    PollBench(state, poll, forget, error);
}

void BM_Ktf1Poll(benchmark::State& s) { Ktf1<false>(s); }
void BM_Ktf1Memory(benchmark::State& s) { Ktf1<true>(s); }
void BM_Uv700Poll(benchmark::State& s) { Uv700<false>(s); }
void BM_Uv700Memory(benchmark::State& s) { Uv700<true>(s); }
void BM_KzaDirectPoll(benchmark::State& s) { KzaDirect<false>(s); }
void BM_KzaDirectMemory(benchmark::State& s) { KzaDirect<true>(s); }

ORMIX_BENCHMARK(BM_Ktf1Poll)->Unit(benchmark::kMicrosecond);
ORMIX_BENCHMARK(BM_Ktf1Memory)->Iterations(10000)->Unit(benchmark::kMicrosecond);
ORMIX_BENCHMARK(BM_Uv700Poll)->Unit(benchmark::kMicrosecond);
ORMIX_BENCHMARK(BM_Uv700Memory)->Iterations(10000)->Unit(benchmark::kMicrosecond);
ORMIX_BENCHMARK(BM_KzaDirectPoll)->Unit(benchmark::kMicrosecond);
ORMIX_BENCHMARK(BM_KzaDirectMemory)->Iterations(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
