// The Mercury 200 and Mercury 203 polls against the simulated meter on a
// pseudo-terminal: a Mercury 203 window's pass of its 29 requests and a
// Mercury 200 window's pass of every read it offers, with the wall time per
// request and the poll thread's own CPU time per request (the program's work
// beyond waiting for the meter: frames, CRC, value texts, journal off,
// system calls of the exchange; target under 1 ms), and the resident set
// before and after 10,000 polls of one request (flat memory).

#include <benchmark/benchmark.h>

#include <map>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "echo_line.h"
#include "electricity/merc200_session.h"
#include "link/raw_serial_connection.h"
#include "platform/serial_device.h"
#include "resident_set.h"
#include "sim/mercury200_meter_sim.h"

namespace {

constexpr int kMerc200BenchCom = 146;

// The simulated meter behind the master side of a pseudo-terminal, mapped
// as COM146.
class Merc200BenchLine {
 public:
  explicit Merc200BenchLine(bool is203) {
    meter_.is203 = is203;
    if (!line_.ok()) return;
    std::map<int, std::string> map = sys::GetComPortMap();
    map[kMerc200BenchCom] = line_.path();
    sys::SetComPortMap(map);
  }
  bool ok() const { return line_.ok(); }
  uint32_t address() const { return meter_.address; }
  // The requests the meter heard since the last call (its record emptied,
  // so that it does not grow over long runs).
  size_t TakeHeard() {
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t n = meter_.heard.size();
    meter_.heard.clear();
    return n;
  }

 private:
  std::vector<uint8_t> Answer(const uint8_t* bytes, size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.insert(pending_.end(), bytes, bytes + count);
    return meter_.Take(pending_);
  }

  std::mutex mutex_;
  sim::Merc200Meter meter_;
  std::vector<uint8_t> pending_;
  EchoLine line_{B9600, [this](const uint8_t* bytes, size_t count) { return Answer(bytes, count); }};
};

struct Merc200NullView : electricity::Merc200View {
  void ReportError(const std::string& text) override { error = text; }
  void SetStatus(int, const std::string&) override {}
  void SetCaption(const std::string&) override {}
  void Refresh() override {}
  std::string error;
};

// Poll passes after a first one that opened the channel; the requests
// counted as the meter heard them.
template <typename Session>
void PollPasses(benchmark::State& state, Merc200BenchLine& line, Session& session, Merc200NullView& view) {
  if (!session.PollPass()) {
    state.SkipWithError(view.error.empty() ? "the poll failed" : view.error.c_str());
    return;
  }
  line.TakeHeard();
  double cpu = 0, wall = 0;
  size_t requests = 0;
  for (auto _ : state) {
    const double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
    if (!session.PollPass()) {
      state.SkipWithError(view.error.empty() ? "the poll failed" : view.error.c_str());
      return;
    }
    cpu += ThreadCpuSeconds() - c0;
    wall += WallSeconds() - w0;
    requests += line.TakeHeard();
  }
  state.counters["requests_per_poll"] = static_cast<double>(requests) / static_cast<double>(state.iterations());
  state.counters["wall_ms_per_request"] = wall * 1e3 / static_cast<double>(requests);
  state.counters["own_cpu_ms_per_request"] = cpu * 1e3 / static_cast<double>(requests);
}

void BM_Merc203Poll(benchmark::State& state) {
  Merc200BenchLine line(true);
  if (!line.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  TRawRS232Connection connection;
  Merc200NullView view;
  electricity::Merc203Session session(&connection, nullptr, &view, kMerc200BenchCom, std::to_string(line.address()));
  PollPasses(state, line, session, view);
}
BENCHMARK(BM_Merc203Poll)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Merc200Poll(benchmark::State& state) {
  Merc200BenchLine line(false);
  if (!line.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  TRawRS232Connection connection;
  Merc200NullView view;
  electricity::Merc200Session session(&connection, nullptr, &view, kMerc200BenchCom, std::to_string(line.address()),
                                      true);
  PollPasses(state, line, session, view);
}
BENCHMARK(BM_Merc200Poll)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Merc200MemoryOverTenThousandPolls(benchmark::State& state) {
  Merc200BenchLine line(true);
  if (!line.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  TRawRS232Connection connection;
  Merc200NullView view;
  electricity::Merc203Session session(&connection, nullptr, &view, kMerc200BenchCom, std::to_string(line.address()));
  if (!session.PollPass()) {
    state.SkipWithError(view.error.empty() ? "the poll failed" : view.error.c_str());
    return;
  }
  long before = 0, after = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
      if (i == 100) before = ResidentKb();
      // The first request of the poll, as the poll sends it.
      const electricity::Merc203Read& read = electricity::Merc203Reads().front();
      const uint8_t data = static_cast<uint8_t>(read.data);
      if (!session.Link.Send(read.command, std::span<const uint8_t>(&data, read.data >= 0 ? 1 : 0),
                             read.answer_length)) {
        state.SkipWithError(view.error.empty() ? "the exchange failed" : view.error.c_str());
        return;
      }
      line.TakeHeard();
    }
    after = ResidentKb();
  }
  state.counters["rss_kb_after_100"] = static_cast<double>(before);
  state.counters["rss_kb_after_10000"] = static_cast<double>(after);
}
BENCHMARK(BM_Merc200MemoryOverTenThousandPolls)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
