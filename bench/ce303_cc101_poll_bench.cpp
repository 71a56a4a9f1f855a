// The CE303 and CC101 meters' polls against their simulators on a
// pseudo-terminal, with the wall time per exchange and the polling thread's
// own CPU time per exchange (the program's work beyond waiting for the
// meter: for the CE303 the mode C messages with their parity bits and block
// check and the operand texts, for the CC101 the frames with their CRC and
// the decoded values; journal off, system calls of the exchange; target
// under 1 ms), and the resident set before and after 10,000 polls of one
// value (flat memory):
//   - CE303: the window's pass: sign-on, option select, its 17 reads and the
//     break;
//   - CC101: the window's pass of its 20 parameter steps.

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "echo_line.h"
#include "electricity/cc101_frames.h"
#include "electricity/cc101_session.h"
#include "electricity/ce303_session.h"
#include "link/raw_serial_connection.h"
#include "platform/serial_device.h"
#include "resident_set.h"
#include "sim/cc101_meter_sim.h"
#include "sim/ce303_meter_sim.h"

namespace {

constexpr int kCe303BenchCom = 148;
constexpr int kCc101BenchCom = 149;

// A simulated meter behind the master side of a pseudo-terminal, mapped as
// the COM port given. `take_heard` returns the requests the meter took whole
// since its last call and empties the meter's record of them.
template <typename Meter>
class MeterBenchLine {
 public:
  MeterBenchLine(int com, std::function<size_t(Meter&)> take_heard) : take_heard_(std::move(take_heard)) {
    if (!line_.ok()) return;
    std::map<int, std::string> map = sys::GetComPortMap();
    map[com] = line_.path();
    sys::SetComPortMap(map);
  }
  bool ok() const { return line_.ok(); }
  // The requests heard since the last call.
  size_t TakeHeard() {
    std::lock_guard<std::mutex> lock(mutex_);
    return take_heard_(meter_);
  }

 private:
  std::vector<uint8_t> Answer(const uint8_t* bytes, size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.append(reinterpret_cast<const char*>(bytes), count);
    return meter_.Take(pending_);
  }

  std::mutex mutex_;
  Meter meter_;
  std::string pending_;
  std::function<size_t(Meter&)> take_heard_;
  EchoLine line_{B9600, [this](const uint8_t* bytes, size_t count) { return Answer(bytes, count); }};
};

// The simulator's records are emptied as they are counted, so that they do
// not grow over long runs.
size_t Ce303Heard(sim::Ce303Meter& meter) {
  const size_t n = meter.heard.size();
  meter.heard.clear();
  meter.writes.clear();
  return n;
}

// The reads of the CE303 window's pass, in its order.
constexpr const char* kCe303Reads[] = {"IDPAS()", "V_BAT()", "SNUMB()", "MODEL()", "VOLTA()", "CURRE()",
                                       "POWPP()", "POWPQ()", "CORUU()", "COS_f()", "FREQU()", "ET0PE()",
                                       "ET0PI()", "ET0QE()", "ET0QI()", "TIME_()", "DATE_()"};

// The window's pass: false at the first failure.
bool Ce303Pass(electricity::Ce303Session& session, TZVDConnection& connection) {
  connection.AdapterPurge();
  if (!session.SignOn(session.AddressText) || !session.SelectProgrammingMode()) return false;
  // Every read answers with its value (the simulator knows them all).
  for (const char* read : kCe303Reads)
    if (!session.ReadParam(read) || session.GetOperand(0).empty()) return false;
  return session.SendBreak();
}

void BM_Ce303Poll(benchmark::State& state) {
  MeterBenchLine<sim::Ce303Meter> line(kCe303BenchCom, Ce303Heard);
  if (!line.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  TRawRS232Connection connection;
  std::string error;
  electricity::Ce303Session session(&connection, kCe303BenchCom, nullptr,
                                    [&error](const std::string& text) { error = text; });
  // The first pass sets the channel's speed.
  if (!Ce303Pass(session, connection)) {
    state.SkipWithError(error.empty() ? "the CE303 poll failed" : error.c_str());
    return;
  }
  line.TakeHeard();
  double cpu = 0, wall = 0;
  size_t exchanges = 0;
  for (auto _ : state) {
    const double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
    if (!Ce303Pass(session, connection)) {
      state.SkipWithError(error.empty() ? "the CE303 poll failed" : error.c_str());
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
BENCHMARK(BM_Ce303Poll)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Ce303MemoryOverTenThousandPolls(benchmark::State& state) {
  MeterBenchLine<sim::Ce303Meter> line(kCe303BenchCom, Ce303Heard);
  if (!line.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  TRawRS232Connection connection;
  std::string error;
  electricity::Ce303Session session(&connection, kCe303BenchCom, nullptr,
                                    [&error](const std::string& text) { error = text; });
  if (!session.SignOn(session.AddressText) || !session.SelectProgrammingMode()) {
    state.SkipWithError(error.empty() ? "no sign-on" : error.c_str());
    return;
  }
  long before = 0, after = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
      if (i == 100) before = ResidentKb();
      if (!session.ReadParam("VOLTA()")) {
        state.SkipWithError(error.empty() ? "the read failed" : error.c_str());
        return;
      }
      line.TakeHeard();
    }
    after = ResidentKb();
  }
  session.SendBreak();
  state.counters["rss_kb_after_100"] = static_cast<double>(before);
  state.counters["rss_kb_after_10000"] = static_cast<double>(after);
}
BENCHMARK(BM_Ce303MemoryOverTenThousandPolls)->Unit(benchmark::kMillisecond)->Iterations(1);

size_t Cc101Heard(sim::Cc101Meter& meter) {
  const size_t n = static_cast<size_t>(meter.requests);
  meter.requests = 0;
  return n;
}

// The window's pass of every parameter step, the values decoded as the
// window shows them; false at the first failure.
bool Cc101Pass(electricity::Cc101Session& session, size_t* texts) {
  if (!session.OpenOrPurge(nullptr)) return false;
  for (int step = 1; step <= electricity::kCc101Steps; ++step) {
    session.BuildRequest(step);
    session.Answer = CC101_ANSWER{};
    if (!session.Exchange(8, electricity::Cc101StepOf(step)->length)) return false;
    *texts += electricity::Cc101DecodeStep(step, session.Answer, ',').size();
  }
  return true;
}

void BM_Cc101Poll(benchmark::State& state) {
  MeterBenchLine<sim::Cc101Meter> line(kCc101BenchCom, Cc101Heard);
  if (!line.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  TRawRS232Connection connection;
  std::string error;
  electricity::Cc101Session session(&connection, kCc101BenchCom, nullptr,
                                    [&error](const std::string& text) { error = text; });
  session.MeterAddress = 32;
  size_t texts = 0;
  if (!Cc101Pass(session, &texts)) {
    state.SkipWithError(error.empty() ? "the CC101 poll failed" : error.c_str());
    return;
  }
  line.TakeHeard();
  double cpu = 0, wall = 0;
  size_t exchanges = 0;
  for (auto _ : state) {
    const double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
    if (!Cc101Pass(session, &texts)) {
      state.SkipWithError(error.empty() ? "the CC101 poll failed" : error.c_str());
      return;
    }
    cpu += ThreadCpuSeconds() - c0;
    wall += WallSeconds() - w0;
    exchanges += line.TakeHeard();
  }
  state.counters["exchanges_per_poll"] = static_cast<double>(exchanges) / static_cast<double>(state.iterations());
  state.counters["wall_ms_per_exchange"] = wall * 1e3 / static_cast<double>(exchanges);
  state.counters["own_cpu_ms_per_exchange"] = cpu * 1e3 / static_cast<double>(exchanges);
  benchmark::DoNotOptimize(texts);
}
BENCHMARK(BM_Cc101Poll)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Cc101MemoryOverTenThousandPolls(benchmark::State& state) {
  MeterBenchLine<sim::Cc101Meter> line(kCc101BenchCom, Cc101Heard);
  if (!line.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  TRawRS232Connection connection;
  std::string error;
  electricity::Cc101Session session(&connection, kCc101BenchCom, nullptr,
                                    [&error](const std::string& text) { error = text; });
  session.MeterAddress = 32;
  if (!session.OpenOrPurge(nullptr)) {
    state.SkipWithError(error.c_str());
    return;
  }
  long before = 0, after = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
      if (i == 100) before = ResidentKb();
      session.BuildRequest(1);
      session.Answer = CC101_ANSWER{};
      if (!session.Exchange(8, electricity::Cc101StepOf(1)->length)) {
        state.SkipWithError(error.empty() ? "the exchange failed" : error.c_str());
        return;
      }
    }
    after = ResidentKb();
  }
  state.counters["rss_kb_after_100"] = static_cast<double>(before);
  state.counters["rss_kb_after_10000"] = static_cast<double>(after);
}
BENCHMARK(BM_Cc101MemoryOverTenThousandPolls)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
