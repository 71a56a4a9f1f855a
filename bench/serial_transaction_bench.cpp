// Round trip of one byte over a pseudo-terminal against an echo peer:
// COM::Transaction next to the least a program can do on the same line
// (write, poll, read on a non-blocking descriptor).
//
//   ./serial_transaction_bench --benchmark_repetitions=5

#include <benchmark/benchmark.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "foundation/serial_port.h"
#include "platform/serial_device.h"

namespace {

// A pty pair whose master side echoes every byte until destruction.
class EchoLine {
 public:
  EchoLine() {
    struct termios raw {};
    cfmakeraw(&raw);
    cfsetspeed(&raw, B115200);
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0) return;
    path_ = name;
    if (::pipe2(stop_, O_CLOEXEC) != 0) return;
    echo_ = std::thread([this] { Run(); });
  }
  ~EchoLine() {
    if (echo_.joinable()) {
      (void)!::write(stop_[1], "x", 1);
      echo_.join();
    }
    for (int fd : {master_, slave_, stop_[0], stop_[1]})
      if (fd >= 0) ::close(fd);
  }
  bool ok() const { return echo_.joinable(); }
  const std::string& path() const { return path_; }

 private:
  void Run() {
    unsigned char buf[256];
    for (;;) {
      struct pollfd p[2] = {{master_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0 && errno != EINTR) return;
      if (p[1].revents) return;
      if (!(p[0].revents & POLLIN)) continue;
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n > 0) (void)!::write(master_, buf, static_cast<size_t>(n));
    }
  }

  int master_ = -1, slave_ = -1;
  int stop_[2] = {-1, -1};
  std::string path_;
  std::thread echo_;
};

void BM_RawWritePollRead(benchmark::State& state) {
  EchoLine line;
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
  EchoLine line;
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
