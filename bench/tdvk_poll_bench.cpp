// The TDV-K window's exchanges on a raw serial line against the simulated
// block behind a pseudo-terminal at 19200 baud:
//   BM_TdvkStatusPoll   the poll timer's tick (the purge, 'S' 0xAC, the
//                       answer taken and its complement checked);
//   BM_TdvkEpromRead    the set-up's read of both 128-byte halves and the
//                       settings dialog's decoding of the image;
// each with own_cpu_us_per_poll (CPU time of the program's thread in one
// poll: the frames, the checks, the exchange's system calls; journal off),
// us_per_poll (wall time, mostly the line's) and requests_per_poll; and
// BM_TdvkStatusMemory, the growth of the resident set over 10,000 polls
// after a warm-up (rss_growth_kb).
//
//   ./tdvk_poll_bench
//
// links: ormix_radio_bench ormix_devkit ormix_radio

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <array>
#include <functional>
#include <mutex>
#include <span>
#include <string>

#include "benchmark_flags.h"
#include "temp_folder.h"
#include "echo_line.h"
#include "link/raw_serial_connection.h"
#include "platform/serial_device.h"
#include "radio/bench/tdvk_eprom.h"
#include "radio/bench/tdvk_serial.h"
#include "resident_set.h"
#include "sim/tdvk_block_sim.h"

namespace {

constexpr int kTdvkBenchCom = 171;

std::string TdvkBenchFolder() {
  static bench::TempFolder folder("tdvk_poll_bench");
  return folder.slash();
}

class TdvkLine {
 public:
  TdvkLine() {
    if (!line_.ok()) return;
    auto map = sys::GetComPortMap();
    map[kTdvkBenchCom] = line_.path();
    sys::SetComPortMap(map);
  }
  bool ok() const { return line_.ok(); }
  size_t Forget() {
    std::lock_guard<std::mutex> lock(sim_.mutex);
    const size_t n = sim_.requests.size();
    sim_.requests.clear();
    sim_.writes.clear();
    return n;
  }

 private:
  sim::TdvkBlockSim sim_;
  EchoLine line_{B19200, [this](const uint8_t* bytes, size_t count) {
                   return sim_.Feed(std::span<const uint8_t>(bytes, count));
                 }};
};

void TdvkRun(benchmark::State& state, bool memory, const std::function<bool(radio::TdvkSerialBlock&)>& poll) {
  TdvkLine line;
  if (!line.ok()) return state.SkipWithError("no pseudo-terminal");
  TRawRS232Connection connection;
  radio::TdvkSerialBlock block(&connection, kTdvkBenchCom, TdvkBenchFolder() + "GPNR.log");
  std::string error = "a poll failed";
  block.on_error = [&](const std::string& text) { error = text; };
  for (int i = 0; i < (memory ? 200 : 1); ++i) {
    if (!poll(block)) return state.SkipWithError(error.c_str());
  }
  line.Forget();
  if (memory) {
    const long before = ResidentKb();
    int64_t n = 0;
    for (auto _ : state) {
      poll(block);
      if (++n % 50 == 0) line.Forget();
    }
    state.counters["rss_growth_kb"] = static_cast<double>(ResidentKb() - before);
    return;
  }
  double cpu = 0, wall = 0;
  size_t requests = 0;
  for (auto _ : state) {
    const double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
    if (!poll(block)) return state.SkipWithError(error.c_str());
    cpu += ThreadCpuSeconds() - c0;
    wall += WallSeconds() - w0;
    requests += line.Forget();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["own_cpu_us_per_poll"] = cpu / n * 1e6;
  state.counters["us_per_poll"] = wall / n * 1e6;
  state.counters["requests_per_poll"] = static_cast<double>(requests) / n;
}

bool TdvkStatusTick(radio::TdvkSerialBlock& block) {
  bool answered = false;
  return block.ReadStatus(&answered).has_value();
}

bool TdvkEpromSetup(radio::TdvkSerialBlock& block) {
  radio::TdvkEprom image{};
  if (!block.ReadEprom(0, 128, std::span<uint8_t>(image).first(128))) return false;
  if (!block.ReadEprom(128, 128, std::span<uint8_t>(image).subspan(128))) return false;
  const radio::TdvkSetupView view = radio::DecodeTdvkSetup(image);
  benchmark::DoNotOptimize(view.divider);
  return true;
}

void BM_TdvkStatusPoll(benchmark::State& s) { TdvkRun(s, false, TdvkStatusTick); }
void BM_TdvkStatusMemory(benchmark::State& s) { TdvkRun(s, true, TdvkStatusTick); }
void BM_TdvkEpromRead(benchmark::State& s) { TdvkRun(s, false, TdvkEpromSetup); }

ORMIX_BENCHMARK(BM_TdvkStatusPoll)->Unit(benchmark::kMicrosecond);
ORMIX_BENCHMARK(BM_TdvkStatusMemory)->Iterations(10000)->Unit(benchmark::kMicrosecond);
ORMIX_BENCHMARK(BM_TdvkEpromRead)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
