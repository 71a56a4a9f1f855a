// The engineering controllers' exchanges against their simulators on a
// pseudo-terminal: an ECL Comfort 210 register read, an APC Smart-UPS poll,
// a VELGUR-020 read (without its answer pause) and a ZOT pump block state
// poll through the controller simulator's line, each with the wall time and
// the calling thread's own CPU time (the program's work beyond waiting for
// the device: frames, checks, texts and the system calls of the exchange;
// target under 1 ms), and the resident set over 10,000 ECL reads and 1,000 ZOT
// polls (flat memory).

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "benchmark_flags.h"
#include "echo_line.h"
#include "engineering/apc_session.h"
#include "engineering/ecl_session.h"
#include "engineering/velgur_session.h"
#include "engineering/zot_session.h"
#include "link/raw_serial_connection.h"
#include "link/serial_controller_connection.h"
#include "platform/serial_device.h"
#include "resident_set.h"
#include "sim/apc_ups_sim.h"
#include "sim/controller_sim.h"
#include "sim/ecl_regulator_sim.h"
#include "sim/line_bus_sim.h"
#include "sim/velgur_regulator_sim.h"
#include "sim/zot_block_sim.h"

namespace {

// Each benchmark here puts a device simulator behind a pseudo-terminal, enters the terminal's path
// in the process-wide COM map and lets an ordinary session or connection open that COM number. The
// simulator answers on the echo line's thread, while the benchmark thread sends requests and
// waits. A mutex therefore guards the device whenever the benchmark clears its logs between
// measurements. All lines share one COM number, so each new line replaces the path of the one
// before it, and a line has to be built before its port is opened.
constexpr int kEngBenchCom = 146;

// A device simulator behind a pseudo-terminal mapped as the bench's COM.
template <class Device>
class EngBenchLine {
 public:
  explicit EngBenchLine(speed_t speed) : line_(speed, [this](const uint8_t* b, size_t n) { return Answer(b, n); }) {
    if (!line_.ok()) return;
    // The current map is copied and extended, so COM numbers mapped elsewhere in the process keep
    // their paths.
    std::map<int, std::string> map = sys::GetComPortMap();
    map[kEngBenchCom] = line_.path();
    sys::SetComPortMap(map);
  }
  bool ok() const { return line_.ok(); }
  Device& device() { return device_; }
  // For callers that touch device() once requests have been sent, since Answer may be using it on
  // the other thread.
  std::mutex& mutex() { return mutex_; }

 private:
  // Runs on the echo line's thread. The bytes are whatever one read returned, at most 256, so a
  // request can arrive in pieces.
  std::vector<uint8_t> Answer(const uint8_t* bytes, size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    return device_.Take(std::vector<uint8_t>(bytes, bytes + count));
  }
  // The order of these members matters: line_ comes last, so its thread starts after the mutex and
  // device exist and is joined before they are destroyed.
  std::mutex mutex_;
  Device device_;
  EchoLine line_;
};

// Gives the controller simulator the Take interface EngBenchLine expects, with a ZOT block
// attached as device 40 on its line. The block is kept as a shared pointer so the benchmark can
// clear its record later.
struct EngControllerDevice {
  EngControllerDevice() : controller(250) {
    line.AttachTo(controller, false);
    block = sim::ZotBlock(40);
    line.SetDevice(40, sim::BlockDevice(block));
  }
  std::vector<uint8_t> Take(const std::vector<uint8_t>& bytes) { return controller.Feed(bytes); }
  sim::ControllerSim controller;
  sim::LineBusSim line;
  std::shared_ptr<sim::BlockState> block;
};

// Takes totals in seconds and gives milliseconds per exchange: 0.5 s over 500 exchanges is 1 ms. n
// must not be zero.
void EngReport(benchmark::State& state, double cpu, double wall, size_t n) {
  state.counters["wall_ms_per_exchange"] = wall * 1e3 / static_cast<double>(n);
  state.counters["own_cpu_ms_per_exchange"] = cpu * 1e3 / static_cast<double>(n);
}

void BM_EclRegisterRead(benchmark::State& state) {
  EngBenchLine<sim::EclRegulator> line(B38400);
  for (uint16_t a = 11000; a < 11300; ++a) line.device().registers[a] = a;
  TRawRS232Connection connection;
  engineering::EclSession session;
  session.connection = &connection;
  session.port = kEngBenchCom;
  session.timeout = 1000;
  if (!line.ok() || !session.InitPort()) {
    state.SkipWithError("no line");
    return;
  }
  double cpu = 0, wall = 0;
  size_t n = 0;
  for (auto _ : state) {
    // The simulator's work runs on another thread, so it counts in the wall time but not in the
    // CPU time.
    const double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
    for (uint16_t r = 11001; r < 11101; ++r) {
      uint16_t value = 0;
      if (session.ReadRegister(r, &value) != engineering::EclSession::Result::kOk) {
        state.SkipWithError("no answer");
        return;
      }
      ++n;
    }
    cpu += ThreadCpuSeconds() - c0;
    wall += WallSeconds() - w0;
    // Clearing comes after both clocks are read, so neither the lock nor the clearing enters the
    // counters.
    std::lock_guard<std::mutex> lock(line.mutex());
    line.device().requests.clear();
  }
  EngReport(state, cpu, wall, n);
}
ORMIX_BENCHMARK(BM_EclRegisterRead)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EclMemoryOverTenThousandReads(benchmark::State& state) {
  EngBenchLine<sim::EclRegulator> line(B38400);
  line.device().registers[11177] = 90;
  TRawRS232Connection connection;
  engineering::EclSession session;
  session.connection = &connection;
  session.port = kEngBenchCom;
  session.timeout = 1000;
  if (!line.ok() || !session.InitPort()) {
    state.SkipWithError("no line");
    return;
  }
  long before = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
      // The baseline is taken after 100 reads, so that first-use allocations don't count as
      // growth.
      if (i == 100) before = ResidentKb();
      uint16_t value = 0;
      session.ReadRegister(11178, &value);
      // The simulator lives in this process, so its request log would show up as growth if it were
      // left to pile up.
      if (i % 1000 == 0) {
        std::lock_guard<std::mutex> lock(line.mutex());
        line.device().requests.clear();
      }
    }
  }
  state.counters["rss_growth_kb"] = static_cast<double>(ResidentKb() - before);
}
// One iteration only: the baseline is taken anew in each.
ORMIX_BENCHMARK(BM_EclMemoryOverTenThousandReads)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ApcPoll(benchmark::State& state) {
  EngBenchLine<sim::ApcUps> line(B2400);
  TRawRS232Connection connection;
  engineering::ApcSession session;
  session.connection = &connection;
  session.port = kEngBenchCom;
  uint64_t clock = 0;
  // Every call moves this clock on by 2 s, so intervals measured with it pass without real
  // waiting.
  session.now_ms = [&clock] { return clock += 2000; };
  if (!line.ok() || !session.Tick() || session.errors != 0) {
    state.SkipWithError("no UPS");
    return;
  }
  double cpu = 0, wall = 0;
  size_t n = 0;
  for (auto _ : state) {
    const double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
    session.Poll();
    cpu += ThreadCpuSeconds() - c0;
    wall += WallSeconds() - w0;
    // The counter is read after Poll: a poll that leaves it at 1 counts as 9 exchanges, others as
    // 3.
    n += session.poll_counter == 1 ? 9 : 3;
    std::lock_guard<std::mutex> lock(line.mutex());
    line.device().heard.clear();
  }
  EngReport(state, cpu, wall, n);
}
ORMIX_BENCHMARK(BM_ApcPoll)->Unit(benchmark::kMillisecond)->Iterations(12);

void BM_VelgurRead(benchmark::State& state) {
  EngBenchLine<sim::VelgurRegulators> line(B57600);
  TRawRS232Connection connection;
  engineering::VelgurSession session;
  session.connection = &connection;
  session.port = kEngBenchCom;
  session.address = 5;
  session.pause_ms = 0;
  // This first read checks that the regulator answers, and stays out of the measured totals.
  if (!line.ok() || !session.ReadParameters(nullptr)) {
    state.SkipWithError("no regulator");
    return;
  }
  double cpu = 0, wall = 0;
  size_t n = 0;
  for (auto _ : state) {
    const double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
    session.ReadParameters(nullptr);
    cpu += ThreadCpuSeconds() - c0;
    wall += WallSeconds() - w0;
    // One ReadParameters counts as 7 exchanges, so ten iterations divide the totals by 70.
    n += 7;
    std::lock_guard<std::mutex> lock(line.mutex());
    line.device().requests.clear();
  }
  EngReport(state, cpu, wall, n);
}
ORMIX_BENCHMARK(BM_VelgurRead)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ZotStatePoll(benchmark::State& state) {
  EngBenchLine<EngControllerDevice> line(B115200);
  TRS232Connection connection(std::to_string(kEngBenchCom));
  if (!line.ok() || !connection.Open() || !connection.Connect()) {
    state.SkipWithError("no controller");
    return;
  }
  connection.SetVersionNumber(250);
  engineering::ZotSession session;
  session.connection = &connection;
  // Must match the block number set in EngControllerDevice.
  session.address = 40;
  session.attempts = 2;
  double cpu = 0, wall = 0;
  size_t n = 0;
  long before = 0;
  int polls = 0;
  for (auto _ : state) {
    const double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
    const engineering::ZotState s = session.PollState(true);
    cpu += ThreadCpuSeconds() - c0;
    wall += WallSeconds() - w0;
    if (!s.signals_read) {
      state.SkipWithError("no block");
      return;
    }
    n += 12;
    // At least 100 polls are needed for this baseline; with fewer, before stays 0 and the whole
    // resident set is reported as growth.
    if (++polls == 100) before = ResidentKb();
    // With 1000 iterations this clears at polls 500 and 1000, the last time just before the final
    // resident-set reading.
    if (polls % 500 == 0) {
      std::lock_guard<std::mutex> lock(line.mutex());
      line.device().block->ClearTaken();
    }
  }
  EngReport(state, cpu, wall, n);
  state.counters["rss_growth_kb"] = static_cast<double>(ResidentKb() - before);
  state.counters["series_points"] = static_cast<double>(session.series[engineering::kZotUA].size());
}
ORMIX_BENCHMARK(BM_ZotStatePoll)->Unit(benchmark::kMillisecond)->Iterations(1000);

}  // namespace

BENCHMARK_MAIN();
