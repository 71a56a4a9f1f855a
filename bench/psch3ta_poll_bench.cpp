// The PSCh-3TA main read against the simulated meter on a pseudo-terminal:
// a full read of its 20 requests, with the wall time per request and the
// reading thread's own CPU time per request (the program's work beyond
// waiting for the meter: frames, sums, decoding, journal off, system calls
// of the exchange; target under 1 ms), and the resident set before and
// after 10,000 reads of one request (flat memory).
//
// links: ormix_electricity

#include <benchmark/benchmark.h>

#include <string>

#include "benchmark_flags.h"
#include "electricity/psch3ta_session.h"
#include "link/raw_serial_connection.h"
#include "meter_bench_line.h"
#include "sim/psch3ta_meter_sim.h"

namespace {

constexpr int kPsch3taBenchCom = 79;

// The simulated meter behind a pseudo-terminal, mapped as COM79.
using Psch3taLine = MeterBenchLine<sim::Psch3taMeter, std::string>;

// Keeps the simulator's own record from growing over long runs.
void TrimRequests(sim::Psch3taMeter& meter) {
  if (meter.requests.size() > 1000) meter.requests.clear();
}

using Psch3taNullView = NullMeterView<electricity::Psch3taView>;

void BM_Psch3taFullRead(benchmark::State& state) {
  Psch3taLine line(kPsch3taBenchCom, B2400);
  if (!LineReady(state, line)) return;
  TRawRS232Connection connection;
  Psch3taNullView view;
  electricity::Psch3taSession session(&connection, nullptr, &view, kPsch3taBenchCom);
  session.Record.address = 12;
  if (!session.InitPort()) {
    state.SkipWithError(view.error.c_str());
    return;
  }
  PollTimes times;
  if (!TimePolls(
          state, [&] { return session.PollPass() ? std::string() : Failed(view.error, "the read failed"); },
          [] { return static_cast<size_t>(electricity::kPsch3taMainRows - 1); }, &times))
    return;
  SetMsPerExchangeCounters(state, times, "request", false);
}
ORMIX_BENCHMARK(BM_Psch3taFullRead)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Psch3taMemoryOverTenThousandReads(benchmark::State& state) {
  Psch3taLine line(kPsch3taBenchCom, B2400);
  if (!LineReady(state, line)) return;
  TRawRS232Connection connection;
  Psch3taNullView view;
  electricity::Psch3taSession session(&connection, nullptr, &view, kPsch3taBenchCom);
  session.Record.address = 12;
  if (!session.InitPort()) {
    state.SkipWithError(view.error.c_str());
    return;
  }
  MemoryOverTenThousandPolls(
      state,
      [&] {
        electricity::Psch3taBuildRequest(session.Record, "E");
        return session.Exchange(0, true) ? std::string() : Failed(view.error, "the exchange failed");
      },
      [&] { line.With(TrimRequests); });
}
ORMIX_BENCHMARK(BM_Psch3taMemoryOverTenThousandReads)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
