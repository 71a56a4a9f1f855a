/*
 * Runs a TCP client over one IPv4 socket, with error texts keyed by Winsock numbers. A connection
 * is made either in one blocking step or by BeginConnect followed by WaitConnected, which may be
 * repeated while the connect is pending. Send, Receive and the queries then work on the same
 * socket, and Close returns the object to its unconnected state. Outcomes are left in a result
 * value and an error code; failures that go through Fail also throw when the throw flag is set,
 * while time-outs and refusals found by WaitConnected only return false.
 */
#include "foundation/tcp_client.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/socket_util.h"
#include "platform/win_errors.h"

namespace {

// Result values of the client.
constexpr int kResultBadState = 1;
constexpr int kResultSocketError = 2;
constexpr int kResultShort = 3;
constexpr int kCallFailed = -1;  // a failing system call's own result

// A signal that arrives before any data makes recv fail with EINTR; the call is then started
// again, so callers do not take it for a socket error.
ssize_t RecvRetrying(int fd, void* buffer, size_t size, int flags) {
  ssize_t n;
  do {
    n = ::recv(fd, buffer, size, flags);
  } while (n < 0 && errno == EINTR);
  return n;
}

}  // namespace

// Winsock needs no start-up here; the start-up result is always 0.
TTCPClient::TTCPClient(bool throw_on_error) : socket_(sys::kNoSocket), throw_on_error_(throw_on_error) {}

// Close does not go through Fail, so the throw flag cannot make the destructor throw.
TTCPClient::~TTCPClient() { Close(); }

// A code without a text of its own keeps its number: 10013 gives "Код ошибки: 10013".
std::string TTCPClient::ErrorText(uint32_t code) {
  switch (code) {
    case 0: return std::string();
    case 10035: return "Неблокирующая операция выполняется";
    case 10038: return "Неверный идентификатор сокета";
    case 10048: return "Адрес или порт уже используется в системе";
    case 10050: return "Сеть умерла";
    case 10051: return "Сеть недоступна";
    case 10053: return "Соединение закрыто из-за ошибки";
    case 10054: return "Соединение закрыто удаленной стороной";
    case 10055: return "Сетевой буфер переполнен";
    case 10058: return "Обмен невозможен - соединение закрывается";
    case 10060: return "Таймаут подключения";
    case 10061: return "Удаленный узел отклонил соединение";
    case 10064: return "Удаленный узел не существует";
    case 10065: return "Сеть недоступна";
    case 11001: return "Имя узла не найдено";
    case 11004: return "Не удается получить IP адрес по имени узла";
    default: return "Код ошибки: " + std::to_string(code);
  }
}

// Stores the result and code before throwing, so a caller that catches the int 0 can still read
// them. Without the flag the returned false lets a method end with "return Fail(...)".
bool TTCPClient::Fail(int result, uint32_t code) {
  result_ = result;
  error_code_ = code;
  if (throw_on_error_) throw 0;
  return false;
}

// Gives up the socket without the shutdown call Close makes, and leaves result_ and error_code_ as
// they were.
void TTCPClient::DropSocket() {
  if (socket_ != sys::kNoSocket) {
    uint32_t ignored = 0;
    sys::CloseSocket(socket_, &ignored);
  }
  socket_ = sys::kNoSocket;
  connected_ = false;
  connect_pending_ = false;
  connect_error_ = 0;
}

bool TTCPClient::ResolveAddress(const char* host, in_addr* address) {
  result_ = 0;
  error_code_ = 0;
  if (host == nullptr || address == nullptr) return Fail(kResultBadState, 0);
  uint32_t code = 0;
  if (!sys::ResolveIPv4(host, address, &code)) return Fail(kResultBadState, code);
  return true;
}

bool TTCPClient::ResolveBoth(const char* local_host, const char* remote_host, in_addr* local, in_addr* remote) {
  // A failed local lookup skips the remote one, which would clear result_ and error_code_ and hide
  // the cause.
  return ResolveAddress(local_host, local) && ResolveAddress(remote_host, remote);
}

bool TTCPClient::Connect(const char* host, uint16_t port) {
  in_addr remote{};
  if (!ResolveAddress(host, &remote)) return false;
  in_addr any{};
  // Any local address with port 0 leaves the choice of both to the system.
  any.s_addr = htonl(INADDR_ANY);
  return ConnectAddress(any, 0, remote, port);
}

bool TTCPClient::ConnectFrom(const char* local_host, uint16_t local_port, const char* remote_host,
                             uint16_t remote_port) {
  in_addr local{};
  in_addr remote{};
  if (!ResolveBoth(local_host, remote_host, &local, &remote)) return false;
  return ConnectAddress(local, local_port, remote, remote_port);
}

bool TTCPClient::ConnectAddress(in_addr local_address, uint16_t local_port, in_addr remote_address,
                                uint16_t remote_port) {
  error_code_ = 0;
  // Also releases a socket left by an earlier failed attempt: the failures after its creation
  // below keep it in socket_.
  if (socket_ != sys::kNoSocket) Close();
  connect_pending_ = false;
  bytes_received_ = 0;
  bytes_sent_ = 0;
  uint32_t code = 0;
  socket_ = sys::NewSocket(SOCK_STREAM, &code);
  if (socket_ == sys::kNoSocket) return Fail(kResultBadState, code);

  local_ = sys::MakeSockAddr(local_address, local_port);
  if (::bind(socket_, reinterpret_cast<const sockaddr*>(&local_), sizeof local_) != 0)
    return Fail(kCallFailed, sys::LastSocketError());
  remote_ = sys::MakeSockAddr(remote_address, remote_port);
  if (::connect(socket_, reinterpret_cast<const sockaddr*>(&remote_), sizeof remote_) != 0) {
    if (errno != EINTR) return Fail(kCallFailed, sys::LastSocketError());
    // An interrupted blocking connect goes on in the background: wait for
    // its outcome as the blocking call would have.
    uint32_t wait_error = 0;
    if (sys::WaitSocket(socket_, false, true, false, UINT32_MAX, &wait_error) < 0)
      return Fail(kCallFailed, wait_error);
    if (const uint32_t pending = sys::PendingConnectError(socket_); pending != 0)
      return Fail(kCallFailed, pending);
  }
  socklen_t len = sizeof local_;
  if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&local_), &len) != 0)
    return Fail(kCallFailed, sys::LastSocketError());
  result_ = 0;
  connected_ = true;
  return true;
}

bool TTCPClient::BeginConnect(const char* host, uint16_t port) { return BeginConnectFrom("0.0.0.0", 0, host, port); }

bool TTCPClient::BeginConnectFrom(const char* local_host, uint16_t local_port, const char* remote_host,
                                  uint16_t remote_port) {
  in_addr local{};
  in_addr remote{};
  if (!ResolveBoth(local_host, remote_host, &local, &remote)) return false;
  // Close clears connect_error_ too, so WaitConnected does not report an earlier attempt's refusal
  // for this one.
  if (socket_ != sys::kNoSocket) Close();
  connect_pending_ = false;
  bytes_received_ = 0;
  bytes_sent_ = 0;
  uint32_t code = 0;
  socket_ = sys::NewSocket(SOCK_STREAM, &code);
  if (socket_ == sys::kNoSocket) return Fail(kResultBadState, code);
  local_ = sys::MakeSockAddr(local, local_port);
  if (::bind(socket_, reinterpret_cast<const sockaddr*>(&local_), sizeof local_) != 0)
    return Fail(kCallFailed, sys::LastSocketError());
  remote_ = sys::MakeSockAddr(remote, remote_port);
  // Must come before connect, which would otherwise block until the peer answers or the attempt
  // fails. WaitConnected switches the mode back.
  if (!sys::SetNonBlocking(socket_, true, &code)) return Fail(kResultBadState, code);
  if (::connect(socket_, reinterpret_cast<const sockaddr*>(&remote_), sizeof remote_) == 0 || errno == EINPROGRESS ||
      errno == EINTR) {
    // Pending (Linux may also finish a loopback connect at once; the wait
    // then finds the socket writable straight away).
    connect_pending_ = true;
    result_ = 0;
    error_code_ = 0;
    return true;
  }
  return Fail(kResultBadState, sys::LastSocketError());
}

// May be called in a loop: a time-out leaves the connect pending for the next call, while a
// refusal ends it and is repeated by later calls. The two differ in result_: a time-out has 0 with
// WSAETIMEDOUT, a refusal has kResultBadState with the code of the failed connect.
bool TTCPClient::WaitConnected(uint32_t ms) {
  result_ = 0;
  error_code_ = 0;
  if (connected_) return true;
  if (connect_error_ != 0) {
    result_ = kResultBadState;
    error_code_ = connect_error_;
    return false;
  }
  if (!connect_pending_) {
    // No connect was started (or its start failed with the socket kept):
    // Linux reports such a socket writable, where nothing would ever come of
    // the wait; it runs out as the wait for a silent peer does.
    if (socket_ != sys::kNoSocket) {
      uint32_t ignored = 0;
      sys::WaitSocket(socket_, false, false, false, ms, &ignored);
    }
    error_code_ = win::WSAETIMEDOUT;
    return false;
  }
  if (!Wait(false, true, false, ms)) {
    error_code_ = win::WSAETIMEDOUT;
    return false;
  }
  // Linux reports a refused or failed connect as writable; its outcome is in
  // SO_ERROR (Winsock would have kept it out of the write set).
  if (const uint32_t pending = sys::PendingConnectError(socket_); pending != 0) {
    // Reading SO_ERROR clears it, so the code is kept in connect_error_; a second look would find
    // 0 and take the failed connect for a finished one.
    connect_pending_ = false;
    connect_error_ = pending;
    result_ = kResultBadState;
    error_code_ = pending;
    return false;
  }
  socklen_t len = sizeof local_;
  if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&local_), &len) != 0)
    return Fail(kCallFailed, sys::LastSocketError());
  uint32_t code = 0;
  // The socket was made non-blocking for the connect; this puts it back, and so also undoes a
  // SetBlocking(false) made while the connect was pending.
  sys::SetNonBlocking(socket_, false, &code);
  connect_pending_ = false;
  connected_ = true;
  return true;
}

bool TTCPClient::SetBlocking(bool blocking) {
  if (socket_ == sys::kNoSocket) return Fail(kResultBadState, win::WSAENOTSOCK);
  uint32_t code = 0;
  if (!sys::SetNonBlocking(socket_, !blocking, &code)) return Fail(kCallFailed, code);
  return true;
}

// May be repeated: without a socket it only clears error_code_. An error while closing shows in
// error_code_ alone; the return value stays true and the descriptor is forgotten either way, so it
// is not closed twice. The byte counters and addresses keep their values.
bool TTCPClient::Close() {
  error_code_ = 0;
  if (socket_ == sys::kNoSocket) return true;
  ::shutdown(socket_, SHUT_WR);
  uint32_t code = 0;
  if (sys::CloseSocket(socket_, &code) != 0) error_code_ = code;
  socket_ = sys::kNoSocket;
  connected_ = false;
  connect_pending_ = false;
  connect_error_ = 0;
  result_ = 0;
  return true;
}

// Calls SendNoSignal once and does not loop over the rest. If 60 of 100 bytes are taken,
// last_count_ is 60, bytes_sent_ grows by 60 and the call fails with kResultShort, so a caller
// that goes on must send just the other 40.
bool TTCPClient::Send(const void* data, int length) {
  result_ = 0;
  error_code_ = 0;
  if (socket_ == sys::kNoSocket || length < 0 || (data == nullptr && length > 0)) return Fail(kResultBadState, 0);
  const ssize_t n = sys::SendNoSignal(socket_, data, static_cast<size_t>(length));
  last_count_ = static_cast<int>(n);
  if (n < 0) return Fail(kResultSocketError, sys::LastSocketError());
  bytes_sent_ += static_cast<uint32_t>(n);
  if (n < length) return Fail(kResultShort, 0);
  return true;
}

// Takes what one recv gives and does not wait to fill the buffer. With a size of 10 and 4 bytes
// arrived, the 4 are in the buffer and counted, yet the call fails with kResultShort. The end of
// the stream gives the same result with last_count_ 0, which tells the two apart.
bool TTCPClient::Receive(void* buffer, int size) {
  result_ = 0;
  error_code_ = 0;
  if (socket_ == sys::kNoSocket || size < 0 || (buffer == nullptr && size > 0)) return Fail(kResultBadState, 0);
  const ssize_t n = RecvRetrying(socket_, buffer, static_cast<size_t>(size), 0);
  last_count_ = static_cast<int>(n);
  if (n < 0) return Fail(kResultSocketError, sys::LastSocketError());
  bytes_received_ += static_cast<uint32_t>(n);
  if (n < size) return Fail(kResultShort, 0);
  return true;
}

// A return of 0 means either that nothing waits or that the query failed; result_ is 0 only in the
// first case.
uint32_t TTCPClient::GetBytesAvailable() {
  result_ = 0;
  error_code_ = 0;
  if (socket_ == sys::kNoSocket) {
    Fail(kResultBadState, 0);
    return 0;
  }
  uint32_t code = 0;
  const int n = sys::BytesWaiting(socket_, &code);
  if (n < 0) {
    Fail(kCallFailed, code);
    return 0;
  }
  return static_cast<uint32_t>(n);
}

// Does not go through Fail, so it neither throws nor sets result_. A time-out returns false and
// leaves error_code_ alone, so a caller that must tell it from an error clears the code first.
bool TTCPClient::Wait(bool read, bool write, bool error, uint32_t ms) {
  if (socket_ == sys::kNoSocket) {
    error_code_ = win::WSAENOTSOCK;
    return false;
  }
  uint32_t code = 0;
  const int rc = sys::WaitSocket(socket_, read, write, error, ms, &code);
  if (rc < 0) {
    error_code_ = code;
    return false;
  }
  return rc > 0;
}

void TTCPClient::DiscardInput() {
  // Never raises: the throw flag is off for the two calls and restored
  // however they end.
  struct Quiet {
    bool& flag;
    bool saved;
    ~Quiet() { flag = saved; }
  } quiet{throw_on_error_, throw_on_error_};
  throw_on_error_ = false;
  const uint32_t n = GetBytesAvailable();
  if (n > 0) {
    // Sized to what was waiting at the count, so the read has its data at hand; bytes that arrive
    // later stay in the stream. The dropped bytes still count in bytes_received_ and last_count_.
    std::vector<uint8_t> scratch(n);
    Receive(scratch.data(), static_cast<int>(n));
  }
}

bool TTCPClient::CheckConnected() {
  if (!connected_ || socket_ == sys::kNoSocket) return false;
  // One look at the stream, no byte taken: the end of stream or an error
  // means the peer closed (or reset) it.
  uint32_t code = 0;
  if (sys::PeekStream(socket_, &code) != sys::StreamState::kClosed) return true;
  // The loss is acted on, not just reported: the socket is gone afterwards and a new connect is
  // needed.
  Close();
  return false;
}

// These four read the copies kept from the last connect attempt, which Close does not clear, so
// they still answer after the connection has ended.
std::string TTCPClient::GetLocalAddress() const { return sys::DottedAddress(local_); }
std::string TTCPClient::GetRemoteAddress() const { return sys::DottedAddress(remote_); }
uint16_t TTCPClient::GetLocalPort() const { return sys::PortOf(local_); }
uint16_t TTCPClient::GetRemotePort() const { return sys::PortOf(remote_); }
