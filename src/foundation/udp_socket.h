#pragma once
// TUDP: the program's IPv4 UDP endpoint, either connected to one peer (Open
// with a remote port) or unconnected for broadcasts and replies from many
// senders (OpenBound, SendTo, ReceiveFrom). It counts bytes, keeps a
// two-level error record (GetErrorKind: which step failed; GetErrorCode: the
// Winsock code or an own code 5000x) with Russian texts, and with the throw
// flag raises the integer 0 after recording a failure.
//
// TBufferedUDP moves every waiting datagram into a byte queue and serves
// reads from it, so a caller can read a byte stream across datagram borders.
//
// Linux datagram semantics (kept visible on purpose):
//  - GetBytesAvailable of TUDP gives the size of the NEXT datagram only
//    (FIONREAD), never the total of all waiting datagrams. Read whole
//    datagrams; never wait for "n bytes waiting" to add up across datagrams.
//  - A datagram larger than the receive buffer fails with 10040 ("Сообщение
//    слишком большое") and, unless peeked, is lost, as under Winsock.
//  - With the check-before-read flag, a waiting datagram shorter than the
//    read asks for can never satisfy it: it is read and dropped, so it does
//    not block later reads.
//  - Empty datagrams carry nothing; GetBytesAvailable drops those it finds at
//    the head of the queue, so they cannot hide the datagrams behind them.
//
// No lock: an object belongs to one thread at a time.

#include <netinet/in.h>

#include <cstdint>
#include <string>

#include "foundation/byte_queues.h"

// Own error codes.
inline constexpr uint32_t UDP_ERROR_BAD_PARAMETERS = 50000;   // "Неверные параметры"
inline constexpr uint32_t UDP_ERROR_EMPTY_DATAGRAM = 50001;   // "В приемном буфере еще остались UDP пакеты"
inline constexpr uint32_t UDP_ERROR_FEWER_WAITING = 50002;    // "В приемном буфере данных меньше чем запрошено"

class TUDP {
 public:
  TUDP(bool throw_on_error, bool check_before_read);
  virtual ~TUDP();
  TUDP(const TUDP&) = delete;
  TUDP& operator=(const TUDP&) = delete;

  // True when a non-empty datagram was received (at most size bytes).
  virtual bool Receive(void* buffer, int size, bool peek = false);
  // Bytes waiting (for TUDP: the size of the next datagram).
  virtual uint32_t GetBytesAvailable();
  // Reads and drops everything waiting; returns the number of reads made.
  virtual uint32_t Purge();

  // Hosts: dotted IPv4 text or a host name, never null ("0.0.0.0" for any
  // local address). Local port 0 lets the system choose. Connected only
  // when remote_port is not 0.
  bool Open(const char* local_host, uint16_t local_port, const char* remote_host, uint16_t remote_port);
  // Unconnected socket for SendTo/ReceiveFrom; the remote address is kept as
  // the caller's destination. A local address of 255.255.255.255 leaves the
  // socket unbound until its first send.
  bool OpenBound(const char* local_host, uint16_t local_port, const char* remote_host, uint16_t remote_port);
  bool Close();
  bool SetBroadcast(bool on);
  bool Send(const void* data, int length);
  bool SendTo(const void* data, int length, const sockaddr_in& destination);
  bool ReceiveFrom(void* buffer, int size, sockaddr_in* sender, bool peek = false);
  bool Wait(bool read, bool write, bool error, uint32_t ms);

  std::string GetLocalAddress() const;
  std::string GetRemoteAddress() const;
  uint16_t GetLocalPort() const;
  uint16_t GetRemotePort() const;

  std::string GetErrorText() const { return ErrorText(error_code_); }
  static std::string ErrorText(uint32_t code);

  // State.
  int GetSocket() const { return socket_; }
  bool IsOpen() const { return open_; }
  bool ThrowsOnError() const { return throw_on_error_; }
  bool ChecksBeforeRead() const { return check_before_read_; }
  const sockaddr_in& RemoteSockAddr() const { return remote_; }
  const sockaddr_in& LocalSockAddr() const { return local_; }
  uint32_t GetBytesReceived() const { return bytes_received_; }
  uint32_t GetBytesSent() const { return bytes_sent_; }
  uint32_t GetLastReceived() const { return last_received_; }
  uint32_t GetErrorKind() const { return error_kind_; }
  uint32_t GetErrorCode() const { return error_code_; }
  uint32_t GetBytesPurged() const { return bytes_purged_; }

 protected:
  // Records a failure and raises with the throw flag; returns false.
  bool Fail(uint32_t kind, uint32_t code);
  void ClearError() {
    error_kind_ = 0;
    error_code_ = 0;
  }

  int socket_;
  bool open_ = false;
  bool throw_on_error_;
  bool check_before_read_;
  sockaddr_in remote_{};
  sockaddr_in local_{};
  uint32_t bytes_received_ = 0;
  uint32_t bytes_sent_ = 0;
  uint32_t last_received_ = 0;
  uint32_t error_kind_ = 0;
  uint32_t error_code_ = 0;
  uint32_t bytes_purged_ = 0;

 private:
  // Common part of Receive and ReceiveFrom.
  bool ReceiveDatagram(void* buffer, int size, sockaddr_in* sender, bool peek, bool from);
  // Steps 1-3 of both opens: checks, resolution, socket.
  bool PrepareOpen(const char* local_host, const char* remote_host, in_addr* local, in_addr* remote);
  bool SendDatagram(const void* data, int length, const sockaddr_in* destination);
  void DropWaitingDatagram();
  void DropEmptyDatagrams();
};

class TBufferedUDP : public TUDP {
 public:
  TBufferedUDP(bool throw_on_error, bool check_before_read);
  ~TBufferedUDP() override;

  // Takes exactly size bytes from the queue (after moving in what waits);
  // false, taking nothing, when fewer are queued. The peek flag is ignored.
  bool Receive(void* buffer, int size, bool peek = false) override;
  // Queued bytes after moving in what waits.
  uint32_t GetBytesAvailable() override;
  uint32_t Purge() override;

  const TDataStack& Queue() const { return queue_; }

 private:
  // Moves every waiting datagram into the queue; false when the queue
  // refuses the space or a receive fails.
  bool Fill();

  TDataStack queue_;
};
