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

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "echo_line.h"
#include "lighting/dmx_frame.h"
#include "lighting/rdmx_session.h"
#include "link/raw_serial_connection.h"
#include "platform/serial_device.h"
#include "resident_set.h"
#include "sim/rdmx_sim.h"

namespace {

constexpr int kRdmxBenchCom = 180;
constexpr uint8_t kRdmxBenchAddress = 5;

// The simulated controller behind the master side of a pseudo-terminal,
// mapped as the benchmark's COM port; every answer counts as one exchange.
class RdmxBenchLine {
 public:
  RdmxBenchLine() {
    controllers_.AddController(kRdmxBenchAddress);
    if (!line_.ok()) return;
    std::map<int, std::string> map = sys::GetComPortMap();
    map[kRdmxBenchCom] = line_.path();
    sys::SetComPortMap(map);
  }
  bool ok() const { return line_.ok(); }
  size_t TakeAnswers() {
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t n = answers_;
    answers_ = 0;
    controllers_.ClearRequests();
    return n;
  }

 private:
  std::vector<uint8_t> Answer(const uint8_t* bytes, size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint8_t> out = controllers_.Take(std::vector<uint8_t>(bytes, bytes + count));
    if (!out.empty()) ++answers_;
    return out;
  }

  std::mutex mutex_;
  sim::RdmxLine controllers_;
  size_t answers_ = 0;
  EchoLine line_{B19200, [this](const uint8_t* bytes, size_t count) { return Answer(bytes, count); }};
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

template <class Poll>
void TimeRdmxPolls(benchmark::State& state, Poll poll) {
  RdmxBenchLine line;
  RdmxBenchSession s;
  if (!line.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  // The first read opens the port and sets its speed.
  if (!s.ParameterPoll()) {
    state.SkipWithError("the controller did not answer");
    return;
  }
  line.TakeAnswers();
  double cpu = 0, wall = 0;
  size_t exchanges = 0;
  for (auto _ : state) {
    const double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
    if (!poll(s)) {
      state.SkipWithError("the controller did not answer");
      return;
    }
    cpu += ThreadCpuSeconds() - c0;
    wall += WallSeconds() - w0;
    exchanges += line.TakeAnswers();
  }
  benchmark::DoNotOptimize(s.chars);
  const double polls = static_cast<double>(state.iterations());
  state.counters["exchanges_per_poll"] = static_cast<double>(exchanges) / polls;
  state.counters["wall_ms_per_poll"] = wall * 1e3 / polls;
  state.counters["own_us_per_poll"] = cpu * 1e6 / polls;
  if (exchanges == 0) return;
  state.counters["wall_ms_per_exchange"] = wall * 1e3 / static_cast<double>(exchanges);
  state.counters["own_us_per_exchange"] = cpu * 1e6 / static_cast<double>(exchanges);
}

void BM_RdmxParameterPoll(benchmark::State& state) {
  TimeRdmxPolls(state, [](RdmxBenchSession& s) { return s.ParameterPoll(); });
}
BENCHMARK(BM_RdmxParameterPoll)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_RdmxFrameRead(benchmark::State& state) {
  lighting::DMX512FRAME frame;
  TimeRdmxPolls(state, [&frame](RdmxBenchSession& s) { return s.session.ReadFrame(frame); });
}
BENCHMARK(BM_RdmxFrameRead)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_RdmxMemoryOverTenThousandPolls(benchmark::State& state) {
  RdmxBenchLine line;
  RdmxBenchSession s;
  if (!line.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  long before = 0, after = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
      if (i == 100) before = ResidentKb();
      if (!s.ParameterPoll()) {
        state.SkipWithError("the controller did not answer");
        return;
      }
      line.TakeAnswers();
    }
    after = ResidentKb();
  }
  state.counters["rss_kb_after_100"] = static_cast<double>(before);
  state.counters["rss_kb_at_end"] = static_cast<double>(after);
  state.counters["rss_kb_growth"] = static_cast<double>(after - before);
}
BENCHMARK(BM_RdmxMemoryOverTenThousandPolls)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
