// Round trip of one byte over a pseudo-terminal against an echo peer:
// COM::Transaction next to the least a program can do on the same line
// (write, poll, read on a non-blocking descriptor), interleaved in one
// process; the last line gives the ratio of their medians.
//
// BM_PulledAdapterPolls: the processor a window's poll spends while its
// adapter is pulled out: every 100 ms the poll opens the port of the raw
// serial connection (the global connection of the instrument windows) and
// reads an answer with a 100 ms time-out, as the windows do. The counter
// cpu_percent is the process's processor time over the wall time, in per
// cent of one processor (the goal: under 1).
//
//   ./serial_transaction_bench [--benchmark_repetitions=9]

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <ctime>
#include <string>
#include <unistd.h>

#include "benchmark_flags.h"
#include "echo_line.h"
#include "paired_main.h"
#include "foundation/serial_port.h"
#include "link/raw_serial_connection.h"
#include "platform/serial_device.h"
#include "platform/ticks.h"

namespace {

void BM_RawWritePollRead(benchmark::State& state) {
  EchoLine line(B115200);
  if (!line.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  const int fd = ::open(line.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    state.SkipWithError("cannot open the slave");
    return;
  }
  uint8_t in = 0;
  for (auto _ : state) {
    if (!RawRoundTrip(fd, 0x41, &in)) {
      state.SkipWithError("no echo");
      break;
    }
    benchmark::DoNotOptimize(in);
  }
  ::close(fd);
}

void BM_ComTransaction(benchmark::State& state) {
  EchoLine line(B115200);
  if (!line.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  constexpr int kCom = 230;
  auto map = sys::GetComPortMap();
  map[kCom] = line.path();
  sys::SetComPortMap(map);
  COM port;
  port.SetPortIndex(kCom - 1);
  port.baud_index = 11;
  if (!port.OpenByName()) {
    state.SkipWithError(port.GetErrorText().c_str());
    return;
  }
  const uint8_t out = 0x41;
  uint8_t in = 0;
  for (auto _ : state) {
    if (!port.Transaction(&out, 1, &in, 1, 500, false)) {
      state.SkipWithError("no echo");
      break;
    }
    benchmark::DoNotOptimize(in);
  }
  port.Close();
}

// The port's own descriptor, for the raw loop on the very same line.
class OpenCom : public COM {
 public:
  int Fd() const { return device_.fd(); }
};

// Both loops on one line and one echo peer, alternating in blocks of 32
// round trips: the load of a shared machine falls on both alike even within
// one repetition. Counters: the ratios of the port's wall and CPU time per
// round trip to the raw loop's.
void BM_ComToRawAlternating(benchmark::State& state) {
  EchoLine line(B115200);
  if (!line.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  constexpr int kCom = 232;
  auto map = sys::GetComPortMap();
  map[kCom] = line.path();
  sys::SetComPortMap(map);
  OpenCom port;
  port.SetPortIndex(kCom - 1);
  port.baud_index = 11;
  if (!port.OpenByName()) {
    state.SkipWithError(port.GetErrorText().c_str());
    return;
  }
  const int fd = port.Fd();
  constexpr int kBlock = 32;
  double com_wall = 0, com_cpu = 0, raw_wall = 0, raw_cpu = 0;
  const uint8_t out = 0x41;
  uint8_t in = 0;
  for (auto _ : state) {
    double w = WallSeconds(), c = ThreadCpuSeconds();
    for (int i = 0; i < kBlock; ++i) {
      if (!port.Transaction(&out, 1, &in, 1, 500, false)) state.SkipWithError("no echo");
    }
    com_wall += WallSeconds() - w;
    com_cpu += ThreadCpuSeconds() - c;
    w = WallSeconds();
    c = ThreadCpuSeconds();
    for (int i = 0; i < kBlock; ++i) {
      if (!RawRoundTrip(fd, out, &in)) state.SkipWithError("no echo");
    }
    raw_wall += WallSeconds() - w;
    raw_cpu += ThreadCpuSeconds() - c;
    benchmark::DoNotOptimize(in);
  }
  if (raw_wall > 0 && raw_cpu > 0) {
    state.counters["wall_ratio"] = com_wall / raw_wall;
    state.counters["cpu_ratio"] = com_cpu / raw_cpu;
  }
  port.Close();
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

void BM_PulledAdapterPolls(benchmark::State& state) {
  // The adapter: a pseudo-terminal under a device name of its own, as
  // /dev/ttyUSB0 names a USB adapter.
  char folder[] = "/tmp/pulled_adapter_XXXXXX";
  if (::mkdtemp(folder) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string device = std::string(folder) + "/ttyUSB0";
  termios raw{};
  cfmakeraw(&raw);
  int master = -1, slave = -1;
  char name[256] = {};
  if (::openpty(&master, &slave, name, &raw, nullptr) != 0 || ::symlink(name, device.c_str()) != 0) {
    state.SkipWithError("no pseudo-terminal");
    ::rmdir(folder);
    return;
  }
  ::close(slave);
  constexpr int kCom = 234;
  auto map = sys::GetComPortMap();
  map[kCom] = device;
  sys::SetComPortMap(map);
  TRawRS232Connection connection;
  if (!connection.AdapterOpen(kCom, 7, 0, 0, 0)) {
    state.SkipWithError("the port did not open");
  } else {
    connection.SetTimeout(100);
    // Pulled out: the far end goes and so does the name.
    ::close(master);
    master = -1;
    ::unlink(device.c_str());
    constexpr uint64_t kPollMs = 100;
    const double cpu0 = ProcessCpuSeconds(), wall0 = WallSeconds();
    uint8_t answer[8] = {};
    for (auto _ : state) {
      const uint64_t slot_end = sys::GetTickCount64() + kPollMs;
      if (connection.AdapterOpen(kCom, 7, 0, 0, 0)) benchmark::DoNotOptimize(connection.AdapterRead(answer, 8));
      const uint64_t now = sys::GetTickCount64();
      if (now < slot_end) sys::Sleep(static_cast<uint32_t>(slot_end - now));
    }
    const double wall = WallSeconds() - wall0;
    if (wall > 0) state.counters["cpu_percent"] = 100.0 * (ProcessCpuSeconds() - cpu0) / wall;
  }
  if (master >= 0) ::close(master);
  ::unlink(device.c_str());
  ::rmdir(folder);
}

}  // namespace

ORMIX_BENCHMARK(BM_PulledAdapterPolls)->UseRealTime()->Iterations(20);
ORMIX_BENCHMARK(BM_ComToRawAlternating)->UseRealTime()->MinTime(0.2);
ORMIX_BENCHMARK(BM_RawWritePollRead)->UseRealTime()->MinTime(0.1);
ORMIX_BENCHMARK(BM_ComTransaction)->UseRealTime()->MinTime(0.1);

int main(int argc, char** argv) {
  return paired::RunPaired(argc, argv, {{"BM_ComTransaction", "BM_RawWritePollRead"}});
}
