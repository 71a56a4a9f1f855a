#pragma once
// TTCPClient: the program's TCP client socket. Connects to a host and port
// (blocking, or started without blocking and completed by a timed wait),
// sends and receives exact byte counts, tells how many bytes wait, waits for
// readiness, notices a peer that closed and gives Russian texts for the
// Winsock error codes it keeps (errno is mapped into that numbering).
//
// Failure reporting: result() is 0 after success, 1 for "not open / bad
// argument", 2 for a socket error in a transfer, 3 for a short transfer, and
// the failing system call's result (-1) for the connect steps. With the throw
// flag every failure raises the integer 0 after it is recorded, except in
// Wait, Close, DiscardInput, CheckConnected and the time-out or refusal of
// WaitConnected.
//
// No lock: an object belongs to one thread at a time.

#include <netinet/in.h>

#include <cstdint>
#include <string>

class TTCPClient {
 public:
  explicit TTCPClient(bool throw_on_error);
  ~TTCPClient();
  TTCPClient(const TTCPClient&) = delete;
  TTCPClient& operator=(const TTCPClient&) = delete;

  // Host text: dotted IPv4 address or a host name.
  bool ResolveAddress(const char* host, in_addr* address);

  bool Connect(const char* host, uint16_t port);
  bool ConnectFrom(const char* local_host, uint16_t local_port, const char* remote_host, uint16_t remote_port);
  // Addresses in network order.
  bool ConnectAddress(in_addr local_address, uint16_t local_port, in_addr remote_address, uint16_t remote_port);

  // Starts a connect without blocking; true when it is pending. Complete it
  // with WaitConnected.
  bool BeginConnect(const char* host, uint16_t port);
  bool BeginConnectFrom(const char* local_host, uint16_t local_port, const char* remote_host, uint16_t remote_port);
  // True once the started connect completed (the socket is blocking again).
  // False on time-out (code 10060) or when the peer refused (code 10061;
  // the socket stays held and every later call reports the same refusal
  // until the next connect or Close). Without a started connect (none, or
  // a start that failed) the wait times out with 10060.
  bool WaitConnected(uint32_t ms);

  bool SetBlocking(bool blocking);
  bool Close();  // always true

  bool Send(const void* data, int length);
  // True when exactly size bytes came in one call.
  bool Receive(void* buffer, int size);
  uint32_t GetBytesAvailable();
  bool Wait(bool read, bool write, bool error, uint32_t ms);
  void DiscardInput();
  // False (and the socket closed) when not connected or the peer has closed.
  bool CheckConnected();

  std::string GetLocalAddress() const;
  std::string GetRemoteAddress() const;
  uint16_t GetLocalPort() const;
  uint16_t GetRemotePort() const;

  uint32_t GetLastWSAError() const { return error_code_; }
  void SetLastWSAError(uint32_t code) { error_code_ = code; }
  std::string GetErrorText() const { return ErrorText(error_code_); }
  // The Russian text of a Winsock code as this class reports it.
  static std::string ErrorText(uint32_t code);

  // State.
  int GetSocket() const { return socket_; }
  bool IsConnected() const { return connected_; }
  int GetResult() const { return result_; }
  bool ThrowsOnError() const { return throw_on_error_; }
  const sockaddr_in& LocalSockAddr() const { return local_; }
  const sockaddr_in& RemoteSockAddr() const { return remote_; }
  int GetLastCount() const { return last_count_; }
  uint32_t GetBytesReceived() const { return bytes_received_; }
  uint32_t GetBytesSent() const { return bytes_sent_; }

 private:
  // Records a failure and raises with the throw flag; returns false.
  bool Fail(int result, uint32_t code);
  bool ResolveBoth(const char* local_host, const char* remote_host, in_addr* local, in_addr* remote);
  void DropSocket();

  int socket_;
  bool connected_ = false;
  int result_ = 0;
  bool throw_on_error_;
  sockaddr_in local_{};
  sockaddr_in remote_{};
  int last_count_ = 0;
  uint32_t error_code_ = 0;
  uint32_t bytes_received_ = 0;
  uint32_t bytes_sent_ = 0;
  // A started connect is under way (BeginConnect succeeded, WaitConnected
  // has not seen its outcome yet).
  bool connect_pending_ = false;
  // Outcome of a started connect that the peer refused; Linux reports such
  // a socket writable, so the refusal is kept to answer later waits.
  uint32_t connect_error_ = 0;
};
