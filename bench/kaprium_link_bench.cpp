// The stand controller link against the simulated KAPRIUM controller on a
// pseudo-terminal: one exchange as the link thread makes it (request with
// its CRC, the fixed wait cut to 2 ms, count, read, CRC check, fields), with
// the wall time per exchange and the thread's own CPU time per exchange
// (the program's work beyond waiting for the controller; target under
// 1 ms), and the resident set before and after 10,000 polls (flat memory).
//
// links: ormix_gasstand

#include <benchmark/benchmark.h>

#include <map>
#include <mutex>
#include <vector>

#include "benchmark_flags.h"
#include "echo_line.h"
#include "gasstand/kaprium_link.h"
#include "link/raw_serial_connection.h"
#include "meter_bench_line.h"
#include "platform/serial_device.h"
#include "sim/kaprium_stand_sim.h"

namespace {

constexpr int kKapriumBenchCom = 83;

class KapriumBenchLine {
 public:
  KapriumBenchLine() {
    if (!line_.ok()) return;
    std::map<int, std::string> map = sys::GetComPortMap();
    map[kKapriumBenchCom] = line_.path();
    sys::SetComPortMap(map);
  }
  bool ok() const { return line_.ok(); }

 private:
  sim::KapriumStand stand_;
  EchoLine line_{B115200, [this](const uint8_t* bytes, size_t count) {
                   return stand_.Take(std::vector<uint8_t>(bytes, bytes + count));
                 }};
};

gasstand::KapriumTiming BenchTiming() {
  gasstand::KapriumTiming timing;
  timing.wait_ms = 2;
  timing.settled_wait_ms = 2;
  return timing;
}

void BM_KapriumExchange(benchmark::State& state) {
  KapriumBenchLine line;
  TRawRS232Connection connection;
  if (!line.ok() || !connection.AdapterOpen(kKapriumBenchCom, 11, 0, 0, 0)) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  gasstand::KapriumLink link(nullptr, nullptr, BenchTiming());
  double cpu = 0, wall = 0;
  size_t exchanges = 0, valid = 0;
  for (auto _ : state) {
    const double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
    valid += link.Exchange(connection) == gasstand::kLinkOk;
    cpu += ThreadCpuSeconds() - c0;
    wall += WallSeconds() - w0;
    ++exchanges;
  }
  state.counters["wall_ms_per_exchange"] = wall * 1e3 / static_cast<double>(exchanges);
  state.counters["own_cpu_ms_per_exchange"] = cpu * 1e3 / static_cast<double>(exchanges);
  state.counters["valid_share"] = static_cast<double>(valid) / static_cast<double>(exchanges);
}
ORMIX_BENCHMARK(BM_KapriumExchange)->Unit(benchmark::kMillisecond)->Iterations(500);

void BM_KapriumMemoryOverTenThousandPolls(benchmark::State& state) {
  KapriumBenchLine line;
  TRawRS232Connection connection;
  if (!line.ok() || !connection.AdapterOpen(kKapriumBenchCom, 11, 0, 0, 0)) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  gasstand::KapriumLink link(nullptr, nullptr, BenchTiming());
  size_t valid = 0;
  size_t poll = 0;
  MemoryOverTenThousandPolls(
      state,
      [&] {
        link.SetOutputWord(gasstand::STAND_OUTPUT_WORDS[poll++ % gasstand::kStandProfileCount]);
        valid += link.Exchange(connection) == gasstand::kLinkOk;
        return std::string();
      },
      [] {});
  state.counters["valid_polls"] = static_cast<double>(valid);
}
ORMIX_BENCHMARK(BM_KapriumMemoryOverTenThousandPolls)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
