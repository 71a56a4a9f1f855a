/*
 * Wraps Linux IPv4 sockets behind calls that report failures as Winsock error codes. Functions
 * with a wsa_error parameter clear it on entry and fill it on failure, while the return value
 * carries the outcome. Polling goes through sys::PollPumped against a deadline in ticks, and a
 * wait ends early as if timed out once sys::WaitsStopped() is true. WaitSocket and WaitStream
 * share PollUntil; ConnectWithTimeout builds on SetNonBlocking, WaitSocket and
 * PendingConnectError. A WakeSignal lets another thread cut short the two waits that take one.
 */
#include "platform/socket_util.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/open_watch.h"
#include "platform/ticks.h"
#include "platform/wait_pump.h"
#include "platform/win_errors.h"

namespace sys {

namespace {

// Lets callers pass null for an error code they do not need.
void Store(uint32_t* target, uint32_t value) {
  if (target) *target = value;
}

}  // namespace

// Reads errno, so call it straight after the failed call, before anything else can overwrite it.
uint32_t LastSocketError() { return win::ErrnoToWsa(errno); }

bool ResolveIPv4(const char* host, in_addr* out, uint32_t* wsa_error) {
  Store(wsa_error, 0);
  if (host == nullptr || out == nullptr) {
    Store(wsa_error, win::WSAEFAULT);
    return false;
  }
  if (*host == '\0') {
    out->s_addr = htonl(INADDR_ANY);
    return true;
  }
  // inet_aton takes every form inet_addr does and, unlike inet_addr, tells
  // 255.255.255.255 apart from a failure.
  in_addr numeric{};
  if (inet_aton(host, &numeric) != 0) {
    *out = numeric;
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Without a socket type, getaddrinfo would list the same address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const int rc = getaddrinfo(host, nullptr, &hints, &list);
  if (rc != 0) {
    uint32_t code = win::GaiErrorToWsa(rc);
    // A failure whose translation is 0 would read as success to a caller that checks the code, so
    // it gets a general one.
    if (code == 0) code = win::WSANO_RECOVERY;
    Store(wsa_error, code);
    return false;
  }
  bool found = false;
  for (const addrinfo* p = list; p != nullptr; p = p->ai_next) {
    if (p->ai_family == AF_INET && p->ai_addr != nullptr && p->ai_addrlen >= sizeof(sockaddr_in)) {
      sockaddr_in sin;
      // Copied rather than cast, which avoids reading a sockaddr through a pointer to another
      // type.
      std::memcpy(&sin, p->ai_addr, sizeof sin);
      *out = sin.sin_addr;
      found = true;
      break;
    }
  }
  freeaddrinfo(list);
  if (!found) Store(wsa_error, win::WSANO_DATA);
  return found;
}

sockaddr_in MakeSockAddr(in_addr address, uint16_t port) {
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(port);
  sin.sin_addr = address;
  return sin;
}

// Takes numeric text, without a name lookup, and has no way to report a parse failure; use
// ResolveIPv4 where the text may be a name.
sockaddr_in MakeSockAddr(const char* dotted, uint16_t port) {
  in_addr a{};
  inet_aton(dotted, &a);
  return MakeSockAddr(a, port);
}

std::string DottedAddress(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = {};
  if (inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) == nullptr) return "0.0.0.0";
  return text;
}

uint16_t PortOf(const sockaddr_in& address) { return ntohs(address.sin_port); }

int NewSocket(int type, uint32_t* wsa_error) {
  Store(wsa_error, 0);
  // Reported before the socket exists, so an attempt that then fails is reported too.
  sys::ReportOpen(sys::OpenedDevice::kSocket, type == SOCK_DGRAM ? "datagram" : "stream");
  const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    Store(wsa_error, LastSocketError());
    return kNoSocket;
  }
  return fd;
}

int CloseSocket(int fd, uint32_t* wsa_error) {
  Store(wsa_error, 0);
  // close() on Linux releases the descriptor even when it reports EINTR, so
  // it is never repeated.
  if (::close(fd) != 0) {
    Store(wsa_error, LastSocketError());
    return -1;
  }
  return 0;
}

// Non-blocking matters on both sides: Raise must not hang on a full counter, nor the draining read
// on an empty one. If eventfd fails, fd_ is negative and Raise does nothing.
WakeSignal::WakeSignal() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeSignal::~WakeSignal() {
  if (fd_ >= 0) ::close(fd_);
}

void WakeSignal::Raise() {
  if (fd_ < 0) return;
  const uint64_t one = 1;
  // A counter already raised stays raised: a failed write (EAGAIN at the
  // counter's top) loses nothing.
  (void)!::write(fd_, &one, sizeof one);
}

// Returns 1 when the socket is ready, 0 on a wake, a time-out or stopped waits, and -1 on failure.
// A hang-up or socket error counts as ready, so that the caller's next receive meets it.
int WaitSocketOrWake(int fd, WakeSignal& wake, uint32_t ms, uint32_t* wsa_error) {
  Store(wsa_error, 0);
  if (fd < 0) {
    Store(wsa_error, win::WSAENOTSOCK);
    return -1;
  }
  pollfd p[2] = {};
  p[0].fd = fd;
  p[0].events = POLLIN;
  p[1].fd = wake.fd();
  p[1].events = POLLIN;
  // Without a working eventfd the wait still serves the socket and its time-out.
  const nfds_t count = wake.fd() >= 0 ? 2 : 1;
  const uint64_t deadline = sys::GetTickCount64() + ms;
  for (;;) {
    const uint64_t now = sys::GetTickCount64();
    const uint64_t left = now >= deadline ? 0 : deadline - now;
    // poll takes an int: with ms = 4294967295 the first round is cut to 2147483647 and the loop
    // waits out the rest.
    const int timeout = left > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(left);
    p[0].revents = p[1].revents = 0;
    const int rc = sys::PollPumped(p, count, timeout);
    if (rc < 0) {
      if (errno == EINTR) continue;
      Store(wsa_error, LastSocketError());
      return -1;
    }
    if (p[0].revents & POLLNVAL) {
      Store(wsa_error, win::WSAENOTSOCK);
      return -1;
    }
    if (count == 2 && (p[1].revents & POLLIN)) {
      // One read resets the counter to 0, so several raises merge into one wake. This happens
      // before the socket is checked: a result of 1 may have used up a raise as well, so callers
      // should check what the wake stands for after either result.
      uint64_t raised = 0;
      (void)!::read(wake.fd(), &raised, sizeof raised);
    }
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) return 1;
    // With rc > 0 and the socket not ready, the wake ended the wait. An rc of 0 before the
    // deadline goes round again.
    if (rc > 0 || sys::GetTickCount64() >= deadline || sys::WaitsStopped()) return 0;
  }
}

// As WaitSocketOrWake, but returns how many sockets are ready, not which ones. One invalid
// descriptor fails the whole call, before the wake is drained.
int WaitAnyOrWake(const int* fds, size_t count, WakeSignal& wake, uint32_t ms, uint32_t* wsa_error) {
  Store(wsa_error, 0);
  std::vector<pollfd> p(count + 1);
  for (size_t i = 0; i < count; ++i) {
    p[i].fd = fds[i];  // poll() passes over a negative one
    p[i].events = POLLIN;
  }
  // The wake takes the extra last slot; when negative, poll skips it.
  p[count].fd = wake.fd();
  p[count].events = POLLIN;
  const uint64_t deadline = sys::GetTickCount64() + ms;
  for (;;) {
    const uint64_t now = sys::GetTickCount64();
    const uint64_t left = now >= deadline ? 0 : deadline - now;
    const int timeout = left > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(left);
    for (pollfd& one : p) one.revents = 0;
    const int rc = sys::PollPumped(p.data(), p.size(), timeout);
    if (rc < 0) {
      if (errno == EINTR) continue;
      Store(wsa_error, LastSocketError());
      return -1;
    }
    int ready = 0;
    for (size_t i = 0; i < count; ++i) {
      if (p[i].revents & POLLNVAL) {
        Store(wsa_error, win::WSAENOTSOCK);
        return -1;
      }
      if (p[i].revents & (POLLIN | POLLHUP | POLLERR)) ++ready;
    }
    if (p[count].revents & POLLIN) {
      uint64_t raised = 0;
      (void)!::read(wake.fd(), &raised, sizeof raised);
    }
    if (ready > 0) return ready;
    if (rc > 0 || sys::GetTickCount64() >= deadline || sys::WaitsStopped()) return 0;
  }
}

namespace {

// One descriptor's poll until it is ready or `ms` have passed: > 0 ready
// (its revents set), 0 the time ran out, < 0 a failure (errno kept). A poll
// cut short by a signal or woken early by the clock's rounding goes on.
int PollUntil(pollfd& p, uint32_t ms) {
  const uint64_t deadline = sys::GetTickCount64() + ms;
  for (;;) {
    const uint64_t now = sys::GetTickCount64();
    // Recomputed each round, so interruptions do not lengthen the wait: 500 ms interrupted after
    // 200 goes on with 300.
    const uint64_t left = now >= deadline ? 0 : deadline - now;
    const int timeout = left > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(left);
    p.revents = 0;
    // A window's poll awaiting the peer takes its events meanwhile, and
    // gives up once the window closed.
    const int rc = sys::PollPumped(&p, 1, timeout);
    if (rc < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (rc == 0) {
      if (sys::GetTickCount64() < deadline && !sys::WaitsStopped()) continue;
      return 0;
    }
    return rc;
  }
}

}  // namespace

// Mirrors select() for one socket: 1 ready, 0 not ready in time, -1 failure.
int WaitSocket(int fd, bool read, bool write, bool error, uint32_t ms, uint32_t* wsa_error) {
  Store(wsa_error, 0);
  if (!read && !write && !error) {
    // select() with three empty sets only sleeps.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return 0;
  }
  if (fd < 0) {
    Store(wsa_error, win::WSAENOTSOCK);
    return -1;
  }
  pollfd p{};
  p.fd = fd;
  if (read) p.events |= POLLIN;
  if (write) p.events |= POLLOUT;
  if (error) p.events |= POLLPRI;
  const int rc = PollUntil(p, ms);
  if (rc < 0) {
    Store(wsa_error, LastSocketError());
    return -1;
  }
  if (rc == 0) return 0;
  if (p.revents & POLLNVAL) {
    Store(wsa_error, win::WSAENOTSOCK);
    return -1;
  }
  bool ready = false;
  if (read && (p.revents & (POLLIN | POLLHUP | POLLERR))) ready = true;
  // A refused connect raises POLLERR, so it counts as writable here and ConnectWithTimeout goes on
  // to fetch the actual error.
  if (write && (p.revents & (POLLOUT | POLLERR))) ready = true;
  if (error && (p.revents & (POLLPRI | POLLERR))) ready = true;
  if (ready) return 1;
  // Only a condition nobody asked for (a hang-up with "write" alone):
  // treat as not ready, but do not spin on it.
  return 0;
}

bool SetNonBlocking(int fd, bool non_blocking, uint32_t* wsa_error) {
  Store(wsa_error, 0);
  const int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags < 0) {
    Store(wsa_error, LastSocketError());
    return false;
  }
  const int wanted = non_blocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  // Skips the second system call when the mode is already right.
  if (wanted != flags && ::fcntl(fd, F_SETFL, wanted) < 0) {
    Store(wsa_error, LastSocketError());
    return false;
  }
  return true;
}

// A result of 0 does not tell a quiet stream from one the peer has closed; PeekStream does.
int BytesWaiting(int fd, uint32_t* wsa_error) {
  Store(wsa_error, 0);
  int count = 0;
  if (::ioctl(fd, FIONREAD, &count) < 0) {
    Store(wsa_error, LastSocketError());
    return -1;
  }
  return count < 0 ? 0 : count;
}

StreamState PeekStream(int fd, uint32_t* wsa_error) {
  Store(wsa_error, 0);
  uint8_t byte = 0;
  ssize_t n;
  do {
    // MSG_PEEK leaves the byte queued for the real read, and MSG_DONTWAIT keeps a blocking socket
    // from waiting.
    n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n > 0) return StreamState::kWaiting;
  if (n == 0) return StreamState::kClosed;   // the peer's end of stream
  if (errno == EAGAIN || errno == EWOULDBLOCK) return StreamState::kQuiet;
  Store(wsa_error, LastSocketError());
  return StreamState::kClosed;
}

StreamState WaitStream(int fd, uint32_t ms, uint32_t* wsa_error) {
  Store(wsa_error, 0);
  if (fd < 0) {
    Store(wsa_error, win::WSAENOTSOCK);
    return StreamState::kClosed;
  }
  pollfd p{};
  p.fd = fd;
  p.events = POLLIN | POLLRDHUP;
  const int rc = PollUntil(p, ms);
  if (rc < 0) {
    Store(wsa_error, LastSocketError());
    return StreamState::kClosed;
  }
  if (rc == 0) return StreamState::kQuiet;
  if (p.revents & POLLNVAL) Store(wsa_error, win::WSAENOTSOCK);
  // Closing wins over data: if the peer sent bytes and then shut down, this gives kClosed, where
  // PeekStream gives kWaiting until they are read.
  if (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) return StreamState::kClosed;
  return StreamState::kWaiting;
}

// Reading SO_ERROR also clears it, so a second call does not see the same error again.
uint32_t PendingConnectError(int fd) {
  int err = 0;
  socklen_t len = sizeof err;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0) return LastSocketError();
  return win::ErrnoToWsa(err);
}

// MSG_NOSIGNAL turns the SIGPIPE of a closed peer into EPIPE. The count may be short of `length`;
// sending the rest is up to the caller.
ssize_t SendNoSignal(int fd, const void* data, size_t length, int flags) {
  ssize_t n;
  do {
    n = ::send(fd, data, length, flags | MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n;
}

// Starts the connect in non-blocking mode, waits for the socket to become writable, then asks it
// for the result, since writable alone does not mean connected. A time-out does not cancel the
// attempt, so the socket should not be reused as if idle.
uint32_t ConnectWithTimeout(int fd, const sockaddr_in& remote, uint32_t ms) {
  const int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags < 0) return LastSocketError();
  uint32_t code = 0;
  if (!(flags & O_NONBLOCK) && !SetNonBlocking(fd, true, &code)) return code;
  code = 0;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
    // An interrupted connect carries on in the background, so it is waited for like EINPROGRESS
    // rather than repeated.
    if (errno == EINPROGRESS || errno == EINTR) {
      uint32_t wait_error = 0;
      const int ready = WaitSocket(fd, false, true, false, ms, &wait_error);
      if (ready < 0) code = wait_error;
      else if (ready == 0) code = win::WSAETIMEDOUT;
      else code = PendingConnectError(fd);
    } else {
      code = LastSocketError();
    }
  }
  // Blocking mode is restored on success and failure alike; an error here is dropped so that it
  // cannot mask the connect's result.
  if (!(flags & O_NONBLOCK)) {
    uint32_t ignored = 0;
    SetNonBlocking(fd, false, &ignored);
  }
  return code;
}

}  // namespace sys
