// The Mercury 200 and Mercury 203 polls against the simulated meter on a
// pseudo-terminal: a Mercury 203 window's pass of its 29 requests and a
// Mercury 200 window's pass of every read it offers, with the wall time per
// request and the poll thread's own CPU time per request (the program's work
// beyond waiting for the meter: frames, CRC, value texts, journal off,
// system calls of the exchange; target under 1 ms), and the resident set
// before and after 10,000 polls of one request (flat memory).
//
// links: ormix_electricity

#include <benchmark/benchmark.h>

#include <span>
#include <string>
#include <vector>

#include "benchmark_flags.h"
#include "electricity/merc200_session.h"
#include "link/raw_serial_connection.h"
#include "meter_bench_line.h"
#include "sim/mercury200_meter_sim.h"

namespace {

constexpr int kMerc200BenchCom = 146;

// The simulated meter behind the master side of a pseudo-terminal, mapped
// as COM146.
struct Merc200BenchLine : MeterBenchLine<sim::Merc200Meter, std::vector<uint8_t>> {
  explicit Merc200BenchLine(bool is203) : MeterBenchLine(kMerc200BenchCom, B9600) {
    With([is203](sim::Merc200Meter& m) { m.is203 = is203; });
  }
  std::string address() {
    return std::to_string(With([](sim::Merc200Meter& m) { return m.address; }));
  }
  // The requests the meter heard since the last call (its record emptied,
  // so that it does not grow over long runs).
  size_t TakeHeard() {
    return With([](sim::Merc200Meter& m) {
      const size_t n = m.heard.size();
      m.heard.clear();
      return n;
    });
  }
};

using Merc200NullView = NullMeterView<electricity::Merc200View>;

// The line and the session of a Mercury 203 (`Session` Merc203Session) or
// Mercury 200 window.
template <class Session>
struct Merc200Bench {
  explicit Merc200Bench(bool is203) : line(is203) {}
  Merc200BenchLine line;
  TRawRS232Connection connection;
  Merc200NullView view;
  Session session = MakeSession();

 private:
  Session MakeSession() {
    if constexpr (std::is_same_v<Session, electricity::Merc203Session>)
      return Session(&connection, nullptr, &view, kMerc200BenchCom, line.address());
    else
      return Session(&connection, nullptr, &view, kMerc200BenchCom, line.address(), true);
  }
};

std::string PollText(bool polled, const Merc200NullView& view) {
  return polled ? std::string() : Failed(view.error, "the poll failed");
}

// Poll passes after a first one that opened the channel; the requests
// counted as the meter heard them.
template <typename Session>
void PollPasses(benchmark::State& state, bool is203) {
  Merc200Bench<Session> b(is203);
  if (!LineReady(state, b.line)) return;
  if (!b.session.PollPass()) {
    state.SkipWithError(PollText(false, b.view).c_str());
    return;
  }
  b.line.TakeHeard();
  PollTimes times;
  if (!TimePolls(
          state, [&b] { return PollText(b.session.PollPass(), b.view); }, [&b] { return b.line.TakeHeard(); }, &times))
    return;
  SetMsPerExchangeCounters(state, times, "request", true);
}

void BM_Merc203Poll(benchmark::State& state) { PollPasses<electricity::Merc203Session>(state, true); }
ORMIX_BENCHMARK(BM_Merc203Poll)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Merc200Poll(benchmark::State& state) { PollPasses<electricity::Merc200Session>(state, false); }
ORMIX_BENCHMARK(BM_Merc200Poll)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Merc200MemoryOverTenThousandPolls(benchmark::State& state) {
  Merc200Bench<electricity::Merc203Session> b(true);
  if (!LineReady(state, b.line)) return;
  if (!b.session.PollPass()) {
    state.SkipWithError(PollText(false, b.view).c_str());
    return;
  }
  MemoryOverTenThousandPolls(
      state,
      [&b] {
        // The first request of the poll, as the poll sends it.
        const electricity::Merc203Read& read = electricity::Merc203Reads().front();
        const uint8_t data = static_cast<uint8_t>(read.data);
        return b.session.Link.Send(read.command, std::span<const uint8_t>(&data, read.data >= 0 ? 1 : 0),
                                   read.answer_length)
                   ? std::string()
                   : Failed(b.view.error, "the exchange failed");
      },
      [&b] { b.line.TakeHeard(); });
}
ORMIX_BENCHMARK(BM_Merc200MemoryOverTenThousandPolls)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
