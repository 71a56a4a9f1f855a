// The Mercury 230 poll against the simulated meter on a pseudo-terminal:
// a full pass of its 36 requests, with the wall time per request and the
// poll thread's own CPU time per request (the program's work beyond waiting
// for the meter: frames, journal off, system calls of the exchange; target
// under 0.2 ms), and the window's update cost per poll (the grid's 46 rows
// rewritten and painted as a pass does); the same for the SET-4TM02.2
// poll (23 requests at the window's 9600 baud).
//
// links: ormix_electricity_ui ormix_electricity

#include <QTableWidget>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "benchmark_flags.h"
#include "echo_line.h"
#include "electricity/merc230_session.h"
#include "electricity/merc230_texts.h"
#include "electricity/set4tm_session.h"
#include "electricity/ui/merc230_form.h"
#include "link/raw_serial_connection.h"
#include "platform/serial_device.h"
#include "qt_bench_main.h"
#include "services/current_connection.h"
#include "sim/mercury230_meter_sim.h"
#include "sim/set4tm_meter_sim.h"

namespace {

constexpr int kCom = 77;

// The simulated meter behind the master side of a pseudo-terminal, mapped
// as COM77.
class MeterLine {
 public:
  MeterLine() {
    if (!line_.ok()) return;
    std::map<int, std::string> map = sys::GetComPortMap();
    map[kCom] = line_.path();
    sys::SetComPortMap(map);
  }
  bool ok() const { return line_.ok(); }
  size_t Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return meter_.requests.size();
  }

 private:
  std::vector<uint8_t> Answer(const uint8_t* bytes, size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.insert(pending_.end(), bytes, bytes + count);
    const size_t before = meter_.requests.size();
    std::vector<uint8_t> out = meter_.Answer(pending_);
    if (meter_.requests.size() != before) pending_.clear();
    return out;
  }

  std::mutex mutex_;
  sim::Mercury230Meter meter_;
  std::vector<uint8_t> pending_;
  EchoLine line_{B9600, [this](const uint8_t* bytes, size_t count) { return Answer(bytes, count); }};
};

struct NullView : electricity::Merc230View {
  void ReportError(const std::string& text) override { error = text; }
  void SetStatus(int, const std::string&) override {}
  void SetCaption(const std::string&) override {}
  void HideSetTimeButton() override {}
  void Refresh() override {}
  std::string error;
};

void BM_Merc230FullPoll(benchmark::State& state) {
  MeterLine line;
  if (!line.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  TRawRS232Connection connection;
  NullView view;
  electricity::Merc230Session session(&connection, nullptr, &view, kCom);
  session.Request.Address = 17;
  const std::optional<electricity::SMerc230Address> a = electricity::ReadMerc230AddressText("17");
  if (!a) {
    state.SkipWithError("address text refused");
    return;
  }
  std::copy(a->password, a->password + 6, session.Request.Password);
  double cpu = 0, wall = 0;
  size_t requests = 0;
  for (auto _ : state) {
    const size_t before = line.Requests();
    const double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
    if (!session.PollPass()) {
      state.SkipWithError(view.error.c_str());
      return;
    }
    cpu += ThreadCpuSeconds() - c0;
    wall += WallSeconds() - w0;
    requests += line.Requests() - before;
  }
  if (requests == 0) return;
  state.counters["requests_per_poll"] = static_cast<double>(requests) / static_cast<double>(state.iterations());
  state.counters["wall_ms_per_request"] = wall * 1e3 / static_cast<double>(requests);
  state.counters["own_cpu_ms_per_request"] = cpu * 1e3 / static_cast<double>(requests);
}
ORMIX_BENCHMARK(BM_Merc230FullPoll)->Unit(benchmark::kMillisecond)->Iterations(5);

// The simulated SET-4TM02.2 meter behind a pseudo-terminal, mapped as
// COM78.
class Set4Line {
 public:
  static constexpr int kSet4Com = 78;
  Set4Line() {
    if (!line_.ok()) return;
    std::map<int, std::string> map = sys::GetComPortMap();
    map[kSet4Com] = line_.path();
    sys::SetComPortMap(map);
  }
  bool ok() const { return line_.ok(); }
  size_t Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return meter_.requests.size();
  }

 private:
  std::vector<uint8_t> Answer(const uint8_t* bytes, size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.insert(pending_.end(), bytes, bytes + count);
    bool taken = false;
    std::vector<uint8_t> out = meter_.Answer(pending_, 9600, -1, &taken);
    if (taken) pending_.clear();
    return out;
  }

  std::mutex mutex_;
  sim::Set4TmMeter meter_;
  std::vector<uint8_t> pending_;
  EchoLine line_{B9600, [this](const uint8_t* bytes, size_t count) { return Answer(bytes, count); }};
};

void BM_Set4Tm2FullPoll(benchmark::State& state) {
  Set4Line line;
  if (!line.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  TRawRS232Connection connection;
  NullView view;
  electricity::Set4Tm2Session session(&connection, nullptr, &view, Set4Line::kSet4Com);
  session.Request.Address = 5;
  double cpu = 0, wall = 0;
  size_t requests = 0;
  for (auto _ : state) {
    const size_t before = line.Requests();
    const double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
    if (!session.PollPass()) {
      state.SkipWithError(view.error.c_str());
      return;
    }
    cpu += ThreadCpuSeconds() - c0;
    wall += WallSeconds() - w0;
    requests += line.Requests() - before;
  }
  if (requests == 0) return;
  state.counters["requests_per_poll"] = static_cast<double>(requests) / static_cast<double>(state.iterations());
  state.counters["wall_ms_per_request"] = wall * 1e3 / static_cast<double>(requests);
  state.counters["own_cpu_ms_per_request"] = cpu * 1e3 / static_cast<double>(requests);
}
ORMIX_BENCHMARK(BM_Set4Tm2FullPoll)->Unit(benchmark::kMillisecond)->Iterations(5);

// The window's side of one poll: the grid rewritten three times (cleared,
// after the pass, at its end) and painted.
void BM_Merc230WindowUpdatePerPoll(benchmark::State& state) {
  TRawRS232Connection connection;
  TZVDConnection* saved = CurrentConnection;
  CurrentConnection = &connection;
  {
    TMerc230 form(nullptr, kCom, "17");
    form.Timer1->stop();
    form.resize(799, 652);
    electricity::Merc230Session& session = form.session();
    session.ResetRows();
    for (int row = 1; row <= electricity::kMerc230Rows; ++row)
      session.Values[static_cast<size_t>(row)] = "U1=229,05 В  U2=230,00 В  U3=229,99 В";
    session.DataFresh = true;
    for (auto _ : state) {
      form.Refresh();
      form.Refresh();
      form.Refresh();
      benchmark::DoNotOptimize(form.StringGrid1->viewport()->grab());
    }
  }
  CurrentConnection = saved;
}
ORMIX_BENCHMARK(BM_Merc230WindowUpdatePerPoll)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
