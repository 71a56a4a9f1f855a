// The CE303 and CC101 meters' polls against their simulators on a
// pseudo-terminal, with the wall time per exchange and the polling thread's
// own CPU time per exchange (the program's work beyond waiting for the
// meter: for the CE303 the mode C messages with their parity bits and block
// check and the operand texts, for the CC101 the frames with their CRC and
// the decoded values; journal off, system calls of the exchange; target
// under 1 ms), and the resident set before and after 10,000 polls of one
// value (flat memory):
//   - CE303: the window's pass: sign-on, option select, its 17 reads and the
//     break;
//   - CC101: the window's pass of its 20 parameter steps.
//
// links: ormix_electricity

#include <benchmark/benchmark.h>

#include <string>

#include "benchmark_flags.h"
#include "electricity/cc101_frames.h"
#include "electricity/cc101_session.h"
#include "electricity/ce303_session.h"
#include "link/raw_serial_connection.h"
#include "meter_bench_line.h"
#include "sim/cc101_meter_sim.h"
#include "sim/ce303_meter_sim.h"

namespace {

constexpr int kCe303BenchCom = 148;
constexpr int kCc101BenchCom = 149;

// The requests the meter took whole since the last call. The simulator's
// records are emptied as they are counted, so that they do not grow over
// long runs.
size_t Ce303Heard(sim::Ce303Meter& meter) {
  const size_t n = meter.heard.size();
  meter.heard.clear();
  meter.writes.clear();
  return n;
}

// The reads of the CE303 window's pass, in its order.
constexpr const char* kCe303Reads[] = {"IDPAS()", "V_BAT()", "SNUMB()", "MODEL()", "VOLTA()", "CURRE()",
                                       "POWPP()", "POWPQ()", "CORUU()", "COS_f()", "FREQU()", "ET0PE()",
                                       "ET0PI()", "ET0QE()", "ET0QI()", "TIME_()", "DATE_()"};

// The window's pass: false at the first failure.
bool Ce303Pass(electricity::Ce303Session& session, TZVDConnection& connection) {
  connection.AdapterPurge();
  if (!session.SignOn(session.AddressText) || !session.SelectProgrammingMode()) return false;
  // Every read answers with its value (the simulator knows them all).
  for (const char* read : kCe303Reads)
    if (!session.ReadParam(read) || session.GetOperand(0).empty()) return false;
  return session.SendBreak();
}

// A meter's line and its session as the window makes it.
template <class Meter, class Session>
struct MeterBench {
  explicit MeterBench(int com)
      : line(com, B9600),
        session(&connection, static_cast<uint8_t>(com), nullptr, [this](const std::string& text) { error = text; }) {}
  MeterBenchLine<Meter, std::string> line;
  TRawRS232Connection connection;
  std::string error;
  Session session;
};

// Timed passes after a first one that set the channel's speed; the
// exchanges counted as the meter heard them.
template <class Line, class Pass, class Heard>
void TimePasses(benchmark::State& state, Line& line, Pass&& pass, Heard heard) {
  if (const std::string error = pass(); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  line.With(heard);
  PollTimes times;
  if (!TimePolls(state, pass, [&] { return line.With(heard); }, &times)) return;
  SetMsPerExchangeCounters(state, times, "exchange", true);
}

using Ce303Bench = MeterBench<sim::Ce303Meter, electricity::Ce303Session>;

void BM_Ce303Poll(benchmark::State& state) {
  Ce303Bench b(kCe303BenchCom);
  if (!LineReady(state, b.line)) return;
  TimePasses(
      state, b.line,
      [&b] { return Ce303Pass(b.session, b.connection) ? std::string() : Failed(b.error, "the CE303 poll failed"); },
      Ce303Heard);
}
ORMIX_BENCHMARK(BM_Ce303Poll)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Ce303MemoryOverTenThousandPolls(benchmark::State& state) {
  Ce303Bench b(kCe303BenchCom);
  if (!LineReady(state, b.line)) return;
  if (!b.session.SignOn(b.session.AddressText) || !b.session.SelectProgrammingMode()) {
    state.SkipWithError(Failed(b.error, "no sign-on").c_str());
    return;
  }
  MemoryOverTenThousandPolls(
      state, [&b] { return b.session.ReadParam("VOLTA()") ? std::string() : Failed(b.error, "the read failed"); },
      [&b] { b.line.With(Ce303Heard); });
  b.session.SendBreak();
}
ORMIX_BENCHMARK(BM_Ce303MemoryOverTenThousandPolls)->Unit(benchmark::kMillisecond)->Iterations(1);

size_t Cc101Heard(sim::Cc101Meter& meter) { return static_cast<size_t>(std::exchange(meter.requests, 0)); }

// One parameter step's exchange: false at a failure.
bool Cc101Step(electricity::Cc101Session& session, int step) {
  session.BuildRequest(step);
  session.Answer = CC101_ANSWER{};
  return session.Exchange(8, electricity::Cc101StepOf(step)->length);
}

// The window's pass of every parameter step, the values decoded as the
// window shows them; false at the first failure.
bool Cc101Pass(electricity::Cc101Session& session, size_t* texts) {
  if (!session.OpenOrPurge(nullptr)) return false;
  for (int step = 1; step <= electricity::kCc101Steps; ++step) {
    if (!Cc101Step(session, step)) return false;
    *texts += electricity::Cc101DecodeStep(step, session.Answer, ',').size();
  }
  return true;
}

struct Cc101Bench : MeterBench<sim::Cc101Meter, electricity::Cc101Session> {
  Cc101Bench() : MeterBench(kCc101BenchCom) { session.MeterAddress = 32; }
};

void BM_Cc101Poll(benchmark::State& state) {
  Cc101Bench b;
  if (!LineReady(state, b.line)) return;
  size_t texts = 0;
  TimePasses(
      state, b.line,
      [&b, &texts] { return Cc101Pass(b.session, &texts) ? std::string() : Failed(b.error, "the CC101 poll failed"); },
      Cc101Heard);
  benchmark::DoNotOptimize(texts);
}
ORMIX_BENCHMARK(BM_Cc101Poll)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Cc101MemoryOverTenThousandPolls(benchmark::State& state) {
  Cc101Bench b;
  if (!LineReady(state, b.line)) return;
  if (!b.session.OpenOrPurge(nullptr)) {
    state.SkipWithError(b.error.c_str());
    return;
  }
  MemoryOverTenThousandPolls(
      state, [&b] { return Cc101Step(b.session, 1) ? std::string() : Failed(b.error, "the exchange failed"); }, [] {});
}
ORMIX_BENCHMARK(BM_Cc101MemoryOverTenThousandPolls)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
