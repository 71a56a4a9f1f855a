// The PSCh-3TA main read against the simulated meter on a pseudo-terminal:
// a full read of its 20 requests, with the wall time per request and the
// reading thread's own CPU time per request (the program's work beyond
// waiting for the meter: frames, sums, decoding, journal off, system calls
// of the exchange; target under 1 ms), and the resident set before and
// after 10,000 reads of one request (flat memory).

#include <benchmark/benchmark.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "echo_line.h"
#include "electricity/psch3ta_session.h"
#include "link/raw_serial_connection.h"
#include "platform/serial_device.h"
#include "resident_set.h"
#include "sim/psch3ta_meter_sim.h"

namespace {

constexpr int kPsch3taBenchCom = 79;

// The simulated meter behind the master side of a pseudo-terminal, mapped
// as COM79.
class Psch3taLine {
 public:
  Psch3taLine() {
    if (!line_.ok()) return;
    std::map<int, std::string> map = sys::GetComPortMap();
    map[kPsch3taBenchCom] = line_.path();
    sys::SetComPortMap(map);
  }
  bool ok() const { return line_.ok(); }
  size_t Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t n = meter_.requests.size();
    // Keep the simulator's own record from growing over long runs.
    if (n > 1000) meter_.requests.clear();
    return n;
  }

 private:
  std::vector<uint8_t> Answer(const uint8_t* bytes, size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.append(reinterpret_cast<const char*>(bytes), count);
    return meter_.Take(pending_);
  }

  std::mutex mutex_;
  sim::Psch3taMeter meter_;
  std::string pending_;
  EchoLine line_{B2400, [this](const uint8_t* bytes, size_t count) { return Answer(bytes, count); }};
};

struct Psch3taNullView : electricity::Psch3taView {
  void ReportError(const std::string& text) override { error = text; }
  void SetStatus(int, const std::string&) override {}
  void SetCaption(const std::string&) override {}
  void Refresh() override {}
  std::string error;
};

void BM_Psch3taFullRead(benchmark::State& state) {
  Psch3taLine line;
  if (!line.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  TRawRS232Connection connection;
  Psch3taNullView view;
  electricity::Psch3taSession session(&connection, nullptr, &view, kPsch3taBenchCom);
  session.Record.address = 12;
  if (!session.InitPort()) {
    state.SkipWithError(view.error.c_str());
    return;
  }
  double cpu = 0, wall = 0;
  size_t requests = 0;
  for (auto _ : state) {
    const double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
    if (!session.PollPass()) {
      state.SkipWithError(view.error.c_str());
      return;
    }
    cpu += ThreadCpuSeconds() - c0;
    wall += WallSeconds() - w0;
    requests += electricity::kPsch3taMainRows - 1;
  }
  state.counters["wall_ms_per_request"] = wall * 1e3 / static_cast<double>(requests);
  state.counters["own_cpu_ms_per_request"] = cpu * 1e3 / static_cast<double>(requests);
}
BENCHMARK(BM_Psch3taFullRead)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Psch3taMemoryOverTenThousandReads(benchmark::State& state) {
  Psch3taLine line;
  if (!line.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  TRawRS232Connection connection;
  Psch3taNullView view;
  electricity::Psch3taSession session(&connection, nullptr, &view, kPsch3taBenchCom);
  session.Record.address = 12;
  if (!session.InitPort()) {
    state.SkipWithError(view.error.c_str());
    return;
  }
  long before = 0, after = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
      if (i == 100) before = ResidentKb();
      electricity::Psch3taBuildRequest(session.Record, "E");
      if (!session.Exchange(0, true)) {
        state.SkipWithError(view.error.c_str());
        return;
      }
      line.Requests();
    }
    after = ResidentKb();
  }
  state.counters["rss_kb_after_100"] = static_cast<double>(before);
  state.counters["rss_kb_after_10000"] = static_cast<double>(after);
}
BENCHMARK(BM_Psch3taMemoryOverTenThousandReads)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
