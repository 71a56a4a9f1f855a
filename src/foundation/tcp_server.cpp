/*
 * Runs the server side of TCP: a listener that is bound once and then polled, and the stream
 * sockets it yields. Listen works on a local descriptor and stores it in socket_ only after bind
 * and listen have succeeded, so a failed Listen leaves the object closed and free for another try.
 * Accept waits for readiness, takes one connection and fills in the addresses of a new MSocket,
 * which owns the descriptor from then on. Transfers update their counts and codes before they call
 * Fail, because Fail may raise.
 */
#include "foundation/tcp_server.h"

#include <sys/socket.h>

#include <cerrno>

#include "foundation/tcp_client.h"
#include "platform/win_errors.h"

namespace {

constexpr int kServerResultBadState = 1;
// The listen steps use 2 as well, for a failed resolve, so a result of 2 can only be read together
// with the method that was called.
constexpr int kServerResultSocketError = 2;
constexpr int kServerResultShort = 3;
// Listen steps.
constexpr int kListenResolve = 2;
constexpr int kListenSocket = 4;
constexpr int kListenBind = 5;
constexpr int kListenListen = 7;
constexpr int kBacklog = 5;

std::string AddressAndPort(const sockaddr_in& a) {
  return sys::DottedAddress(a) + ":" + std::to_string(sys::PortOf(a));
}

}  // namespace

// Both addresses stay zeroed here; Accept sets them afterwards through its friend access.
MSocket::MSocket(int socket, bool throw_on_error)
    : socket_(socket), open_(socket != sys::kNoSocket), throw_on_error_(throw_on_error) {}

MSocket::~MSocket() { Close(); }

std::string MSocket::ErrorText(uint32_t code) {
  // The client's texts, except that this socket has none of its own for
  // 10065.
  if (code == win::WSAEHOSTUNREACH) return "Код ошибки: " + std::to_string(code);
  return TTCPClient::ErrorText(code);
}

// Both values are stored before the throw, so a caller that catches the integer can still read
// them. The false return lets callers end with "return Fail(...)".
bool MSocket::Fail(int result, uint32_t code) {
  result_ = result;
  error_code_ = code;
  if (throw_on_error_) throw 0;
  return false;
}

// A repeated call returns true early and leaves the last result alone. The outcome of shutdown is
// ignored, because it fails on a connection that is already gone and the descriptor must still be
// closed.
bool MSocket::Close() {
  if (socket_ == sys::kNoSocket || !open_) return true;
  ::shutdown(socket_, SHUT_RDWR);
  uint32_t code = 0;
  const int rc = sys::CloseSocket(socket_, &code);
  result_ = rc;
  if (rc != 0) error_code_ = code;
  // The descriptor is forgotten even after a failed close: its number may already belong to
  // another open file, which a second close would hit.
  socket_ = sys::kNoSocket;
  open_ = false;
  return rc == 0;
}

// A null pointer is accepted only with length 0. A short send shows its count in last_count_ but
// does not add to bytes_sent_: with 60 of 100 bytes taken, the result is 3 and the total stays as
// it was.
bool MSocket::Send(const void* data, int length) {
  result_ = 0;
  if (socket_ == sys::kNoSocket || length < 0 || (data == nullptr && length > 0)) return Fail(kServerResultBadState, 0);
  const ssize_t n = sys::SendNoSignal(socket_, data, static_cast<size_t>(length));
  last_count_ = static_cast<int>(n);
  error_code_ = 0;
  if (n < 0) return Fail(kServerResultSocketError, sys::LastSocketError());
  if (n < length) return Fail(kServerResultShort, 0);
  bytes_sent_ += static_cast<uint32_t>(n);
  return true;
}

// One recv takes whatever has arrived, up to size. After a short receive without peek those bytes
// have left the stream and lie in the buffer, and last_count_ tells how many there are.
bool MSocket::Receive(void* buffer, int size, bool peek) {
  result_ = 0;
  if (socket_ == sys::kNoSocket || size < 0 || (buffer == nullptr && size > 0)) return Fail(kServerResultBadState, 0);
  ssize_t n;
  do {
    // A signal that arrives before any data is not a failure, so the call is repeated.
    n = ::recv(socket_, buffer, static_cast<size_t>(size), peek ? MSG_PEEK : 0);
  } while (n < 0 && errno == EINTR);
  last_count_ = static_cast<int>(n);
  error_code_ = 0;
  if (n < 0) return Fail(kServerResultSocketError, sys::LastSocketError());
  if (n < size) return Fail(kServerResultShort, 0);
  bytes_received_ += static_cast<uint32_t>(n);
  return true;
}

// Returns 0 both when nothing waits and on failure; GetResult() tells the two apart.
uint32_t MSocket::GetBytesAvailable() {
  result_ = 0;
  if (socket_ == sys::kNoSocket) {
    Fail(kServerResultBadState, 0);
    return 0;
  }
  uint32_t code = 0;
  const int n = sys::BytesWaiting(socket_, &code);
  if (n < 0) {
    Fail(kServerResultSocketError, code);
    return 0;
  }
  error_code_ = 0;
  return static_cast<uint32_t>(n);
}

// False covers a time-out as well as a failed wait. Both leave result_ at 0, and a failed wait
// shows only in error_code_.
bool MSocket::Wait(bool read, bool write, bool error, uint32_t ms) {
  result_ = 0;
  error_code_ = 0;
  if (socket_ == sys::kNoSocket) return Fail(kServerResultBadState, 0);
  uint32_t code = 0;
  const int rc = sys::WaitSocket(socket_, read, write, error, ms, &code);
  if (rc < 0) {
    error_code_ = code;
    return false;
  }
  return rc > 0;
}

std::string MSocket::GetLocalAddress() const { return AddressAndPort(local_); }
std::string MSocket::GetRemoteAddress() const { return AddressAndPort(peer_); }

// Winsock needs no start-up here.
MTCPServer::MTCPServer(bool throw_on_error) : MSocket(sys::kNoSocket, throw_on_error) {}

// Closes without a shutdown first; the base destructor then finds no socket and does nothing.
MTCPServer::~MTCPServer() { Close(); }

bool MTCPServer::Listen(const char* host, uint16_t port) {
  result_ = 0;
  if (socket_ != sys::kNoSocket || host == nullptr) return Fail(kServerResultBadState, 0);
  error_code_ = 0;
  in_addr address{};
  uint32_t code = 0;
  if (!sys::ResolveIPv4(host, &address, &code)) return Fail(kListenResolve, code);
  const int fd = sys::NewSocket(SOCK_STREAM, &code);
  if (fd == sys::kNoSocket) return Fail(kListenSocket, code);
  // The code of the failed step is read before the close, which can overwrite errno. The
  // descriptor is not in socket_ yet, so it has to be closed here.
  auto fail_closing = [&](int result) {
    const uint32_t failed = sys::LastSocketError();
    uint32_t ignored = 0;
    sys::CloseSocket(fd, &ignored);
    return Fail(result, failed);
  };
  // Windows lets a listener rebind a port whose old connections linger in
  // TIME_WAIT; on Linux that takes SO_REUSEADDR (which, unlike on Windows,
  // never lets two live sockets share the port).
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  local_ = sys::MakeSockAddr(address, port);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local_), sizeof local_) != 0) return fail_closing(kListenBind);
  if (::listen(fd, kBacklog) != 0) return fail_closing(kListenListen);
  // Accept must not block when a connection that made the listener readable
  // was reset before it was taken; accepted sockets stay blocking.
  sys::SetNonBlocking(fd, true, &code);
  // With port 0 the system chose one: keep the real address.
  socklen_t len = sizeof local_;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&local_), &len);
  // From here on Close and the destructor are responsible for the descriptor.
  socket_ = fd;
  open_ = true;
  return true;
}

// Reports only through a null return and error_code_; result_ stays unchanged and the throw flag
// plays no part.
std::unique_ptr<MSocket> MTCPServer::Accept(uint32_t ms) {
  error_code_ = 0;
  if (socket_ == sys::kNoSocket) return nullptr;
  uint32_t code = 0;
  const int ready = sys::WaitSocket(socket_, true, false, false, ms, &code);
  if (ready <= 0) {
    error_code_ = code;
    return nullptr;
  }
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  int fd;
  do {
    // SOCK_CLOEXEC keeps programs started later from inheriting the connection, which would hold
    // it open after this side has closed it.
    fd = ::accept4(socket_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error_code_ = sys::LastSocketError();
    return nullptr;
  }
  auto accepted = std::make_unique<MSocket>(fd, false);
  accepted->peer_ = peer;
  // The connection's own end (the listener's address may be 0.0.0.0).
  len = sizeof accepted->local_;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&accepted->local_), &len);
  return accepted;
}

// Hides the base method, which is not virtual: a call through an MSocket reference would run the
// version with shutdown.
bool MTCPServer::Close() {
  if (socket_ == sys::kNoSocket || !open_) return true;
  uint32_t code = 0;
  const int rc = sys::CloseSocket(socket_, &code);
  result_ = rc;
  if (rc != 0) error_code_ = code;
  socket_ = sys::kNoSocket;
  open_ = false;
  return rc == 0;
}
