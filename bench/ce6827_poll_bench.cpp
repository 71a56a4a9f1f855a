// The CE6827M1 meter behind its USPD concentrator, simulated on a
// pseudo-terminal: the window's read of current values (three tariff
// energies, the power and three maximum powers, in memory reads of at most
// five bytes in concentrator frames), with the wall time per exchange and
// the reading thread's own CPU time per exchange (the program's work beyond
// waiting for the meter: frames with their escapes and CRC-8, the memory
// map, journal off, system calls of the exchange; target under 1 ms), and
// the resident set before and after 10,000 polls of one value (flat
// memory). The pause the program leaves the concentrator before it reads an
// answer (AnswerDelay, 250 ms) is the line's time and is set to 0 here.
//
// links: ormix_electricity

#include <benchmark/benchmark.h>

#include <string>

#include "benchmark_flags.h"
#include "electricity/ce6827_meter.h"
#include "electricity/uspd_link.h"
#include "link/raw_serial_connection.h"
#include "meter_bench_line.h"
#include "sim/ce6827_uspd_sim.h"

namespace {

constexpr int kCe6827BenchCom = 147;

// The simulated concentrator and meter behind the master side of a
// pseudo-terminal, mapped as COM147.
struct Ce6827BenchLine : MeterBenchLine<sim::Ce6827UspdMeter, std::string> {
  Ce6827BenchLine() : MeterBenchLine(kCe6827BenchCom, B2400) {}
  uint8_t address() { return With([](sim::Ce6827UspdMeter& m) { return m.ram[40]; }); }
  uint8_t password() { return With([](sim::Ce6827UspdMeter& m) { return m.ram[41]; }); }
  // The requests the meter heard since the last call (its record emptied).
  size_t TakeHeard() {
    return With([](sim::Ce6827UspdMeter& m) {
      const size_t n = m.heard.size();
      m.heard.clear();
      return n;
    });
  }
};

// The connection, the concentrator's channel and the meter as the window
// makes them, the channel opened as the window opens it.
struct Ce6827Reader {
  explicit Ce6827Reader(Ce6827BenchLine& line)
      : link(&connection, 4, 6, 0, 0, line.address(), line.password()), meter(&link) {
    link.TimeOut = 600;
    meter.AnswerDelay = 0;
    meter.RetryPause = 0;
    opened = connection.AdapterOpen(kCe6827BenchCom, 4, 2, 0, 0);
  }
  // The window's read of current values; false at the first failure.
  bool ReadValues() {
    double value = 0;
    for (int tariff = 1; tariff <= 3; ++tariff)
      if (!meter.ReadEnergy(tariff, &value)) return false;
    return meter.ReadPower(&value) && meter.ReadMaxPowerDay(&value) && meter.ReadMaxPowerMonth(&value) &&
           meter.ReadMaxPowerPrevMonth(&value);
  }

  TRawRS232Connection connection;
  electricity::TUspdZvdConnection link;
  electricity::ce6827::EnergyMeter meter;
  bool opened = false;
};

void BM_Ce6827ValuesRead(benchmark::State& state) {
  Ce6827BenchLine line;
  if (!LineReady(state, line)) return;
  Ce6827Reader reader(line);
  // The first read opens the way and learns the meter's configuration.
  if (!reader.opened || !reader.ReadValues()) {
    state.SkipWithError(reader.meter.ErrorText().c_str());
    return;
  }
  line.TakeHeard();
  PollTimes times;
  if (!TimePolls(
          state,
          [&reader] { return reader.ReadValues() ? std::string() : Failed(reader.meter.ErrorText(), "the read failed"); },
          [&line] { return line.TakeHeard(); }, &times))
    return;
  SetMsPerExchangeCounters(state, times, "exchange", true);
}
ORMIX_BENCHMARK(BM_Ce6827ValuesRead)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Ce6827MemoryOverTenThousandPolls(benchmark::State& state) {
  Ce6827BenchLine line;
  if (!LineReady(state, line)) return;
  Ce6827Reader reader(line);
  if (!reader.opened) {
    state.SkipWithError(reader.meter.ErrorText().c_str());
    return;
  }
  MemoryOverTenThousandPolls(
      state,
      [&reader] {
        double value = 0;
        return reader.meter.ReadPower(&value) ? std::string() : Failed(reader.meter.ErrorText(), "the read failed");
      },
      [&line] { line.TakeHeard(); });
}
ORMIX_BENCHMARK(BM_Ce6827MemoryOverTenThousandPolls)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
