// The GPT79804 tester's exchange against the simulated tester on a
// pseudo-terminal: one "MEAS ?" as the window sends it (the command and its
// LF written, the reply line collected up to its line end), with the wall
// time and the thread's own CPU time per exchange (the program's work beyond
// waiting for the tester; target under 1 ms), and the resident set before
// and after 10,000 exchanges (flat memory).
//
// links: ormix_gasstand

#include <benchmark/benchmark.h>

#include <termios.h>

#include "benchmark_flags.h"
#include "gasstand/gpt79804.h"
#include "link/raw_serial_connection.h"
#include "meter_bench_line.h"
#include "sim/gpt79804_sim.h"

namespace {

constexpr int kGptBenchCom = 92;

using GptBenchLine = MeterBenchLine<sim::Gpt79804Tester>;

bool GptBenchOpen(GptBenchLine& line, TRawRS232Connection& connection) {
  return line.ok() && connection.AdapterOpen(kGptBenchCom, 11, 0, 0, 0);
}

// The tester's list of what it heard is emptied now and then so that it
// does not grow over a long run.
void GptBenchForget(GptBenchLine& line) {
  line.With([](sim::Gpt79804Tester& t) { t.heard.clear(); });
}

void BM_Gpt79804Exchange(benchmark::State& state) {
  GptBenchLine line(kGptBenchCom, B115200);
  TRawRS232Connection connection;
  if (!GptBenchOpen(line, connection)) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  gasstand::Gpt79804Link link(&connection);
  double cpu = 0, wall = 0;
  size_t exchanges = 0, replies = 0;
  for (auto _ : state) {
    const double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
    replies += link.Exchange("MEAS ?") && !link.reply().empty();
    cpu += ThreadCpuSeconds() - c0;
    wall += WallSeconds() - w0;
    if (++exchanges % 100 == 0) GptBenchForget(line);
  }
  state.counters["wall_ms_per_exchange"] = wall * 1e3 / static_cast<double>(exchanges);
  state.counters["own_cpu_ms_per_exchange"] = cpu * 1e3 / static_cast<double>(exchanges);
  state.counters["reply_share"] = static_cast<double>(replies) / static_cast<double>(exchanges);
}
ORMIX_BENCHMARK(BM_Gpt79804Exchange)->Unit(benchmark::kMillisecond)->Iterations(500);

void BM_Gpt79804MemoryOverTenThousandExchanges(benchmark::State& state) {
  GptBenchLine line(kGptBenchCom, B115200);
  TRawRS232Connection connection;
  if (!GptBenchOpen(line, connection)) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  gasstand::Gpt79804Link link(&connection);
  size_t replies = 0;
  int polls = 0;
  MemoryOverTenThousandPolls(
      state,
      [&] {
        replies += link.Exchange("MEAS ?") && !link.reply().empty();
        return std::string();
      },
      [&] {
        if (++polls % 100 == 0) GptBenchForget(line);
      });
  state.counters["replies"] = static_cast<double>(replies);
}
ORMIX_BENCHMARK(BM_Gpt79804MemoryOverTenThousandExchanges)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
