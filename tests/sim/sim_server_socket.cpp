/*
 * Gives a simulator an IPv4 server socket and one background thread that can be stopped while it
 * waits. The constructors bind, and Start launches the loop only if that worked. The loop must
 * wait through WaitReadable or Pause, since both watch the pipe that Stop writes to before it
 * joins the thread.
 */
#include "sim/sim_server_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace sim {

SimServerSocket::SimServerSocket(int type, uint16_t port, bool any_address, bool reuse_address) {
  Bind(type, htonl(any_address ? INADDR_ANY : INADDR_LOOPBACK), port, reuse_address);
}

SimServerSocket::SimServerSocket(int type, const char* address, uint16_t port) {
  in_addr a{};
  // inet_pton takes dotted numbers only, so a host name ends here with no socket opened.
  if (address == nullptr || ::inet_pton(AF_INET, address, &a) != 1) return;
  Bind(type, a.s_addr, port, false);
}

void SimServerSocket::Bind(int type, uint32_t address, uint16_t port, bool reuse_address) {
  int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  if (reuse_address) {
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = address;
  socklen_t len = sizeof a;
  // getsockname reads the port back, because port 0 lets the system choose one. The members are
  // set only after every step has worked.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || (type == SOCK_STREAM && ::listen(fd, 1) != 0) ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 || ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
  port_ = ntohs(a.sin_port);
}

SimServerSocket::~SimServerSocket() {
  Stop();
  if (fd_ >= 0) ::close(fd_);
  if (wake_[0] >= 0) ::close(wake_[0]);
  if (wake_[1] >= 0) ::close(wake_[1]);
}

void SimServerSocket::Start(std::function<void()> loop) {
  if (ok()) thread_ = std::thread(std::move(loop));
}

void SimServerSocket::Stop() {
  // The destructor calls Stop again after an explicit one; a joined thread is no longer joinable,
  // so the second call does nothing.
  if (thread_.joinable()) {
    uint8_t b = 1;
    (void)!::write(wake_[1], &b, 1);
    thread_.join();
  }
}

bool SimServerSocket::WaitReadable() {
  for (;;) {
    pollfd p[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A stop wins over waiting data. The byte in the pipe is never read, so later waits end at
    // once too.
    return !p[1].revents;
  }
}

bool SimServerSocket::Pause(uint32_t ms) {
  pollfd w{wake_[0], POLLIN, 0};
  // Zero means the time ran out with no stop, and true tells the loop to go on.
  return ::poll(&w, 1, static_cast<int>(ms)) <= 0;
}

void SimServerSocket::ServeDatagrams(
    const std::function<void(std::vector<uint8_t>& datagram, const sockaddr_in& from)>& handler) {
  std::vector<uint8_t> buffer(2048);
  while (WaitReadable()) {
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t got = ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (got < 0) continue;
    // The handler gets its own copy to change; a datagram longer than 2048 bytes arrives cut to
    // that length.
    std::vector<uint8_t> datagram(buffer.begin(), buffer.begin() + got);
    handler(datagram, from);
  }
}

bool SimServerSocket::SendTo(const uint8_t* data, size_t size, const sockaddr_in& to) {
  return ::sendto(fd_, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
         static_cast<ssize_t>(size);
}

}  // namespace sim
