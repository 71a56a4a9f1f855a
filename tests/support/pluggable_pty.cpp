#include "support/pluggable_pty.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/serial_device.h"
#include "support/event_pump.h"

namespace testsupport {

PluggablePty::PluggablePty(std::string device_path, Responder responder)
    : device_path_(std::move(device_path)), responder_(std::move(responder)) {
  if (::pipe2(stop_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) ADD_FAILURE() << "pipe2 failed";
  Plug();
}

PluggablePty::~PluggablePty() {
  Pull();
  if (mapped_) sys::SetComPortMap(saved_map_);
  for (int fd : stop_pipe_)
    if (fd >= 0) ::close(fd);
}

void PluggablePty::MapAsCom(int com_number) {
  std::map<int, std::string> map = sys::GetComPortMap();
  if (!mapped_) {
    saved_map_ = map;
    mapped_ = true;
  }
  map[com_number] = device_path_;
  sys::SetComPortMap(std::move(map));
}

bool PluggablePty::Plug() {
  struct termios raw {};
  cfmakeraw(&raw);
  cfsetspeed(&raw, B19200);
  char name[256] = {};
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, name, &raw, nullptr) != 0) {
    ADD_FAILURE() << "openpty failed: " << std::strerror(errno);
    return false;
  }
  // The slave is opened by the program under test; this end only needs it
  // until the name is there (a pseudo-terminal's slave may be closed and
  // opened again while its master stays).
  ::close(slave);
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  ::unlink(device_path_.c_str());
  if (::symlink(name, device_path_.c_str()) != 0) {
    ADD_FAILURE() << "symlink failed: " << std::strerror(errno);
    ::close(master);
    return false;
  }
  master_ = master;
  pulled_by_peer_ = false;
  peer_ = std::thread([this] { Run(); });
  return true;
}

void PluggablePty::CloseLine() {
  ::unlink(device_path_.c_str());
  const int master = master_.exchange(-1);
  if (master >= 0) ::close(master);
}

void PluggablePty::Pull() {
  if (peer_.joinable()) {
    const char stop = 1;
    (void)!::write(stop_pipe_[1], &stop, 1);
    peer_.join();
    char drain[16];
    while (::read(stop_pipe_[0], drain, sizeof drain) > 0) {
    }
  }
  CloseLine();
}

void PluggablePty::PullOnNextRequest() {
  // Bytes already on the line belong to the exchange before: the peer
  // takes (and answers) them first, so that the cut falls on the next
  // request and not on the tail of the last one. A line that never goes
  // quiet (a program writing on and on) is cut as it stands after the
  // hung-test bound.
  WaitUntil([this] {
    const int master = master_.load();
    int waiting = 0;
    if (master < 0 || ::ioctl(master, FIONREAD, &waiting) != 0) waiting = 0;
    return waiting == 0 && !handling_.load();
  });
  pull_on_request_ = true;
}

bool PluggablePty::WaitPulled(int timeout_ms) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!pulled_by_peer_.load()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool PluggablePty::PlugBack() {
  Pull();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.clear();
    chunks_ = 0;
  }
  return Plug();
}

std::vector<uint8_t> PluggablePty::Received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

size_t PluggablePty::Chunks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return chunks_;
}

void PluggablePty::Run() {
  uint8_t buf[4096];
  for (;;) {
    struct pollfd p[2] = {{master_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    const int rc = ::poll(p, 2, -1);
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0 || (p[1].revents & POLLIN) != 0) return;
    if ((p[0].revents & POLLIN) == 0) {
      handling_ = false;
      // No slave open yet (or between opens): the master reports a hang-up
      // until the program opens the line.
      if ((p[0].revents & (POLLHUP | POLLERR)) != 0) ::poll(&p[1], 1, 5);
      if ((p[1].revents & POLLIN) != 0) return;
      continue;
    }
    handling_ = true;
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) {
      handling_ = false;
      ::poll(&p[1], 1, 5);
      continue;
    }
    std::vector<uint8_t> chunk(buf, buf + n);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      received_.insert(received_.end(), chunk.begin(), chunk.end());
      ++chunks_;
    }
    if (pull_on_request_.exchange(false)) {
      // Pulled out with the request on the line: no answer ever comes.
      CloseLine();
      pulled_by_peer_ = true;
      handling_ = false;
      return;
    }
    std::vector<uint8_t> answer = responder_(chunk);
    size_t done = 0;
    while (done < answer.size()) {
      const ssize_t w = ::write(master_, answer.data() + done, answer.size() - done);
      if (w > 0) {
        done += static_cast<size_t>(w);
        continue;
      }
      if (w < 0 && errno != EAGAIN && errno != EINTR) break;
      struct pollfd o {master_, POLLOUT, 0};
      if (::poll(&o, 1, 1000) <= 0) break;
    }
    handling_ = false;
  }
}

}  // namespace testsupport
