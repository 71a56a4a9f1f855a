#pragma once
// Loopback peers for socket tests: a UDP peer, a TCP server and a TCP client
// on 127.0.0.1 with system-chosen ports. They use plain POSIX sockets (not
// the program's socket classes) so they can test those classes.
//
// The UDP peer and the TCP server each run one background thread that calls
// a handler for every datagram (UDP) or every chunk read from a connection
// (TCP); the handler returns what to send back (EchoHandler echoes). Tests
// may also send on their own from the test thread at any time.

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "support/byte_printers.h"

namespace testsupport {

// Replies to one received datagram or stream chunk (possibly none). For the
// TCP server, the index of the connection in accept order is passed too.
using PeerHandler = std::function<std::vector<Bytes>(const Bytes& received)>;
using StreamHandler = std::function<std::vector<Bytes>(size_t connection, const Bytes& received)>;

std::vector<Bytes> EchoHandler(const Bytes& received);
std::vector<Bytes> SilentHandler(const Bytes& received);

// A UDP socket on 127.0.0.1:<chosen port> answering through a handler.
class LoopbackUdpPeer {
 public:
  explicit LoopbackUdpPeer(PeerHandler handler = EchoHandler);
  ~LoopbackUdpPeer();
  LoopbackUdpPeer(const LoopbackUdpPeer&) = delete;
  LoopbackUdpPeer& operator=(const LoopbackUdpPeer&) = delete;

  uint16_t port() const { return port_; }
  void SetHandler(PeerHandler handler);

  // One datagram from the peer's socket to 127.0.0.1:port (empty allowed).
  bool SendTo(uint16_t port, const Bytes& datagram);
  // One datagram to the sender of the last datagram received.
  bool SendToLastSender(const Bytes& datagram);

  // Datagrams received so far, in order.
  std::vector<Bytes> Received() const;
  // True once at least n datagrams have arrived (within ms).
  bool WaitForDatagrams(size_t n, int ms) const;
  // The address of the last sender (zero before the first datagram).
  sockaddr_in LastSender() const;

 private:
  void Run();

  int fd_ = -1;
  int wake_[2] = {-1, -1};
  uint16_t port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  PeerHandler handler_;
  std::vector<Bytes> received_;
  sockaddr_in last_sender_{};
  std::thread thread_;
};

// A TCP listener on 127.0.0.1:<chosen port>; serves every accepted
// connection through a handler on its own thread.
class LoopbackTcpServer {
 public:
  // What happens to a connection right after it is accepted.
  enum class OnAccept { kServe, kClose, kReset };

  explicit LoopbackTcpServer(StreamHandler handler = nullptr);  // null: echo
  // Listens on the given port of 127.0.0.1 (0: a chosen one). The address is
  // reused, so a server can take over the port of one just destroyed (a
  // restarted listener).
  LoopbackTcpServer(uint16_t port, StreamHandler handler);
  ~LoopbackTcpServer();
  LoopbackTcpServer(const LoopbackTcpServer&) = delete;
  LoopbackTcpServer& operator=(const LoopbackTcpServer&) = delete;

  uint16_t port() const { return port_; }
  void SetHandler(StreamHandler handler);
  void SetOnAccept(OnAccept action);

  size_t AcceptedCount() const;
  bool WaitForClients(size_t n, int ms) const;
  // Bytes read from connection i so far.
  Bytes ReceivedFrom(size_t i) const;
  bool WaitForBytes(size_t i, size_t n, int ms) const;
  // True once connection i was closed by its client (end of stream seen).
  bool WaitClientGone(size_t i, int ms) const;

  bool SendToClient(size_t i, const Bytes& bytes);
  // Orderly close (FIN) or abortive close (RST) of connection i.
  void CloseClient(size_t i);
  void ResetClient(size_t i);

 private:
  struct Connection {
    int fd = -1;
    Bytes received;
    bool gone = false;
  };
  void Run();
  void CloseLocked(size_t i, bool reset);

  int listener_ = -1;
  int wake_[2] = {-1, -1};
  uint16_t port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  StreamHandler handler_;
  OnAccept on_accept_ = OnAccept::kServe;
  std::vector<Connection> connections_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// A blocking TCP client for driving the program's server socket.
class LoopbackTcpClient {
 public:
  LoopbackTcpClient() = default;
  ~LoopbackTcpClient();
  LoopbackTcpClient(const LoopbackTcpClient&) = delete;
  LoopbackTcpClient& operator=(const LoopbackTcpClient&) = delete;

  bool Connect(uint16_t port, int ms);
  bool Send(const Bytes& bytes);
  // Reads until n bytes came, the peer closed or ms passed; returns what came.
  Bytes Read(size_t n, int ms);
  // True once the peer closed the stream (end of stream or reset) within ms.
  bool WaitPeerClosed(int ms);
  void Close();
  void Reset();  // abortive close (RST)
  sockaddr_in LocalAddress() const;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// A TCP port on 127.0.0.1 where nothing listens: the port is held by a
// bound, non-listening socket for the object's lifetime, so connects are
// refused and no other program takes it meanwhile.
class RefusingTcpPort {
 public:
  RefusingTcpPort();
  ~RefusingTcpPort();
  RefusingTcpPort(const RefusingTcpPort&) = delete;
  RefusingTcpPort& operator=(const RefusingTcpPort&) = delete;
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// A TCP listener on 127.0.0.1 whose accept queue is kept full, so the
// system drops further connection requests: a connect to it stays pending,
// as to a host that does not answer.
class UnansweringTcpPort {
 public:
  UnansweringTcpPort();
  ~UnansweringTcpPort();
  UnansweringTcpPort(const UnansweringTcpPort&) = delete;
  UnansweringTcpPort& operator=(const UnansweringTcpPort&) = delete;
  uint16_t port() const { return port_; }
  // False when the queue could not be filled (the test should skip).
  bool ready() const { return ready_; }

 private:
  int listener_ = -1;
  std::vector<int> fillers_;
  uint16_t port_ = 0;
  bool ready_ = false;
};

}  // namespace testsupport
