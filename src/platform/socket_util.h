#pragma once
// POSIX socket helpers shared by the program's UDP and TCP socket classes:
// IPv4 address resolution, readiness waits, a non-blocking connect with a
// time-out and errno -> Winsock code mapping (platform/win_errors.h).
//
// Linux differs from Winsock in ways the callers must keep in mind:
//  - a descriptor of 0 is valid, so "no socket" is kNoSocket (-1);
//  - a refused non-blocking connect reports the socket writable; the outcome
//    is in SO_ERROR (PendingConnectError);
//  - send() on a reset stream raises SIGPIPE unless MSG_NOSIGNAL is given
//    (SendNoSignal always gives it).

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace sys {

inline constexpr int kNoSocket = -1;

// The Winsock code of the errno left by the last failing socket call.
uint32_t LastSocketError();

// Resolves a host text into an IPv4 address (network order): a dotted
// address in any form inet_addr accepts (including 255.255.255.255), else
// the first IPv4 address of the name. An empty text means any address
// (0.0.0.0). On failure returns false and stores the Winsock code
// (11001 name not found, 11004 no address, 11002 try again, ...).
bool ResolveIPv4(const char* host, in_addr* out, uint32_t* wsa_error);

// An IPv4 socket address from an address and a port in host order.
sockaddr_in MakeSockAddr(in_addr address, uint16_t port);
sockaddr_in MakeSockAddr(const char* dotted, uint16_t port);  // dotted must parse

// "a.b.c.d" of the address part.
std::string DottedAddress(const sockaddr_in& address);
// The port in host order.
uint16_t PortOf(const sockaddr_in& address);

// A new IPv4 socket (SOCK_DGRAM or SOCK_STREAM) that child processes do not
// inherit; kNoSocket with *wsa_error set on failure.
int NewSocket(int type, uint32_t* wsa_error);

// close(); 0 or -1 with *wsa_error set.
int CloseSocket(int fd, uint32_t* wsa_error);

// Waits until the socket becomes ready in one of the asked ways, as select()
// with one descriptor set per asked kind would: "read" also when the peer
// closed or an error is pending, "write" also when an error is pending (a
// refused connect), "error" on urgent data or a pending error. Returns 1
// when ready, 0 on time-out, -1 on a failure (*wsa_error set). With no kind
// asked it just sleeps ms and returns 0. Interrupted waits resume with the
// remaining time.
int WaitSocket(int fd, bool read, bool write, bool error, uint32_t ms, uint32_t* wsa_error);

// A signal another thread raises to end a socket wait at once (an eventfd):
// a connection thread that waits for its peer is woken when there is
// something to send or it is asked to stop.
class WakeSignal {
 public:
  WakeSignal();
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;
  void Raise();
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Waits up to ms for `fd` to be readable (data, a close or an error) or for
// `wake` to be raised, which it clears. 1 when the socket is readable, 0
// otherwise (woken or time-out), -1 on a failure (*wsa_error set).
int WaitSocketOrWake(int fd, WakeSignal& wake, uint32_t ms, uint32_t* wsa_error);

// Waits up to ms until one of the `count` descriptors is readable (data, a
// close or an error; a negative descriptor is passed over) or `wake` is
// raised, which it clears. With no descriptors it waits for the wake alone:
// a thread with nothing to watch sleeps until it is asked for something.
// The number of readable descriptors, 0 when woken or on time-out, -1 on a
// failure (*wsa_error set).
int WaitAnyOrWake(const int* fds, size_t count, WakeSignal& wake, uint32_t ms, uint32_t* wsa_error);

// Switches O_NONBLOCK; false with *wsa_error on failure.
bool SetNonBlocking(int fd, bool non_blocking, uint32_t* wsa_error);

// FIONREAD: bytes waiting (for a datagram socket: the size of the next
// datagram only); -1 with *wsa_error on failure.
int BytesWaiting(int fd, uint32_t* wsa_error);

// What a connected stream socket holds, asked without waiting and without
// taking a byte (one recv with MSG_PEEK): bytes are waiting, the connection
// stands with nothing waiting, or the peer has closed or reset it (or the
// socket failed; *wsa_error then has the code).
enum class StreamState { kWaiting, kQuiet, kClosed };
StreamState PeekStream(int fd, uint32_t* wsa_error);
// Waits up to ms for input on a connected stream socket, in one poll when
// the input comes: kWaiting bytes wait and the peer's end stands, kClosed the
// peer closed or reset its end or the socket failed (bytes sent before the
// end may still wait), kQuiet nothing came.
StreamState WaitStream(int fd, uint32_t ms, uint32_t* wsa_error);

// The outcome of a non-blocking connect once the socket reported writable:
// 0 when connected, otherwise the Winsock code from SO_ERROR (10061 refused,
// 10060 timed out, 10065 unreachable, ...).
uint32_t PendingConnectError(int fd);

// send() that never raises SIGPIPE on a reset or closed peer.
ssize_t SendNoSignal(int fd, const void* data, size_t length, int flags = 0);

// Connects a stream socket to the address within ms milliseconds and leaves
// the socket's blocking mode as it was. Returns 0 when connected, otherwise a
// Winsock code (10060 on time-out, 10061 refused, ...).
uint32_t ConnectWithTimeout(int fd, const sockaddr_in& remote, uint32_t ms);

}  // namespace sys
