/*
 * Serves one loopback TCP connection at a time on a thread of its own. Listen sets up the
 * listening socket and a wake pipe, then starts Serve, which accepts a connection and stays in
 * ServeConnection until that ends. Both wait in poll on their socket and on the pipe, so the byte
 * Stop writes ends either wait. Nobody reads that byte: the pipe stays readable, and Serve also
 * returns once ServeConnection has.
 */
#include "sim/sim_tcp_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace sim {

bool SimWriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished peer
    // into an error return instead of a SIGPIPE that would end the program.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool SimTcpListener::Listen(uint16_t port, Handler handler) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listener_ < 0) return false;
  const int yes = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  socklen_t len = sizeof addr;
  // With port 0 the kernel picks the port, and getsockname writes it back into addr for port_. The
  // pipe comes last, so a failure here leaves only the listener to close.
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 4) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || ::pipe(wake_) != 0) {
    ::close(listener_);
    listener_ = -1;
    return false;
  }
  port_ = ntohs(addr.sin_port);
  handler_ = std::move(handler);
  // Started last, because Serve uses the listener, the pipe and handler_ at once.
  thread_ = std::thread([this] { Serve(); });
  return true;
}

// May be called again: a joined thread is no longer joinable and closed descriptors become -1. The
// join comes before the closing, so the thread never polls a closed descriptor.
void SimTcpListener::Stop() {
  if (thread_.joinable()) {
    const char byte = 1;
    (void)!::write(wake_[1], &byte, 1);
    thread_.join();
  }
  for (int* fd : {&listener_, &wake_[0], &wake_[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

void SimTcpListener::Serve() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) return;
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) continue;
    ++accepts_;
    ++open_;
    ServeConnection(fd);
    ::close(fd);
    --open_;
  }
}

void SimTcpListener::ServeConnection(int fd) {
  std::vector<uint8_t> pending;
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 || fds[1].revents) return;
    uint8_t buffer[512];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    pending.insert(pending.end(), buffer, buffer + n);
    if (!handler_(fd, pending)) return;
  }
}

}  // namespace sim
