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

#include <benchmark/benchmark.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "echo_line.h"
#include "electricity/ce6827_meter.h"
#include "electricity/uspd_link.h"
#include "link/raw_serial_connection.h"
#include "platform/serial_device.h"
#include "resident_set.h"
#include "sim/ce6827_uspd_sim.h"

namespace {

constexpr int kCe6827BenchCom = 147;

// The simulated concentrator and meter behind the master side of a
// pseudo-terminal, mapped as COM147.
class Ce6827BenchLine {
 public:
  Ce6827BenchLine() {
    if (!line_.ok()) return;
    std::map<int, std::string> map = sys::GetComPortMap();
    map[kCe6827BenchCom] = line_.path();
    sys::SetComPortMap(map);
  }
  bool ok() const { return line_.ok(); }
  uint8_t address() const { return meter_.ram[40]; }
  uint8_t password() const { return meter_.ram[41]; }
  // The requests the meter heard since the last call (its record emptied).
  size_t TakeHeard() {
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t n = meter_.heard.size();
    meter_.heard.clear();
    return n;
  }

 private:
  std::vector<uint8_t> Answer(const uint8_t* bytes, size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.append(reinterpret_cast<const char*>(bytes), count);
    return meter_.Take(pending_);
  }

  std::mutex mutex_;
  sim::Ce6827UspdMeter meter_;
  std::string pending_;
  EchoLine line_{B2400, [this](const uint8_t* bytes, size_t count) { return Answer(bytes, count); }};
};

// The connection, the concentrator's channel and the meter as the window
// makes them, the channel opened as the window opens it.
struct Ce6827Reader {
  explicit Ce6827Reader(const Ce6827BenchLine& line)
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
  if (!line.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  Ce6827Reader reader(line);
  // The first read opens the way and learns the meter's configuration.
  if (!reader.opened || !reader.ReadValues()) {
    state.SkipWithError(reader.meter.ErrorText().c_str());
    return;
  }
  line.TakeHeard();
  double cpu = 0, wall = 0;
  size_t exchanges = 0;
  for (auto _ : state) {
    const double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
    if (!reader.ReadValues()) {
      state.SkipWithError(reader.meter.ErrorText().c_str());
      return;
    }
    cpu += ThreadCpuSeconds() - c0;
    wall += WallSeconds() - w0;
    exchanges += line.TakeHeard();
  }
  state.counters["exchanges_per_poll"] = static_cast<double>(exchanges) / static_cast<double>(state.iterations());
  state.counters["wall_ms_per_exchange"] = wall * 1e3 / static_cast<double>(exchanges);
  state.counters["own_cpu_ms_per_exchange"] = cpu * 1e3 / static_cast<double>(exchanges);
}
BENCHMARK(BM_Ce6827ValuesRead)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Ce6827MemoryOverTenThousandPolls(benchmark::State& state) {
  Ce6827BenchLine line;
  if (!line.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  Ce6827Reader reader(line);
  if (!reader.opened) {
    state.SkipWithError(reader.meter.ErrorText().c_str());
    return;
  }
  long before = 0, after = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
      if (i == 100) before = ResidentKb();
      double value = 0;
      if (!reader.meter.ReadPower(&value)) {
        state.SkipWithError(reader.meter.ErrorText().c_str());
        return;
      }
      line.TakeHeard();
    }
    after = ResidentKb();
  }
  state.counters["rss_kb_after_100"] = static_cast<double>(before);
  state.counters["rss_kb_after_10000"] = static_cast<double>(after);
}
BENCHMARK(BM_Ce6827MemoryOverTenThousandPolls)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
