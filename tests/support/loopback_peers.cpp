/*
 * Gives tests socket peers to talk to over 127.0.0.1. The UDP peer and the TCP server bind in
 * their constructors, read back the port and start a thread that sleeps in poll on the sockets and
 * a wake pipe. That thread records incoming bytes under mutex_, notifies waiting tests through
 * changed_, then runs a copy of the handler without the lock and sends its replies. Destructors
 * wake and join the thread before closing what it polls. The client and the two special ports have
 * no thread and work in the caller's.
 */
#include "support/loopback_peers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// The kernel picks the number when port 0 is bound, so this must follow the bind. The result is in
// host byte order.
uint16_t BoundPort(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) throw std::runtime_error("getsockname");
  return ntohs(a.sin_port);
}

int NewBoundSocket(int type, uint16_t port = 0, bool reuse_address = false) {
  const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  if (reuse_address) {
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  }
  const sockaddr_in a = Loopback(port);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    throw std::runtime_error("bind");
  }
  return fd;
}

void MakeWakePipe(int (&wake)[2]) {
  // Non-blocking at both ends: the TCP server drains the pipe by reading until a read fails, which
  // would otherwise hang its thread, and a full pipe cannot hold up Wake.
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe2");
}

void Wake(const int (&wake)[2]) {
  const char c = 1;
  // A write refused by a full pipe can be ignored, since the bytes already in it make poll return.
  [[maybe_unused]] ssize_t n = ::write(wake[1], &c, 1);
}

void CloseWakePipe(int (&wake)[2]) {
  for (int& fd : wake) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void Abort(int fd) {
  // Lingering for zero seconds makes close drop unsent data and send a reset instead of a FIN.
  linger l{};
  l.l_onoff = 1;
  l.l_linger = 0;
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  ::close(fd);
}

bool SendAll(int fd, const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error, where SIGPIPE would end the
    // test program. A send may take only part: if 4 of 10 bytes go, the next round offers the
    // other 6.
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Clamped because poll takes a negative timeout as endless: a deadline 5 ms past gives 0, a
  // check without waiting.
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

std::vector<Bytes> EchoHandler(const Bytes& received) { return {received}; }
std::vector<Bytes> SilentHandler(const Bytes&) { return {}; }

// ---------------------------------------------------------------------------
// UDP peer

LoopbackUdpPeer::LoopbackUdpPeer(PeerHandler handler) : handler_(std::move(handler)) {
  fd_ = NewBoundSocket(SOCK_DGRAM);
  port_ = BoundPort(fd_);
  MakeWakePipe(wake_);
  thread_ = std::thread([this] { Run(); });
}

LoopbackUdpPeer::~LoopbackUdpPeer() {
  Wake(wake_);
  // Joined before the descriptors are closed, as Run polls them until it returns.
  thread_.join();
  ::close(fd_);
  CloseWakePipe(wake_);
}

void LoopbackUdpPeer::SetHandler(PeerHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

bool LoopbackUdpPeer::SendTo(uint16_t port, const Bytes& datagram) {
  const sockaddr_in to = Loopback(port);
  return ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
         static_cast<ssize_t>(datagram.size());
}

bool LoopbackUdpPeer::SendToLastSender(const Bytes& datagram) {
  const sockaddr_in to = LastSender();
  return ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
         static_cast<ssize_t>(datagram.size());
}

std::vector<Bytes> LoopbackUdpPeer::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

bool LoopbackUdpPeer::WaitForDatagrams(size_t n, int ms) const {
  std::unique_lock lock(mutex_);
  // Counts from construction, as received_ never shrinks: after two datagrams, waiting for one
  // more means n = 3.
  return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return received_.size() >= n; });
}

sockaddr_in LoopbackUdpPeer::LastSender() const {
  std::lock_guard lock(mutex_);
  return last_sender_;
}

void LoopbackUdpPeer::Run() {
  // Larger than the biggest UDP payload, so no datagram is cut.
  std::vector<uint8_t> buffer(65536);
  for (;;) {
    pollfd fds[2] = {{wake_[0], POLLIN, 0}, {fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Only the destructor writes to this pipe, so an event on it ends the thread and nothing needs
    // draining.
    if (fds[0].revents) return;
    if (!(fds[1].revents & POLLIN)) continue;
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                                 &len);
    if (n < 0) continue;  // EAGAIN, or an ICMP error of an earlier send
    // A count of 0 is an empty datagram, which is recorded and handed on like the others.
    Bytes datagram(buffer.begin(), buffer.begin() + n);
    PeerHandler handler;
    {
      std::lock_guard lock(mutex_);
      received_.push_back(datagram);
      last_sender_ = from;
      // The copy runs after the lock is released, so a handler may call Received or SetHandler on
      // this peer without deadlock. A handler set meanwhile serves from the next datagram on.
      handler = handler_;
    }
    changed_.notify_all();
    if (!handler) continue;
    // Each element goes out as a datagram of its own, so two elements make two replies.
    for (const Bytes& reply : handler(datagram))
      ::sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
  }
}

// ---------------------------------------------------------------------------
// TCP server

LoopbackTcpServer::LoopbackTcpServer(StreamHandler handler) : LoopbackTcpServer(0, std::move(handler)) {}

LoopbackTcpServer::LoopbackTcpServer(uint16_t port, StreamHandler handler) : handler_(std::move(handler)) {
  // Only a null handler given here becomes an echo; after SetHandler with null, Run records the
  // bytes and sends nothing back.
  if (!handler_) handler_ = [](size_t, const Bytes& b) { return std::vector<Bytes>{b}; };
  // Reused by every server, so that its connections left in TIME_WAIT do not
  // keep a restarted server off the port.
  listener_ = NewBoundSocket(SOCK_STREAM, port, true);
  port_ = BoundPort(listener_);
  if (::listen(listener_, 16) != 0) throw std::runtime_error("listen");
  MakeWakePipe(wake_);
  thread_ = std::thread([this] { Run(); });
}

LoopbackTcpServer::~LoopbackTcpServer() {
  // Set before the wake-up: Run drains the pipe and then tests the flag, so in the other order it
  // could drain, see false and sleep again, and the join would hang.
  stopping_ = true;
  Wake(wake_);
  thread_.join();
  for (Connection& c : connections_)
    if (c.fd >= 0) ::close(c.fd);
  ::close(listener_);
  CloseWakePipe(wake_);
}

void LoopbackTcpServer::SetHandler(StreamHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void LoopbackTcpServer::SetOnAccept(OnAccept action) {
  std::lock_guard lock(mutex_);
  on_accept_ = action;
}

size_t LoopbackTcpServer::AcceptedCount() const {
  std::lock_guard lock(mutex_);
  // Entries are never removed, so closed connections still count and an index keeps meaning the
  // same connection.
  return connections_.size();
}

bool LoopbackTcpServer::WaitForClients(size_t n, int ms) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return connections_.size() >= n; });
}

Bytes LoopbackTcpServer::ReceivedFrom(size_t i) const {
  std::lock_guard lock(mutex_);
  return i < connections_.size() ? connections_[i].received : Bytes();
}

bool LoopbackTcpServer::WaitForBytes(size_t i, size_t n, int ms) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(ms),
                           [&] { return i < connections_.size() && connections_[i].received.size() >= n; });
}

bool LoopbackTcpServer::WaitClientGone(size_t i, int ms) const {
  std::unique_lock lock(mutex_);
  // The flag is set when Run meets end of stream or an error, and also when CloseLocked closes the
  // connection from this side.
  return changed_.wait_for(lock, std::chrono::milliseconds(ms),
                           [&] { return i < connections_.size() && connections_[i].gone; });
}

bool LoopbackTcpServer::SendToClient(size_t i, const Bytes& bytes) {
  std::lock_guard lock(mutex_);
  if (i >= connections_.size() || connections_[i].fd < 0) return false;
  return SendAll(connections_[i].fd, bytes);
}

// The caller holds mutex_. An unknown index or a connection already closed is left alone, so a
// second call cannot close a descriptor number that has since been reused.
void LoopbackTcpServer::CloseLocked(size_t i, bool reset) {
  if (i >= connections_.size() || connections_[i].fd < 0) return;
  if (reset) Abort(connections_[i].fd);
  else ::close(connections_[i].fd);
  connections_[i].fd = -1;
  connections_[i].gone = true;
}

void LoopbackTcpServer::CloseClient(size_t i) {
  {
    std::lock_guard lock(mutex_);
    CloseLocked(i, false);
  }
  // Run may be asleep in poll with the closed descriptor in its list; the wake-up makes it build
  // the list anew.
  Wake(wake_);
  changed_.notify_all();
}

void LoopbackTcpServer::ResetClient(size_t i) {
  {
    std::lock_guard lock(mutex_);
    CloseLocked(i, true);
  }
  Wake(wake_);
  changed_.notify_all();
}

void LoopbackTcpServer::Run() {
  std::vector<uint8_t> buffer(65536);
  for (;;) {
    // Built anew each round: slots 0 and 1 are fixed and open connections follow from slot 2. With
    // connection 0 closed and 1 open, fds[2] is connection 1 and index[0] holds 1.
    std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    std::vector<size_t> index;
    {
      std::lock_guard lock(mutex_);
      for (size_t i = 0; i < connections_.size(); ++i) {
        if (connections_[i].fd < 0) continue;
        fds.push_back({connections_[i].fd, POLLIN, 0});
        index.push_back(i);
      }
    }
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents) {
      char drain[64];
      // Without draining, the leftover bytes would make every later poll return at once.
      while (::read(wake_[0], drain, sizeof drain) > 0) {
      }
      // A wake-up without the stop: only the set of connections changed.
      if (stopping_) return;
    }
    if (fds[1].revents & POLLIN) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        {
          std::lock_guard lock(mutex_);
          // Entered before any immediate close, so that a connection closed or reset on accept
          // still gets an index and is counted. A served one is polled from the next round.
          connections_.push_back(Connection{fd, {}, false});
          if (on_accept_ == OnAccept::kClose) CloseLocked(connections_.size() - 1, false);
          else if (on_accept_ == OnAccept::kReset) CloseLocked(connections_.size() - 1, true);
        }
        changed_.notify_all();
      }
    }
    for (size_t k = 2; k < fds.size(); ++k) {
      if (!fds[k].revents) continue;
      const size_t i = index[k - 2];
      StreamHandler handler;
      Bytes chunk;
      {
        std::lock_guard lock(mutex_);
        Connection& c = connections_[i];
        if (c.fd != fds[k].fd) continue;  // closed by the test meanwhile
        const ssize_t n = ::recv(c.fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        // Zero is the client's end of stream; errors other than the two above, such as a reset,
        // count as gone too.
        if (n <= 0) {
          ::close(c.fd);
          c.fd = -1;
          c.gone = true;
        } else {
          // A chunk is whatever one recv gave, so a client's message may reach the handler split
          // or joined with the next.
          chunk.assign(buffer.begin(), buffer.begin() + n);
          c.received.insert(c.received.end(), chunk.begin(), chunk.end());
          handler = handler_;
        }
      }
      changed_.notify_all();
      if (!handler || chunk.empty()) continue;
      for (const Bytes& reply : handler(i, chunk)) {
        std::lock_guard lock(mutex_);
        // Checked for each reply, because the connection may have been closed while the handler
        // ran or between two replies.
        if (connections_[i].fd >= 0) SendAll(connections_[i].fd, reply);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// TCP client

LoopbackTcpClient::~LoopbackTcpClient() { Close(); }

bool LoopbackTcpClient::Connect(uint16_t port, int ms) {
  Close();
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) return false;
  const sockaddr_in to = Loopback(port);
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    if (errno != EINPROGRESS) return false;
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, ms) <= 0) return false;
    // A socket also becomes ready when its connect fails, so SO_ERROR tells the outcome: 0 for
    // connected, ECONNREFUSED for a refused port.
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0) return false;
  }
  // Blocking mode is restored because SendAll takes EAGAIN for a failure instead of waiting for
  // room.
  const int flags = ::fcntl(fd_, F_GETFL, 0);
  ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  return true;
}

bool LoopbackTcpClient::Send(const Bytes& bytes) { return fd_ >= 0 && SendAll(fd_, bytes); }

Bytes LoopbackTcpClient::Read(size_t n, int ms) {
  Bytes out;
  // One deadline covers all rounds, so bytes trickling in do not prolong the wait.
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (fd_ >= 0 && out.size() < n) {
    pollfd p{fd_, POLLIN, 0};
    const int rc = ::poll(&p, 1, MsLeft(deadline));
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) break;
    uint8_t buffer[4096];
    // Never asks for more than is missing, which leaves later bytes for the next Read: for n =
    // 5000 the first round takes up to 4096, and after a full one the next asks for 904.
    const size_t want = std::min(sizeof buffer, n - out.size());
    const ssize_t got = ::recv(fd_, buffer, want, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (got <= 0) break;
    out.insert(out.end(), buffer, buffer + got);
  }
  return out;
}

bool LoopbackTcpClient::WaitPeerClosed(int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (fd_ >= 0) {
    pollfd p{fd_, POLLIN, 0};
    const int rc = ::poll(&p, 1, MsLeft(deadline));
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return false;
    // Pending bytes are read and thrown away, since end of stream shows only behind them; Read
    // what matters before this call.
    uint8_t buffer[4096];
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got == 0) return true;
    if (got < 0 && errno != EAGAIN && errno != EINTR) return true;
  }
  return false;
}

void LoopbackTcpClient::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void LoopbackTcpClient::Reset() {
  if (fd_ >= 0) Abort(fd_);
  fd_ = -1;
}

sockaddr_in LoopbackTcpClient::LocalAddress() const {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (fd_ >= 0) ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
  return a;
}

// ---------------------------------------------------------------------------
// Ports that refuse or do not answer

RefusingTcpPort::RefusingTcpPort() {
  fd_ = NewBoundSocket(SOCK_STREAM);
  port_ = BoundPort(fd_);
}

RefusingTcpPort::~RefusingTcpPort() { ::close(fd_); }

UnansweringTcpPort::UnansweringTcpPort() {
  listener_ = NewBoundSocket(SOCK_STREAM);
  port_ = BoundPort(listener_);
  // Linux queues a connection even with a backlog of 0, so the queue has to be filled by real
  // connects.
  if (::listen(listener_, 0) != 0) return;
  // Connect until one request stays unanswered: from then on the accept
  // queue is full and the system drops every new request.
  for (int attempt = 0; attempt < 8 && !ready_; ++attempt) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    fillers_.push_back(fd);
    const sockaddr_in to = Loopback(port_);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) continue;
    if (errno != EINPROGRESS) return;
    pollfd p{fd, POLLOUT, 0};
    // Silence for 300 ms means the request was dropped. Any event means the attempt was settled,
    // and the next one tries again, up to 8 in all.
    if (::poll(&p, 1, 300) == 0) ready_ = true;
  }
}

UnansweringTcpPort::~UnansweringTcpPort() {
  for (int fd : fillers_) ::close(fd);
  ::close(listener_);
}

}  // namespace testsupport
