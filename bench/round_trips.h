#pragma once
// What the benchmarks of exchanges over a pseudo-terminal share: the
// counters per round trip, the raw echo loop they are measured against, and
// the slave side opened raw for playing a byte sequence against a simulator.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "echo_line.h"

// round_trips (per second), us_per_rt (wall time per round trip) and
// own_cpu_us_per_rt (CPU time of the program's thread per round trip).
inline void SetRoundTripCounters(benchmark::State& state, double round_trips, double wall, double cpu) {
  state.counters["round_trips"] = benchmark::Counter(round_trips, benchmark::Counter::kIsRate);
  state.counters["us_per_rt"] = wall / round_trips * 1e6;
  state.counters["own_cpu_us_per_rt"] = cpu / round_trips * 1e6;
}

// The slave side of a pty, non-blocking and raw; -1 when it cannot be opened.
inline int OpenRawSlave(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  termios raw{};
  ::tcgetattr(fd, &raw);
  cfmakeraw(&raw);
  ::tcsetattr(fd, TCSANOW, &raw);
  return fd;
}

// One byte out, one byte back against a bare echo peer at 19200 baud, per
// iteration, with the round-trip counters.
inline void RawEchoRoundTrips(benchmark::State& state) {
  EchoLine line(B19200);
  if (!line.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  const int fd = ::open(line.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    state.SkipWithError("cannot open the slave");
    return;
  }
  double wall0 = WallSeconds(), cpu0 = ThreadCpuSeconds();
  double trips = 0;
  uint8_t in = 0;
  for (auto _ : state) {
    if (!RawRoundTrip(fd, 0x41, &in)) {
      state.SkipWithError("no echo");
      break;
    }
    ++trips;
    benchmark::DoNotOptimize(in);
  }
  SetRoundTripCounters(state, trips, WallSeconds() - wall0, ThreadCpuSeconds() - cpu0);
  ::close(fd);
}
