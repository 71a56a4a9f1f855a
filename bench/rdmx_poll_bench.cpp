// The R-DMX controller window's poll against the simulated controller on a
// pseudo-terminal, driving the window's session core as its timer does:
//   BM_RdmxParameterPoll  the parameter block (registers 1024..1033) read
//                         and its ten rows' texts made;
//   BM_RdmxFrameRead      the output frame read (the channel count and the
//                         256 channels in three requests);
// each with the wall time per poll and per exchange and the polling
// thread's own CPU time per exchange (the program's work beyond waiting for
// the controller), and
//   BM_RdmxMemoryOverTenThousandPolls  the resident set after 100 parameter
//                         polls and after 10,000 (flat memory).

#include <benchmark/benchmark.h>

#include <termios.h>

#include <string>

#include "benchmark_flags.h"
#include "lighting/dmx_frame.h"
#include "lighting/rdmx_session.h"
#include "link/raw_serial_connection.h"
#include "meter_bench_line.h"
#include "sim/rdmx_sim.h"

namespace {

constexpr int kRdmxBenchCom = 180;
constexpr uint8_t kRdmxBenchAddress = 5;

// The simulated controller behind the master side of a pseudo-terminal,
// mapped as the benchmark's COM port; every answer counts as one exchange.
struct RdmxBenchLine : MeterBenchLine<sim::RdmxLine> {
  RdmxBenchLine() : MeterBenchLine(kRdmxBenchCom, B19200) {
    With([](sim::RdmxLine& controllers) { controllers.AddController(kRdmxBenchAddress); });
  }
  // The answers since the last call, the controllers' records emptied.
  size_t TakeAnswers() {
    With([](sim::RdmxLine& controllers) { controllers.ClearRequests(); });
    return MeterBenchLine::TakeAnswers();
  }
};

struct RdmxBenchSession {
  TRawRS232Connection connection;
  lighting::RdmxSession session;
  size_t chars = 0;
  RdmxBenchSession() {
    session.connection = &connection;
    session.port = kRdmxBenchCom;
    session.address = kRdmxBenchAddress;
    session.timeout = 1000;
    session.attempts = 1;
  }
  bool ParameterPoll() {
    if (!session.ReadParameters()) return false;
    for (int row = 1; row <= lighting::kRdmxRows; ++row) chars += lighting::RdmxRowValue(row, session.block).size();
    return true;
  }
};

std::string Answered(bool answered) { return answered ? std::string() : "the controller did not answer"; }

template <class Poll>
void TimeRdmxPolls(benchmark::State& state, Poll poll) {
  RdmxBenchLine line;
  RdmxBenchSession s;
  if (!LineReady(state, line)) return;
  // The first read opens the port and sets its speed.
  TimeLinePolls(
      state, line, [&s] { return Answered(s.ParameterPoll()); }, [&s, &poll] { return Answered(poll(s)); });
  benchmark::DoNotOptimize(s.chars);
}

void BM_RdmxParameterPoll(benchmark::State& state) {
  TimeRdmxPolls(state, [](RdmxBenchSession& s) { return s.ParameterPoll(); });
}
ORMIX_BENCHMARK(BM_RdmxParameterPoll)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_RdmxFrameRead(benchmark::State& state) {
  lighting::DMX512FRAME frame;
  TimeRdmxPolls(state, [&frame](RdmxBenchSession& s) { return s.session.ReadFrame(frame); });
}
ORMIX_BENCHMARK(BM_RdmxFrameRead)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_RdmxMemoryOverTenThousandPolls(benchmark::State& state) {
  RdmxBenchLine line;
  RdmxBenchSession s;
  if (!LineReady(state, line)) return;
  ResidentOverPolls rss;
  if (PollsResident(
          state, 10000, [&s] { return Answered(s.ParameterPoll()); }, [&line] { line.TakeAnswers(); }, &rss))
    SetResidentGrowthCounters(state, rss);
}
ORMIX_BENCHMARK(BM_RdmxMemoryOverTenThousandPolls)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
