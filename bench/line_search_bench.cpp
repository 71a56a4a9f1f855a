// The classic search of a controller's line (addresses 1 to 255, five
// devices answering) through the serial controller connection, with the
// controller simulator and its line-bus model on a pseudo-terminal, next to
// the least a program can do on the same kind of line:
//   BM_RawEchoRoundTrip     one byte out, one byte back, against a bare echo
//                           peer (write, poll, read on a non-blocking fd);
//   BM_RawSearchBytes       the byte sequence of one search played raw
//                           against the simulator (no protocol checks);
//   BM_ClassicLineSearch255 the connection's search;
//   BM_BurstPoll            the command window's burst of back-to-back
//                           requests to one device.
// Counters: round_trips (per second), us_per_rt (wall time per round trip),
// own_cpu_us_per_rt (CPU time of the program's thread per round trip); for
// the search also us_per_address and own_cpu_us_per_address, for the burst
// requests (per second). The last lines give the ratio of the medians per
// round trip of the search to the raw bytes.
//
//   ./line_search_bench [--benchmark_repetitions=9]
//
// links: ormix_lines

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "benchmark_flags.h"
#include "round_trips.h"
#include "lines/raw_commands.h"
#include "link/serial_controller_connection.h"
#include "paired_main.h"
#include "platform/serial_device.h"
#include "sim/controller_sim.h"
#include "sim/line_bus_sim.h"
#include "site/found_device_list.h"

namespace {

constexpr int kAddresses = 255;

// The simulator with its line on a pty, and a connection on the slave side.
struct SimLine {
  static constexpr int kCom = 232;
  sim::ControllerSim controller{240};
  sim::LineBusSim line;
  sim::SimPty pty{controller};
  SimLine() {
    line.AttachTo(controller);
    for (uint8_t address : {3, 17, 64, 128, 250}) line.SetDevice(address, sim::PlainDevice(45, 0x0304));
    auto map = sys::GetComPortMap();
    map[kCom] = pty.SlavePath();
    sys::SetComPortMap(map);
  }
  bool Connect(TRS232Connection& c) {
    if (!pty.ok() || !c.Open() || !c.Connect()) return false;
    c.SetVersionNumber(240);
    controller.ClearTranscript();
    line.ClearTranscript();
    return true;
  }
  // The bytes the controller received since the transcript was cleared.
  std::vector<uint8_t> Received() {
    std::vector<uint8_t> bytes;
    for (const auto& e : controller.Transcript()) bytes.push_back(e.received);
    return bytes;
  }
};

void BM_RawEchoRoundTrip(benchmark::State& state) { RawEchoRoundTrips(state); }

// The bytes of one search, recorded once from the connection's own search.
std::vector<uint8_t> SearchBytes() {
  static std::vector<uint8_t> bytes;
  if (!bytes.empty()) return bytes;
  SimLine line;
  TRS232Connection c(std::to_string(SimLine::kCom));
  if (!line.Connect(c)) return bytes;
  TRUFSearchList list(260);
  c.SearchLineDevices(&list);
  bytes = line.Received();
  return bytes;
}

void BM_RawSearchBytes(benchmark::State& state) {
  const std::vector<uint8_t> bytes = SearchBytes();
  SimLine line;
  if (bytes.empty() || !line.pty.ok()) {
    state.SkipWithError("no search recorded");
    return;
  }
  const int fd = OpenRawSlave(line.pty.SlavePath());
  if (fd < 0) {
    state.SkipWithError("cannot open the slave");
    return;
  }
  double wall0 = WallSeconds(), cpu0 = ThreadCpuSeconds();
  double trips = 0;
  uint8_t in = 0;
  for (auto _ : state) {
    for (uint8_t b : bytes) {
      // A byte the controller does not answer (the end of a status read
      // that found no answer) costs the raw loop its poll time-out, so
      // only answered bytes count; the raw loop goes on regardless.
      if (RawRoundTrip(fd, b, &in)) ++trips;
    }
    line.controller.ClearTranscript();
    line.line.ClearTranscript();
  }
  SetRoundTripCounters(state, trips, WallSeconds() - wall0, ThreadCpuSeconds() - cpu0);
  ::close(fd);
}

void BM_ClassicLineSearch255(benchmark::State& state) {
  SimLine line;
  TRS232Connection c(std::to_string(SimLine::kCom));
  if (!line.Connect(c)) {
    state.SkipWithError(c.GetLastErrorText().c_str());
    return;
  }
  TRUFSearchList list(260);
  double wall0 = WallSeconds(), cpu0 = ThreadCpuSeconds();
  double trips = 0, searches = 0;
  for (auto _ : state) {
    list.Clear();
    if (c.SearchLineDevices(&list) != 5) {
      state.SkipWithError("the search did not find the five devices");
      break;
    }
    trips += static_cast<double>(line.controller.Transcript().size());
    ++searches;
    line.controller.ClearTranscript();
    line.line.ClearTranscript();
  }
  const double wall = WallSeconds() - wall0, cpu = ThreadCpuSeconds() - cpu0;
  SetRoundTripCounters(state, trips, wall, cpu);
  state.counters["us_per_address"] = wall / (searches * kAddresses) * 1e6;
  state.counters["own_cpu_us_per_address"] = cpu / (searches * kAddresses) * 1e6;
}

void BM_BurstPoll(benchmark::State& state) {
  SimLine line;
  TRS232Connection c(std::to_string(SimLine::kCom));
  if (!line.Connect(c)) {
    state.SkipWithError(c.GetLastErrorText().c_str());
    return;
  }
  double requests = 0;
  for (auto _ : state) {
    const lines::BurstResult r = lines::RunBurst(c, 3, 0, 255, 500);
    if (r.failures != 0) {
      state.SkipWithError("requests failed");
      break;
    }
    requests += r.answers;
    line.controller.ClearTranscript();
    line.line.ClearTranscript();
  }
  state.counters["requests"] = benchmark::Counter(requests, benchmark::Counter::kIsRate);
}

}  // namespace

ORMIX_BENCHMARK(BM_RawEchoRoundTrip)->UseRealTime()->MinTime(0.5);
ORMIX_BENCHMARK(BM_RawSearchBytes)->UseRealTime()->MinTime(0.5);
ORMIX_BENCHMARK(BM_ClassicLineSearch255)->UseRealTime()->MinTime(0.5);
ORMIX_BENCHMARK(BM_BurstPoll)->UseRealTime()->MinTime(0.5);

int main(int argc, char** argv) {
  return paired::RunPaired(argc, argv,
                           {{"BM_ClassicLineSearch255", "BM_RawSearchBytes"},
                            {"BM_RawSearchBytes", "BM_RawEchoRoundTrip"}});
}
