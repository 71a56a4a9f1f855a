#pragma once
// A pseudo-terminal pair whose master side echoes every byte until
// destruction: the bare peer the benchmarks measure the least a program can
// do on a serial line against; that least (RawRoundTrip) and the clocks the
// benchmarks count with.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class EchoLine {
 public:
  // What the peer sends back for the bytes it read; empty: nothing.
  using Responder = std::function<std::vector<uint8_t>(const uint8_t* bytes, size_t count)>;

  // Without a responder every byte is echoed.
  explicit EchoLine(speed_t speed, Responder respond = nullptr) : respond_(std::move(respond)) {
    termios raw{};
    cfmakeraw(&raw);
    cfsetspeed(&raw, speed);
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
  EchoLine(const EchoLine&) = delete;
  EchoLine& operator=(const EchoLine&) = delete;

  bool ok() const { return echo_.joinable(); }
  // The slave side, for the program to open as its serial port.
  const std::string& path() const { return path_; }

 private:
  void Run() {
    unsigned char buf[256];
    for (;;) {
      pollfd p[2] = {{master_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0 && errno != EINTR) return;
      if (p[1].revents) return;
      if (!(p[0].revents & POLLIN)) continue;
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) continue;
      if (!respond_) {
        (void)!::write(master_, buf, static_cast<size_t>(n));
        continue;
      }
      const std::vector<uint8_t> out = respond_(buf, static_cast<size_t>(n));
      if (!out.empty()) (void)!::write(master_, out.data(), out.size());
    }
  }

  Responder respond_;
  int master_ = -1, slave_ = -1;
  int stop_[2] = {-1, -1};
  std::string path_;
  std::thread echo_;
};

// One byte out, one byte back on a non-blocking descriptor: write, poll,
// read. False when nothing came within 500 ms.
inline bool RawRoundTrip(int fd, uint8_t out, uint8_t* in) {
  if (::write(fd, &out, 1) != 1) return false;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 500) <= 0) return false;
    if (::read(fd, in, 1) == 1) return true;
  }
}

// CPU time of the calling thread and wall clock, in seconds.
inline double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

inline double WallSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}
