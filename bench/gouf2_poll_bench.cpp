// The control unit window's exchange step without a line: the state
// exchange (state request and outputs read, two frames each way) and the
// information read run against the unit simulator through an in-memory
// transceiver, so the time is the program's own plus the simulator's; and
// the resident memory over 10,000 steps.
//
// links: ormix_gas

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "benchmark_flags.h"
#include "gas/gouf2_device.h"
#include "gas/gouf2_session.h"
#include "instruments/device_transceiver.h"
#include "resident_set.h"
#include "sim/gouf2_unit_sim.h"

namespace {

// Requests go to the simulator; its answer is handed to the next receive.
class Gouf2MemoryTransceiver : public device_transceiver {
 public:
  explicit Gouf2MemoryTransceiver(sim::Gouf2UnitSim& unit) : unit_(unit) {}
  int32_t transact(const uint8_t* request, int32_t request_length, uint8_t* answer, int32_t expected,
                   answer_check check, int32_t) override {
    if (request_length > 0) pending_ = unit_.Feed(std::vector<uint8_t>(request, request + request_length));
    if (expected == 0) return 1;
    const auto n = static_cast<int32_t>(std::min<size_t>(pending_.size(), static_cast<size_t>(expected)));
    std::memcpy(answer, pending_.data(), static_cast<size_t>(n));
    pending_.clear();
    if (n == 0 || (check && !check(std::span<const uint8_t>(answer, static_cast<size_t>(n))))) return 0;
    return n;
  }

 private:
  sim::Gouf2UnitSim& unit_;
  std::vector<uint8_t> pending_;
};

struct Gouf2BenchLine {
  Gouf2BenchLine() : transceiver(unit), session(device, transceiver) {
    device.set_addr("3");
    device.state_pause_ms = 0;
    for (int i = 0; i < 3; ++i) session.CountStep(session.ExchangeStep());
  }
  sim::Gouf2UnitSim unit{false};
  device_GOUF2 device;
  Gouf2MemoryTransceiver transceiver;
  gas::Gouf2Session session;
};

void BM_Gouf2StateExchangeStep(benchmark::State& state) {
  Gouf2BenchLine line;
  {
    std::lock_guard<std::mutex> lock(line.session.mutex());
    line.session.view.page = gas::kGouf2PageSignals;
  }
  for (auto _ : state) {
    line.session.CountStep(line.session.ExchangeStep());
    {
      std::lock_guard<std::mutex> lock(line.session.mutex());
      line.session.journal.clear();
    }
  }
  state.counters["failed"] = line.device.failed.load();
}
ORMIX_BENCHMARK(BM_Gouf2StateExchangeStep)->Unit(benchmark::kMicrosecond);

void BM_Gouf2MemoryOverTenThousandSteps(benchmark::State& state) {
  for (auto _ : state) {
    Gouf2BenchLine line;
    {
      std::lock_guard<std::mutex> lock(line.session.mutex());
      line.session.view.page = gas::kGouf2PageInfo;
    }
    long before = 0;
    for (int i = 0; i < 10000; ++i) {
      if (i == 1000) before = ResidentKb();
      {
        std::lock_guard<std::mutex> lock(line.session.mutex());
        line.unit.signal_bits[static_cast<size_t>(i % 32)] ^= 1;  // journal events every step
      }
      line.session.CountStep(line.session.ExchangeStep());
      std::lock_guard<std::mutex> lock(line.session.mutex());
      line.session.journal.clear();  // what the window's refresh takes
    }
    state.counters["resident_growth_kb"] = static_cast<double>(ResidentKb() - before);
  }
}
ORMIX_BENCHMARK(BM_Gouf2MemoryOverTenThousandSteps)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
