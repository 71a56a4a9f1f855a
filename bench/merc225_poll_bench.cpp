// The Mercury 225.11 exchange against the simulated concentrator on a
// pseudo-terminal: the requests of one parameter read and of a meter table
// of 16 meters, with the wall time per exchange and the reading thread's own
// CPU time per exchange (the program's work beyond waiting for the
// concentrator: frames, CRC-24, sums, record texts, system calls of the
// exchange; target under 1 ms), and the resident set before and after
// 10,000 exchanges (flat memory).
//
// links: ormix_electricity

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <string>

#include "benchmark_flags.h"
#include "electricity/merc225_session.h"
#include "link/raw_serial_connection.h"
#include "meter_bench_line.h"
#include "sim/merc225_plc_sim.h"

namespace {

constexpr int kMerc225BenchCom = 145;

// The simulated concentrator with 16 meters of two tariffs behind a
// pseudo-terminal, mapped as COM145.
struct Merc225BenchLine : MeterBenchLine<sim::Merc225Plc> {
  Merc225BenchLine() : MeterBenchLine(kMerc225BenchCom, B38400) {
    auto records = sim::Merc225Plc::Record(0x00, 1234, 5);
    const auto t2 = sim::Merc225Plc::Record(0x01, 77, 25);
    records.insert(records.end(), t2.begin(), t2.end());
    With([&records](sim::Merc225Plc& plc) {
      for (uint16_t meter = 1; meter <= 16; ++meter) plc.values[meter] = records;
    });
  }
  void Trim() {
    With([](sim::Merc225Plc& plc) {
      if (plc.requests.size() > 1000) plc.requests.clear();
    });
  }
};

// The concentrator's session as the window makes it, its port set up.
struct Merc225Reader {
  TRawRS232Connection connection;
  std::string error;
  electricity::Merc225Session session{&connection, kMerc225BenchCom, nullptr,
                                      [this](const std::string& text) { error = text; }};
  bool ready = false;
  Merc225Reader() {
    session.TimeOut = 1000;
    ready = session.SetupPort();
  }
  // The exchange of `request`: an empty text, else the failure's.
  std::string Send(std::initializer_list<uint8_t> request) {
    return session.Send(request) ? std::string() : Failed(error, "the exchange failed");
  }
};

void BM_Merc225ParameterRead(benchmark::State& state) {
  Merc225BenchLine line;
  if (!LineReady(state, line)) return;
  Merc225Reader reader;
  if (!reader.ready) {
    state.SkipWithError(reader.error.c_str());
    return;
  }
  PollTimes times;
  const auto read = [&reader]() -> std::string {
    for (const uint8_t code : {0x86, 0x80, 0x81, 0x89, 0x83})
      if (std::string error = reader.Send({code}); !error.empty()) return error;
    int three_phase = 0;
    for (uint16_t meter = 1; meter <= 16; ++meter) {
      if (std::string error = reader.Send({0x85, static_cast<uint8_t>(meter), 0}); !error.empty()) return error;
      benchmark::DoNotOptimize(electricity::Merc225MeterText(reader.session.Answer(), &three_phase));
    }
    return std::string();
  };
  const auto trim = [&line] {
    line.Trim();
    return size_t{5 + 16};
  };
  if (!TimePolls(state, read, trim, &times)) return;
  SetMsPerExchangeCounters(state, times, "exchange", false);
}
ORMIX_BENCHMARK(BM_Merc225ParameterRead)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Merc225MemoryOverTenThousandExchanges(benchmark::State& state) {
  Merc225BenchLine line;
  if (!LineReady(state, line)) return;
  Merc225Reader reader;
  if (!reader.ready) {
    state.SkipWithError(reader.error.c_str());
    return;
  }
  MemoryOverTenThousandPolls(state, [&reader] { return reader.Send({0x85, 1, 0}); }, [&line] { line.Trim(); });
}
ORMIX_BENCHMARK(BM_Merc225MemoryOverTenThousandExchanges)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
