// The lighting cabinet window's poll against the simulated cabinet on a
// pseudo-terminal (Modbus TCP frames at 38400 baud), driving the window's
// session core as its timer does:
//   BM_AhpPoll  one whole poll (the parameter block, the module links, the
//               scenario block and three contactors: six exchanges, the
//               port opened and closed around it) with its rows made; the
//               wall time per poll and per exchange and the polling
//               thread's own CPU time per exchange (the program's work
//               beyond waiting for the cabinet);
//   BM_AhpMemoryOverTenThousandPolls  the resident set after 100 polls and
//               after 10,000 (flat memory).

#include <benchmark/benchmark.h>

#include <termios.h>

#include <string>

#include "benchmark_flags.h"
#include "lighting/ahp_cabinet.h"
#include "link/raw_serial_connection.h"
#include "meter_bench_line.h"
#include "sim/ahp_cabinet_sim.h"

namespace {

constexpr int kAhpBenchCom = 181;

struct AhpBenchLine : MeterBenchLine<sim::AhpCabinet> {
  AhpBenchLine() : MeterBenchLine(kAhpBenchCom, B38400) {
    With([](sim::AhpCabinet& cabinet) { cabinet.LoadDefault(3); });
  }
  size_t TakeAnswers() {
    With([](sim::AhpCabinet& cabinet) { cabinet.ClearRequests(); });
    return MeterBenchLine::TakeAnswers();
  }
};

struct AhpBenchSession {
  TRawRS232Connection connection;
  lighting::AhpSession session;
  size_t chars = 0;
  AhpBenchSession() {
    session.connection = &connection;
    session.port = kAhpBenchCom;
    session.slave = 1;
    session.timeout = 1000;
  }
  std::string Poll() {
    if (session.Poll() != lighting::AhpSession::PollResult::kOk) return "the cabinet did not answer";
    for (const lighting::AhpRow& row : session.rows) chars += row.value.size();
    return std::string();
  }
};

void BM_AhpPoll(benchmark::State& state) {
  AhpBenchLine line;
  AhpBenchSession s;
  if (!LineReady(state, line)) return;
  TimeLinePolls(state, line, [&s] { return s.Poll(); }, [&s] { return s.Poll(); });
  benchmark::DoNotOptimize(s.chars);
}
ORMIX_BENCHMARK(BM_AhpPoll)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_AhpMemoryOverTenThousandPolls(benchmark::State& state) {
  AhpBenchLine line;
  AhpBenchSession s;
  if (!LineReady(state, line)) return;
  ResidentOverPolls rss;
  if (PollsResident(state, 10000, [&s] { return s.Poll(); }, [&line] { line.TakeAnswers(); }, &rss))
    SetResidentGrowthCounters(state, rss);
}
ORMIX_BENCHMARK(BM_AhpMemoryOverTenThousandPolls)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
