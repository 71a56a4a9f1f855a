#pragma once
// MSocket: one accepted TCP stream (send, receive with optional peek, waiting
// byte count, timed readiness wait, addresses as "a.b.c.d:port", Russian error
// texts). MTCPServer: a listening socket that hands out each accepted
// connection as a new MSocket owned by the caller.
//
// Failure reporting: GetResult() is 0 after success, 1 for "not open / bad
// argument", 2 for a socket error in a transfer, 3 for a short transfer; the
// listen steps leave 2 (resolve), 4 (socket), 5 (bind), 7 (listen). The
// Winsock code of the last failure is GetErrorCode(). With the throw flag,
// failures of Listen, Send, Receive, GetBytesAvailable and Wait (no socket)
// raise the integer 0 after they are recorded.
//
// No lock: the listener is polled by one thread; each accepted MSocket is used
// by the one thread that serves that client.

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/socket_util.h"

class MSocket {
 public:
  // socket: an open stream descriptor this object takes over, or
  // sys::kNoSocket for none.
  explicit MSocket(int socket = sys::kNoSocket, bool throw_on_error = false);
  ~MSocket();
  MSocket(const MSocket&) = delete;
  MSocket& operator=(const MSocket&) = delete;

  // Shuts both directions down and closes; true when closed or nothing to
  // close.
  bool Close();
  bool Send(const void* data, int length);
  // True when exactly size bytes came in one call. A closed peer shows as a
  // failed receive with last count 0 and code 0; a broken connection as code
  // 10053 or 10054.
  bool Receive(void* buffer, int size, bool peek = false);
  uint32_t GetBytesAvailable();
  bool Wait(bool read, bool write, bool error, uint32_t ms);

  // "a.b.c.d:port"
  std::string GetLocalAddress() const;
  std::string GetRemoteAddress() const;

  std::string GetErrorText() const { return ErrorText(error_code_); }
  static std::string ErrorText(uint32_t code);

  // State.
  int GetSocket() const { return socket_; }
  bool IsOpen() const { return open_; }
  int GetResult() const { return result_; }
  bool ThrowsOnError() const { return throw_on_error_; }
  const sockaddr_in& PeerSockAddr() const { return peer_; }
  const sockaddr_in& LocalSockAddr() const { return local_; }
  uint32_t GetBytesReceived() const { return bytes_received_; }
  uint32_t GetBytesSent() const { return bytes_sent_; }
  int GetLastCount() const { return last_count_; }
  uint32_t GetErrorCode() const { return error_code_; }

 protected:
  friend class MTCPServer;
  // Records a failure and raises with the throw flag; returns false.
  bool Fail(int result, uint32_t code);

  int socket_;
  bool open_;
  int result_ = 0;
  bool throw_on_error_;
  sockaddr_in peer_{};
  sockaddr_in local_{};
  uint32_t bytes_received_ = 0;
  uint32_t bytes_sent_ = 0;
  int last_count_ = 0;
  uint32_t error_code_ = 0;
};

class MTCPServer : public MSocket {
 public:
  explicit MTCPServer(bool throw_on_error);
  ~MTCPServer();

  // Listens on host:port with a backlog of 5. Port 0 lets the system choose;
  // the local address then holds the chosen port.
  bool Listen(const char* host, uint16_t port);
  // The next connection within ms milliseconds, or null. The accepted socket
  // does not raise.
  std::unique_ptr<MSocket> Accept(uint32_t ms);
  // Closes the listening socket (no shutdown).
  bool Close();
};
