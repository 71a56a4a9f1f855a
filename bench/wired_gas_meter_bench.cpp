// The wired IRBAS-UV gas meter's poll against the simulated meter on a
// pseudo-terminal: the three exchanges of one poll as the window makes them
// ('S', 'N' and the first eight EPROM bytes, each written, waited for,
// checked and read into the grid's texts), with the wall time and the
// thread's own CPU time per exchange (the program's work beyond waiting for
// the meter; target under 1 ms), and the resident set before and after
// 10,000 polls (flat memory).
//
// links: ormix_gasverify

#include <benchmark/benchmark.h>

#include <termios.h>

#include "benchmark_flags.h"
#include "gasverify/wired_gas_meter.h"
#include "gasverify/wired_gas_meter_link.h"
#include "link/raw_serial_connection.h"
#include "meter_bench_line.h"
#include "sim/wired_gas_meter_sim.h"

namespace {

constexpr int kGazBenchCom = 91;
constexpr uint32_t kGazBenchMeter = 12345 + 12 * 65536;

using GazBenchLine = MeterBenchLine<sim::WiredGasMeter>;

bool GazBenchCommand(gasverify::GazLink& link, gasverify::GazCommand command, std::span<const uint8_t> params) {
  const uint8_t count = params.size() >= 2 ? params[1] : 0;
  const size_t length = gasverify::GazAnswerLength(command, count);
  const auto request = gasverify::BuildGazRequest(command, kGazBenchMeter, params);
  return link.Exchange(request, length, gasverify::GazTries(command)) &&
         gasverify::CheckGazAnswer(link.answer(), command, kGazBenchMeter, length);
}

// One poll; the exchanges that passed their checks.
int GazBenchPoll(gasverify::GazLink& link) {
  int good = 0;
  if (GazBenchCommand(link, gasverify::GazCommand::Current, {})) {
    if (const auto current = gasverify::ReadGazCurrent(link.answer())) {
      benchmark::DoNotOptimize(gasverify::GazRowsOf(*current, ','));
      ++good;
    }
  }
  if (GazBenchCommand(link, gasverify::GazCommand::Serial, {})) {
    if (const auto record = gasverify::ReadGazSerial(link.answer())) {
      benchmark::DoNotOptimize(gasverify::GazSerialText(*record));
      ++good;
    }
  }
  const uint8_t eprom[] = {0, 8};
  good += GazBenchCommand(link, gasverify::GazCommand::EpromRead, eprom);
  return good;
}

bool GazBenchOpen(GazBenchLine& line, TRawRS232Connection& connection) {
  return line.ok() && connection.AdapterOpen(kGazBenchCom, 1, 2, 0, 0);
}

void BM_WiredGasMeterPoll(benchmark::State& state) {
  GazBenchLine line(kGazBenchCom, B300);
  line.With([](sim::WiredGasMeter& m) { m.AddMeter(12, 12345); });
  TRawRS232Connection connection;
  if (!GazBenchOpen(line, connection)) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  gasverify::GazLink link(&connection);
  double cpu = 0, wall = 0;
  size_t exchanges = 0, good = 0;
  for (auto _ : state) {
    const double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
    good += static_cast<size_t>(GazBenchPoll(link));
    cpu += ThreadCpuSeconds() - c0;
    wall += WallSeconds() - w0;
    exchanges += 3;
  }
  state.counters["wall_ms_per_exchange"] = wall * 1e3 / static_cast<double>(exchanges);
  state.counters["own_cpu_ms_per_exchange"] = cpu * 1e3 / static_cast<double>(exchanges);
  state.counters["valid_share"] = static_cast<double>(good) / static_cast<double>(exchanges);
}
ORMIX_BENCHMARK(BM_WiredGasMeterPoll)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_WiredGasMeterMemoryOverTenThousandPolls(benchmark::State& state) {
  GazBenchLine line(kGazBenchCom, B300);
  line.With([](sim::WiredGasMeter& m) { m.AddMeter(12, 12345); });
  TRawRS232Connection connection;
  if (!GazBenchOpen(line, connection)) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  gasverify::GazLink link(&connection);
  size_t good = 0;
  MemoryOverTenThousandPolls(
      state,
      [&] {
        good += static_cast<size_t>(GazBenchPoll(link));
        return std::string();
      },
      [] {});
  state.counters["valid_exchanges"] = static_cast<double>(good);
}
ORMIX_BENCHMARK(BM_WiredGasMeterMemoryOverTenThousandPolls)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
