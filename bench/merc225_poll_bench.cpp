// The Mercury 225.11 exchange against the simulated concentrator on a
// pseudo-terminal: the requests of one parameter read and of a meter table
// of 16 meters, with the wall time per exchange and the reading thread's own
// CPU time per exchange (the program's work beyond waiting for the
// concentrator: frames, CRC-24, sums, record texts, system calls of the
// exchange; target under 1 ms), and the resident set before and after
// 10,000 exchanges (flat memory).

#include <benchmark/benchmark.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "echo_line.h"
#include "electricity/merc225_session.h"
#include "link/raw_serial_connection.h"
#include "platform/serial_device.h"
#include "resident_set.h"
#include "sim/merc225_plc_sim.h"

namespace {

constexpr int kMerc225BenchCom = 145;

class Merc225BenchLine {
 public:
  Merc225BenchLine() {
    auto records = sim::Merc225Plc::Record(0x00, 1234, 5);
    const auto t2 = sim::Merc225Plc::Record(0x01, 77, 25);
    records.insert(records.end(), t2.begin(), t2.end());
    for (uint16_t meter = 1; meter <= 16; ++meter) plc_.values[meter] = records;
    if (!line_.ok()) return;
    std::map<int, std::string> map = sys::GetComPortMap();
    map[kMerc225BenchCom] = line_.path();
    sys::SetComPortMap(map);
  }
  bool ok() const { return line_.ok(); }
  void Trim() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (plc_.requests.size() > 1000) plc_.requests.clear();
  }

 private:
  std::vector<uint8_t> Answer(const uint8_t* bytes, size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    return plc_.Take(std::vector<uint8_t>(bytes, bytes + count));
  }

  std::mutex mutex_;
  sim::Merc225Plc plc_;
  EchoLine line_{B38400, [this](const uint8_t* bytes, size_t count) { return Answer(bytes, count); }};
};

void BM_Merc225ParameterRead(benchmark::State& state) {
  Merc225BenchLine line;
  if (!line.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  TRawRS232Connection connection;
  std::string error;
  electricity::Merc225Session session(&connection, kMerc225BenchCom, nullptr,
                                      [&error](const std::string& text) { error = text; });
  session.TimeOut = 1000;
  if (!session.SetupPort()) {
    state.SkipWithError(error.c_str());
    return;
  }
  double cpu = 0, wall = 0;
  size_t exchanges = 0;
  for (auto _ : state) {
    const double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
    for (const uint8_t code : {0x86, 0x80, 0x81, 0x89, 0x83}) {
      if (!session.Send({code})) {
        state.SkipWithError(error.c_str());
        return;
      }
      ++exchanges;
    }
    int three_phase = 0;
    for (uint16_t meter = 1; meter <= 16; ++meter) {
      if (!session.Send({0x85, static_cast<uint8_t>(meter), 0})) {
        state.SkipWithError(error.c_str());
        return;
      }
      benchmark::DoNotOptimize(electricity::Merc225MeterText(session.Answer(), &three_phase));
      ++exchanges;
    }
    cpu += ThreadCpuSeconds() - c0;
    wall += WallSeconds() - w0;
    line.Trim();
  }
  state.counters["wall_ms_per_exchange"] = wall * 1e3 / static_cast<double>(exchanges);
  state.counters["own_cpu_ms_per_exchange"] = cpu * 1e3 / static_cast<double>(exchanges);
}
BENCHMARK(BM_Merc225ParameterRead)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Merc225MemoryOverTenThousandExchanges(benchmark::State& state) {
  Merc225BenchLine line;
  if (!line.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  TRawRS232Connection connection;
  std::string error;
  electricity::Merc225Session session(&connection, kMerc225BenchCom, nullptr,
                                      [&error](const std::string& text) { error = text; });
  session.TimeOut = 1000;
  if (!session.SetupPort()) {
    state.SkipWithError(error.c_str());
    return;
  }
  long before = 0, after = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
      if (i == 100) before = ResidentKb();
      if (!session.Send({0x85, 1, 0})) {
        state.SkipWithError(error.c_str());
        return;
      }
      line.Trim();
    }
    after = ResidentKb();
  }
  state.counters["rss_kb_after_100"] = static_cast<double>(before);
  state.counters["rss_kb_after_10000"] = static_cast<double>(after);
}
BENCHMARK(BM_Merc225MemoryOverTenThousandExchanges)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
