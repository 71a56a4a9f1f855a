// Round trip of one byte over a pseudo-terminal against an echo peer:
// COM::Transaction next to the least a program can do on the same line
// (write, poll, read on a non-blocking descriptor).
//
//   ./serial_transaction_bench --benchmark_repetitions=5

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

#include "echo_line.h"
#include "foundation/serial_port.h"
#include "platform/serial_device.h"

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
  unsigned char out = 0x41, in = 0;
  for (auto _ : state) {
    if (::write(fd, &out, 1) != 1) {
      state.SkipWithError("write failed");
      break;
    }
    for (;;) {
      struct pollfd p {fd, POLLIN, 0};
      if (::poll(&p, 1, 500) <= 0) {
        state.SkipWithError("no echo");
        break;
      }
      if (::read(fd, &in, 1) == 1) break;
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

}  // namespace

BENCHMARK(BM_RawWritePollRead)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ComTransaction)->UseRealTime()->MinTime(1.0);

BENCHMARK_MAIN();
