/*
 * Implements a UDP endpoint over the platform's socket helpers, plus a variant that buffers
 * datagrams into a byte stream. Both opens share one preparation step, and both directions of
 * traffic run through one private send and one private receive routine. Public operations clear
 * the error record first and leave the failing step and code in it, so the record describes the
 * latest operation only. The buffered variant overrides the virtual read, count and purge methods,
 * and the base purge loop relies on this dispatch to work on the queue instead of the socket.
 */
#include "foundation/udp_socket.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>
#include <vector>

#include "platform/net_adapters.h"
#include "platform/socket_util.h"
#include "platform/win_errors.h"

namespace {

// Error kinds of Open / OpenBound.
constexpr uint32_t kOpenBadState = 1;
constexpr uint32_t kOpenLocalHost = 2;
constexpr uint32_t kOpenRemoteHost = 3;
constexpr uint32_t kOpenSocket = 4;
constexpr uint32_t kOpenBind = 6;
constexpr uint32_t kOpenConnect = 7;
constexpr uint32_t kOpenSockName = 8;
// Error kinds of Send / SendTo.
constexpr uint32_t kSendBadState = 1;
constexpr uint32_t kSendError = 2;
constexpr uint32_t kSendShort = 3;
// Error kinds of Receive / ReceiveFrom.
constexpr uint32_t kRecvBadState = 1;
constexpr uint32_t kRecvCountFailed = 2;
constexpr uint32_t kRecvTooFew = 3;
constexpr uint32_t kRecvError = 4;
constexpr uint32_t kRecvEmpty = 5;

// Capacity in bytes handed to the byte queue when a buffered endpoint is built.
constexpr uint32_t kBufferedQueueCapacity = 3000;

// Winsock reports an ICMP "port unreachable" for an earlier datagram as a
// reset connection; Linux as a refused one.
uint32_t DatagramError() {
  // Reads errno, so it must run straight after the failed call, before anything else can overwrite
  // it.
  if (errno == ECONNREFUSED) return win::WSAECONNRESET;
  return sys::LastSocketError();
}

}  // namespace

// Winsock needs no start-up here; the start-up result is always 0.
TUDP::TUDP(bool throw_on_error, bool check_before_read)
    : socket_(sys::kNoSocket), throw_on_error_(throw_on_error), check_before_read_(check_before_read) {}

TUDP::~TUDP() { Close(); }

// Codes without an entry still give readable text: 10049 becomes "Код ошибки: 10049".
std::string TUDP::ErrorText(uint32_t code) {
  switch (code) {
    case 0: return std::string();
    case 10035: return "Неблокирующая операция выполняется";
    case 10038: return "Неверный идентификатор сокета";
    case 10040: return "Сообщение слишком большое";
    case 10048: return "Адрес или порт уже используется в системе";
    case 10050: return "Сеть умерла";
    case 10051: return "Сеть недоступна";
    case 10053: return "Соединение закрыто из-за ошибки";
    case 10054: return "Соединение закрыто удаленной стороной";
    case 10055: return "Сетевой буфер переполнен";
    case 10058: return "Обмен невозможен - соединение закрывается";
    case 10060: return "Таймаут подключения по TCP/IP";
    case 10061: return "Удаленный узел отклонил соединение";
    case 10064: return "Удаленный узел не существует";
    case 10065: return "Сеть недоступна";
    case 11001: return "Имя узла не найдено";
    case 11004: return "Не удается получить IP адрес по имени узла";
    case UDP_ERROR_BAD_PARAMETERS: return "Неверные параметры";
    case UDP_ERROR_EMPTY_DATAGRAM: return "В приемном буфере еще остались UDP пакеты";
    case UDP_ERROR_FEWER_WAITING: return "В приемном буфере данных меньше чем запрошено";
    default: return "Код ошибки: " + std::to_string(code);
  }
}

// The record is written before the throw, so a catcher can still read kind and code. With the
// throw flag set nothing after this call runs, so callers must release sockets and reset their
// state before calling it.
bool TUDP::Fail(uint32_t kind, uint32_t code) {
  error_kind_ = kind;
  error_code_ = code;
  if (throw_on_error_) throw 0;
  return false;
}

// The socket is made last, after both names resolve, so an early failure leaves nothing to close.
// An object that already holds a socket is refused here, which keeps a second open from leaking
// the first descriptor.
bool TUDP::PrepareOpen(const char* local_host, const char* remote_host, in_addr* local, in_addr* remote) {
  ClearError();
  if (socket_ != sys::kNoSocket || local_host == nullptr || remote_host == nullptr)
    return Fail(kOpenBadState, UDP_ERROR_BAD_PARAMETERS);
  uint32_t code = 0;
  if (!sys::ResolveIPv4(local_host, local, &code)) return Fail(kOpenLocalHost, code);
  if (!sys::ResolveIPv4(remote_host, remote, &code)) return Fail(kOpenRemoteHost, code);
  socket_ = sys::NewSocket(SOCK_DGRAM, &code);
  if (socket_ == sys::kNoSocket) return Fail(kOpenSocket, code);
  return true;
}

bool TUDP::Open(const char* local_host, uint16_t local_port, const char* remote_host, uint16_t remote_port) {
  in_addr local{};
  in_addr remote{};
  if (!PrepareOpen(local_host, remote_host, &local, &remote)) return false;
  // A failed open closes the socket it made, so the object can be opened
  // again.
  auto fail_closing = [&](uint32_t kind) {
    // The code is saved before closing because the close may set errno itself. The socket is
    // forgotten before Fail, which may throw.
    const uint32_t code = sys::LastSocketError();
    uint32_t ignored = 0;
    sys::CloseSocket(socket_, &ignored);
    socket_ = sys::kNoSocket;
    return Fail(kind, code);
  };
  local_ = sys::MakeSockAddr(local, local_port);
  if (::bind(socket_, reinterpret_cast<const sockaddr*>(&local_), sizeof local_) != 0) return fail_closing(kOpenBind);
  remote_ = sys::MakeSockAddr(remote, remote_port);
  // With remote port 0 the socket stays unconnected and accepts datagrams from any sender. Once
  // connected, the kernel delivers only those of that peer.
  if (remote_port != 0 && ::connect(socket_, reinterpret_cast<const sockaddr*>(&remote_), sizeof remote_) != 0)
    return fail_closing(kOpenConnect);
  // Reads back the address really in use: after a bind to port 0 this is where the port chosen by
  // the system gets into local_.
  socklen_t len = sizeof local_;
  if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&local_), &len) != 0) return fail_closing(kOpenSockName);
  open_ = true;
  return true;
}

bool TUDP::OpenBound(const char* local_host, uint16_t local_port, const char* remote_host, uint16_t remote_port) {
  in_addr local{};
  in_addr remote{};
  if (!PrepareOpen(local_host, remote_host, &local, &remote)) return false;
  local_ = sys::MakeSockAddr(local, local_port);
  remote_ = sys::MakeSockAddr(remote, remote_port);
  // The broadcast address serves as a marker for "do not bind". Any other address is bound now,
  // and a failed bind undoes the open in the same order as in Open: save the code, close, forget
  // the socket, then report.
  if (local.s_addr != htonl(INADDR_BROADCAST) &&
      ::bind(socket_, reinterpret_cast<const sockaddr*>(&local_), sizeof local_) != 0) {
    const uint32_t code = sys::LastSocketError();
    uint32_t ignored = 0;
    sys::CloseSocket(socket_, &ignored);
    socket_ = sys::kNoSocket;
    return Fail(kOpenBind, code);
  }
  open_ = true;
  return true;
}

// Closing an endpoint that is not open succeeds, so repeated calls do no harm. The members are
// reset before a failure is reported, so even then the object counts as closed.
bool TUDP::Close() {
  ClearError();
  if (socket_ == sys::kNoSocket || !open_) return true;
  uint32_t code = 0;
  const bool closed = sys::CloseSocket(socket_, &code) == 0;
  socket_ = sys::kNoSocket;
  open_ = false;
  if (!closed) return Fail(1, code);
  return true;
}

// Linux refuses sends to a broadcast address with a permission error until this option is on, so
// call it after opening and before the first broadcast.
bool TUDP::SetBroadcast(bool on) {
  ClearError();
  if (socket_ == sys::kNoSocket) return Fail(1, UDP_ERROR_BAD_PARAMETERS);
  const int32_t value = on ? 1 : 0;
  if (::setsockopt(socket_, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) != 0)
    return Fail(2, sys::LastSocketError());
  return true;
}

// Common path of Send and SendTo; a null destination means the connected peer. Null data is
// accepted only with length 0, which sends an empty datagram. The byte counter grows only after a
// complete send, and being 32 bits wide it wraps at 4 GiB.
bool TUDP::SendDatagram(const void* data, int length, const sockaddr_in* destination) {
  ClearError();
  if (socket_ == sys::kNoSocket || length < 0 || (data == nullptr && length > 0))
    return Fail(kSendBadState, UDP_ERROR_BAD_PARAMETERS);
  ssize_t n;
  do {
    // Datagrams with an address go through the platform's sender, which
    // sends limited broadcasts out of the adapter chosen for them.
    n = destination ? sys::SendDatagram(socket_, data, static_cast<size_t>(length), *destination)
                    : ::send(socket_, data, static_cast<size_t>(length), MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Fail(kSendError, DatagramError());
  if (n < length) return Fail(kSendShort, sys::LastSocketError());
  bytes_sent_ += static_cast<uint32_t>(length);
  return true;
}

bool TUDP::Send(const void* data, int length) { return SendDatagram(data, length, nullptr); }

bool TUDP::SendTo(const void* data, int length, const sockaddr_in& destination) {
  return SendDatagram(data, length, &destination);
}

// One byte of room is enough: a read from a datagram socket takes the whole datagram and discards
// what does not fit. MSG_DONTWAIT keeps the call from blocking if nothing is there.
void TUDP::DropWaitingDatagram() {
  uint8_t scratch;
  ssize_t n;
  do {
    n = ::recv(socket_, &scratch, sizeof scratch, MSG_DONTWAIT | MSG_TRUNC);
  } while (n < 0 && errno == EINTR);
}

void TUDP::DropEmptyDatagrams() {
  // FIONREAD reports 0 both for "nothing" and for an empty datagram at the
  // head; a non-blocking peek tells them apart.
  for (;;) {
    uint32_t code = 0;
    // A positive count means data at the head and a negative one a failed query; either way there
    // is no empty datagram to remove.
    if (sys::BytesWaiting(socket_, &code) != 0) return;
    uint8_t scratch;
    const ssize_t n = ::recv(socket_, &scratch, sizeof scratch, MSG_PEEK | MSG_DONTWAIT | MSG_TRUNC);
    if (n != 0) return;  // nothing waiting, a pending error, or data after all
    DropWaitingDatagram();
  }
}

// Common path of Receive and ReceiveFrom, where `from` selects the call and the error code of a
// short read. The received count is zeroed first, so after any failure GetLastReceived gives 0.
bool TUDP::ReceiveDatagram(void* buffer, int size, sockaddr_in* sender, bool peek, bool from) {
  last_received_ = 0;
  ClearError();
  if (socket_ == sys::kNoSocket || size <= 0 || buffer == nullptr) return Fail(kRecvBadState, UDP_ERROR_BAD_PARAMETERS);

  if (check_before_read_) {
    uint32_t code = 0;
    const int waiting = sys::BytesWaiting(socket_, &code);
    if (waiting < 0) return Fail(kRecvCountFailed, code);
    if (waiting < size) {
      // The next datagram is shorter than asked. Datagrams are never merged,
      // so it can never satisfy this read: drop it, or it would block every
      // later read (an empty datagram counts too).
      uint8_t probe;
      // Example: with 100 bytes asked and 40 waiting, the 40-byte datagram is dropped and the read
      // fails. With 0 waiting, the peek decides: a result of 0 is an empty datagram to drop, while
      // a negative result means there is nothing to remove.
      if (waiting > 0 || ::recv(socket_, &probe, sizeof probe, MSG_PEEK | MSG_DONTWAIT | MSG_TRUNC) == 0)
        DropWaitingDatagram();
      return Fail(kRecvTooFew, from ? UDP_ERROR_FEWER_WAITING : 0);
    }
  }

  // MSG_TRUNC makes recv report the datagram's real length, so a datagram
  // larger than the buffer is detected (Linux would truncate it silently).
  const int flags = MSG_TRUNC | (peek ? MSG_PEEK : 0);
  sockaddr_in peer{};
  socklen_t peer_len = sizeof peer;
  ssize_t n;
  do {
    n = from ? ::recvfrom(socket_, buffer, static_cast<size_t>(size), flags, reinterpret_cast<sockaddr*>(&peer),
                          &peer_len)
             : ::recv(socket_, buffer, static_cast<size_t>(size), flags);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Fail(kRecvError, DatagramError());
  // Filled in before the size checks, so the caller learns the sender even of an oversized or
  // empty datagram.
  if (from && sender) *sender = peer;
  // Example: a 1500-byte datagram read into 512 bytes gives n = 1500 and fails with 10040, though
  // the buffer already holds the first 512 bytes.
  if (n > size) return Fail(kRecvError, win::WSAEMSGSIZE);
  if (n == 0) return Fail(kRecvEmpty, UDP_ERROR_EMPTY_DATAGRAM);
  last_received_ = static_cast<uint32_t>(n);
  bytes_received_ += static_cast<uint32_t>(n);
  return true;
}

bool TUDP::Receive(void* buffer, int size, bool peek) { return ReceiveDatagram(buffer, size, nullptr, peek, false); }

bool TUDP::ReceiveFrom(void* buffer, int size, sockaddr_in* sender, bool peek) {
  return ReceiveDatagram(buffer, size, sender, peek, true);
}

// A result of 0 means either nothing waiting or a failed query; GetErrorCode tells them apart.
// Empty datagrams are removed first, so a nonzero result is the size of a real datagram.
uint32_t TUDP::GetBytesAvailable() {
  ClearError();
  if (socket_ == sys::kNoSocket) {
    Fail(1, UDP_ERROR_BAD_PARAMETERS);
    return 0;
  }
  DropEmptyDatagrams();
  uint32_t code = 0;
  const int n = sys::BytesWaiting(socket_, &code);
  if (n < 0) {
    Fail(1, code);
    return 0;
  }
  return static_cast<uint32_t>(n);
}

// A failure is written to the record directly instead of through Fail, so the throw flag raises
// nothing here. False with error code 0 means that no requested condition was met. With all three
// flags off, the wait is passed on even without a socket.
bool TUDP::Wait(bool read, bool write, bool error, uint32_t ms) {
  ClearError();
  uint32_t code = 0;
  const int rc = socket_ == sys::kNoSocket && (read || write || error)
                     ? (code = win::WSAENOTSOCK, -1)
                     : sys::WaitSocket(socket_, read, write, error, ms, &code);
  if (rc < 0) {
    error_kind_ = 1;
    error_code_ = code;
    last_received_ = 0;
    return false;
  }
  return rc > 0;
}

uint32_t TUDP::Purge() {
  bytes_purged_ = 0;
  uint32_t reads = 0;
  for (;;) {
    // This call and Receive below are virtual. For waiting datagrams of 10, 20 and 30 bytes a
    // plain endpoint makes three reads, while a buffered one first gathers all 60 bytes in its
    // queue and makes one.
    const uint32_t n = GetBytesAvailable();
    if (n == 0) break;
    std::vector<uint8_t> scratch(n);
    // A read that takes nothing would repeat for ever.
    if (!Receive(scratch.data(), static_cast<int>(n), false)) break;
    bytes_purged_ += n;
    ++reads;
  }
  return reads;
}

// These four read the stored addresses, not the socket, so they keep their last values after
// Close.
std::string TUDP::GetLocalAddress() const { return sys::DottedAddress(local_); }
std::string TUDP::GetRemoteAddress() const { return sys::DottedAddress(remote_); }
uint16_t TUDP::GetLocalPort() const { return sys::PortOf(local_); }
uint16_t TUDP::GetRemotePort() const { return sys::PortOf(remote_); }

// ---------------------------------------------------------------------------

TBufferedUDP::TBufferedUDP(bool throw_on_error, bool check_before_read)
    : TUDP(throw_on_error, check_before_read), queue_(kBufferedQueueCapacity, 0) {}

// The queue goes with the object; the base destructor closes the socket.
TBufferedUDP::~TBufferedUDP() = default;

// Loops because each count covers just the next datagram. Zero ends the loop, and the error code
// then separates an emptied socket from a failed count.
bool TBufferedUDP::Fill() {
  for (;;) {
    const uint32_t n = TUDP::GetBytesAvailable();
    if (n == 0) return error_code_ == 0;
    // Room is reserved first and counted as used only after a successful read, so a failed receive
    // adds nothing to the queue. If no room is given, the datagram has not been read yet and stays
    // in the socket.
    uint8_t* room = queue_.GetFreePointer(static_cast<int>(n));
    if (room == nullptr) return false;
    if (!TUDP::Receive(room, static_cast<int>(n), false)) return false;
    queue_.IncUsedSpace(static_cast<int>(last_received_));
  }
}

uint32_t TBufferedUDP::GetBytesAvailable() {
  Fill();
  return queue_.GetUsedSpace();
}

// The result of Fill is ignored on purpose of serving bytes queued earlier even when the socket
// fails now. A shortage in the queue does not go through Fail, so it raises nothing by itself.
bool TBufferedUDP::Receive(void* buffer, int size, bool /*peek*/) {
  Fill();
  if (!queue_.Get(buffer, size)) {
    last_received_ = 0;
    return false;
  }
  last_received_ = static_cast<uint32_t>(size);
  return true;
}

// The queue is emptied first, so the counts cover only what was still waiting in the socket, not
// bytes queued before the call.
uint32_t TBufferedUDP::Purge() {
  queue_.Clear();
  return TUDP::Purge();
}
