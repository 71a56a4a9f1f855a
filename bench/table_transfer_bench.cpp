// The full 256-row equipment table read and written through the serial
// controller connection, with the controller simulator on a pseudo-terminal,
// next to the least a program can do on the same kind of line:
//   BM_RawEchoRoundTrip      one byte out, one byte back, against a bare echo
//                            peer (write, poll, read on a non-blocking fd);
//   BM_RawTableReadBytes     the byte sequence of a full table read played
//                            raw against the simulator (same peer, no
//                            protocol checks, no retries);
//   BM_ReadTable256 / BM_WriteTable256   the connection's transfers;
//   BM_ReadTable256SpyShown  the read with a controller spy sink registered
//                            (as while a spy window is shown); the plain
//                            read is the hidden case, whose hooks cost one
//                            atomic load each, so the ratio of the two bounds
//                            what the hooks add with the windows hidden.
// Counters: round_trips (per second), us_per_rt (wall time per round trip)
// and own_cpu_us_per_rt (CPU time of the program's thread per round trip).
// The benchmarks run interleaved in one process; the last lines give the
// ratio of the medians per round trip of each transfer to the raw bytes.
//
//   ./table_transfer_bench [--benchmark_repetitions=9]

#include <benchmark/benchmark.h>

#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "benchmark_flags.h"
#include "round_trips.h"
#include "controller_sim_line.h"
#include "paired_main.h"
#include "link/controller_connection.h"
#include "link/exchange_spy.h"
#include "link/serial_controller_connection.h"

namespace {

// Round trips of one table row: select (133, row, sum) and read (52, 8 data
// bytes, sum); of one row write: 51, 8 data bytes, sum.
constexpr int kReadRoundTripsPerRow = 3 + 10;
constexpr int kWriteRoundTripsPerRow = 10;

void BM_RawEchoRoundTrip(benchmark::State& state) { RawEchoRoundTrips(state); }

// The simulator on a pty and a connection on its slave side.
using SimLine = ControllerSimLine<231>;

void BM_RawTableReadBytes(benchmark::State& state) {
  SimLine line;
  if (!line.pty.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  const int fd = OpenRawSlave(line.pty.SlavePath());
  if (fd < 0) {
    state.SkipWithError("cannot open the slave");
    return;
  }
  // The bytes a table read sends, answers unchecked.
  std::vector<uint8_t> bytes;
  for (int r = 0; r < 256; ++r) {
    for (uint8_t b : {uint8_t{133}, static_cast<uint8_t>(r), static_cast<uint8_t>(r)}) bytes.push_back(b);
    bytes.push_back(52);
    for (int i = 0; i < 9; ++i) bytes.push_back(0xFF);
  }
  double wall0 = WallSeconds(), cpu0 = ThreadCpuSeconds();
  double trips = 0;
  uint8_t in = 0;
  for (auto _ : state) {
    for (uint8_t b : bytes) {
      if (!RawRoundTrip(fd, b, &in)) {
        state.SkipWithError("no answer");
        break;
      }
    }
    trips += static_cast<double>(bytes.size());
    line.controller.ClearTranscript();  // keeps the simulator's memory flat
  }
  SetRoundTripCounters(state, trips, WallSeconds() - wall0, ThreadCpuSeconds() - cpu0);
  ::close(fd);
}

// A spy sink that keeps what a shown window would get, without drawing.
struct CountingSpy : ControllerSpySink {
  void AddBytes(const uint8_t*, int32_t sent, const uint8_t*, int32_t received) override { bytes += sent + received; }
  void AddByte(uint8_t, uint16_t) override { ++bytes; }
  void AddText(const std::string& text) override { bytes += static_cast<int64_t>(text.size()); }
  int64_t bytes = 0;
};

void ReadTable256(benchmark::State& state) {
  SimLine line;
  TRS232Connection c(std::to_string(SimLine::kCom));
  if (!line.pty.ok() || !c.Open() || !c.Connect()) {
    state.SkipWithError(c.GetLastErrorText().c_str());
    return;
  }
  std::vector<SZvdRow> rows(256);
  double wall0 = WallSeconds(), cpu0 = ThreadCpuSeconds();
  double trips = 0;
  for (auto _ : state) {
    int32_t read = 0;
    if (!c.ReadTable(rows.data(), 0, 256, &read, false)) {
      state.SkipWithError(c.GetLastErrorText().c_str());
      break;
    }
    trips += 256.0 * kReadRoundTripsPerRow;
    line.controller.ClearTranscript();  // keeps the simulator's memory flat
  }
  SetRoundTripCounters(state, trips, WallSeconds() - wall0, ThreadCpuSeconds() - cpu0);
}

void BM_ReadTable256(benchmark::State& state) { ReadTable256(state); }

void BM_ReadTable256SpyShown(benchmark::State& state) {
  CountingSpy sink;
  spy::SetControllerSpySink(&sink);
  ReadTable256(state);
  spy::SetControllerSpySink(nullptr);
  benchmark::DoNotOptimize(sink.bytes);
}

void BM_WriteTable256(benchmark::State& state) {
  SimLine line;
  TRS232Connection c(std::to_string(SimLine::kCom));
  if (!line.pty.ok() || !c.Open() || !c.Connect()) {
    state.SkipWithError(c.GetLastErrorText().c_str());
    return;
  }
  std::vector<SZvdRow> rows(256);
  for (int i = 0; i < 256; ++i) {
    rows[i].number = static_cast<uint8_t>(i);
    rows[i].ADDR = static_cast<uint8_t>(i + 1);
    rows[i].TYPE = 1;
  }
  double wall0 = WallSeconds(), cpu0 = ThreadCpuSeconds();
  double trips = 0;
  for (auto _ : state) {
    int32_t written = 0;
    if (!c.WriteTable(rows.data(), 256, &written, false)) {
      state.SkipWithError(c.GetLastErrorText().c_str());
      break;
    }
    trips += 256.0 * kWriteRoundTripsPerRow;
    line.controller.ClearTranscript();  // keeps the simulator's memory flat
  }
  SetRoundTripCounters(state, trips, WallSeconds() - wall0, ThreadCpuSeconds() - cpu0);
}

}  // namespace

ORMIX_BENCHMARK(BM_RawEchoRoundTrip)->UseRealTime()->MinTime(0.5);
ORMIX_BENCHMARK(BM_RawTableReadBytes)->UseRealTime()->MinTime(0.5);
ORMIX_BENCHMARK(BM_ReadTable256)->UseRealTime()->MinTime(0.5);
ORMIX_BENCHMARK(BM_ReadTable256SpyShown)->UseRealTime()->MinTime(0.5);
ORMIX_BENCHMARK(BM_WriteTable256)->UseRealTime()->MinTime(0.5);

int main(int argc, char** argv) {
  return paired::RunPaired(argc, argv,
                           {{"BM_ReadTable256", "BM_RawTableReadBytes"},
                            {"BM_WriteTable256", "BM_RawTableReadBytes"},
                            {"BM_ReadTable256SpyShown", "BM_ReadTable256"}});
}
