#pragma once
// Remote serial ports: COM subclasses that carry the serial-port calls to a
// serial line on a converter somewhere in the network, so that every caller
// holding a COM* (the controller serial connection, the raw serial
// connection, the instrument transceivers) works unchanged.
//
//   TRemoteCOM          kind 1, "RS2UDP:": an RS-to-UDP converter driven
//                       operation by operation, one request datagram and one
//                       answer datagram each (the RS2UDP protocol below).
//   TRemoteRawUdpCOM    kind 2, "UDP:": raw serial bytes over UDP; every
//                       write is one datagram, arriving datagrams are input.
//   TRemoteRawTcpCOM    kind 3, "TCP:": raw serial bytes over TCP.
//   TRemoteVortanUdpCOM kind 4, "ZIBUDP:": the line adapter's serial port over
//                       its own UDP protocol (link/line_adapter_port.h).
//
// Every socket is bound to LocalNetInterface (link/link_settings.h), local
// port 0. The system handle of COM stays closed in all of them; nothing
// throws.
//
// Datagrams on Linux: the size of waiting input (FIONREAD) is that of the next
// datagram only, so the ports read and judge whole datagrams; a stray datagram
// of a byte or two is dropped instead of being left at the head of the socket
// queue, where it would hide every later answer.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "foundation/byte_writer.h"
#include "foundation/serial_port.h"
#include "foundation/tcp_client.h"
#include "foundation/udp_socket.h"
#include "link/network_com.h"

// Port kinds wherever a port is chosen by number.
enum RemotePortKind : int32_t {
  kPortLocal = 0,
  kPortRs2Udp = 1,
  kPortRawUdp = 2,
  kPortRawTcp = 3,
  kPortLineAdapterUdp = 4,
};

// Extra read allowance of a raw TCP port made by the controller serial
// connection and by the raw serial connection.
inline constexpr uint32_t kControllerTcpReadAllowanceMs = 1000;
inline constexpr uint32_t kRawSerialTcpReadAllowanceMs = 0;

namespace link_layer {

// The remote port of kind 1..4 on host:port; null for any other kind. The
// TCP allowance is used by kind 3 only.
std::unique_ptr<COM> MakeRemotePort(int32_t kind, const std::string& host, int32_t port,
                                    uint32_t tcp_read_allowance_ms);

}  // namespace link_layer

// The RS2UDP protocol. All numbers little-endian. Every request and answer
// begins with a 5-byte header: command code, 16-bit sequence number, 16-bit
// count or parameter. Answers of clear-errors, write, read and transaction
// carry the 25-byte status block (header, status, line errors, COMSTAT flags
// word, input queue, output queue), followed by the data of read and
// transaction.
namespace rs2udp {

inline constexpr uint8_t kCmdOpen = 1;
inline constexpr uint8_t kCmdClose = 2;
inline constexpr uint8_t kCmdSetTimeout = 3;
inline constexpr uint8_t kCmdModemStatus = 4;
inline constexpr uint8_t kCmdEscape = 5;
inline constexpr uint8_t kCmdClearErrors = 6;
inline constexpr uint8_t kCmdPurge = 7;
inline constexpr uint8_t kCmdWrite = 8;
inline constexpr uint8_t kCmdRead = 9;
inline constexpr uint8_t kCmdTransaction = 10;
inline constexpr uint8_t kCmdReadWordPair = 11;
inline constexpr uint8_t kCmdExchangeWordPair = 12;
inline constexpr uint8_t kCmdSendCode = 13;

inline constexpr size_t kHeaderSize = 5;
inline constexpr size_t kStatusAnswerSize = 9;   // header + 32-bit status
inline constexpr size_t kStatusBlockSize = 25;
inline constexpr size_t kOpenRequestSize = 17;
inline constexpr uint32_t kMaxData = 1000;       // bytes of one write, read or transaction
inline constexpr uint32_t kTryMs = 1500;         // wait of one try for the answer
inline constexpr int kOpenTries = 12;
inline constexpr int kTries = 3;

// Writes the header into the first 5 bytes of `frame` (at least 5 bytes);
// the writer goes on after it.
wire::ByteWriter PutHeader(std::span<uint8_t> frame, uint8_t command, uint16_t sequence, uint16_t parameter);

struct StatusBlock {
  uint32_t status = 0;       // 0 done; anything else failed at the converter
  uint32_t line_errors = 0;
  uint32_t flags = 0;        // first word of the converter's COMSTAT
  uint32_t in_queue = 0;
  uint32_t out_queue = 0;
};

// The status block of an answer; false when the answer is shorter than 25.
bool ParseStatusBlock(const uint8_t* answer, size_t length, StatusBlock* out);
// The status of a 9-byte status answer; false when shorter than 9.
bool ParseStatus(const uint8_t* answer, size_t length, uint32_t* status);

// What the waiting exchange makes of one whole datagram.
enum class Verdict {
  kAnswer,   // the answer of this request
  kNoise,    // no or one byte: dropped, the wait goes on
  kShort,    // shorter than the answer: the exchange fails at once
  kTooLong,  // longer than the answer: reading the answer size fails
  kForeign,  // another command or sequence number: dropped, next try
};
Verdict JudgeDatagram(const uint8_t* datagram, size_t length, uint8_t command, uint16_t sequence,
                      size_t answer_size);

}  // namespace rs2udp

// Kind 1: the serial port of an RS2UDP converter.
class TRemoteCOM : public COM {
 public:
  // Opens the UDP socket at once, connected to host:port; a socket that
  // cannot be opened shows only as failing sends.
  TRemoteCOM(const std::string& host, int32_t port);
  ~TRemoteCOM() override;

  bool IsOpen() override;
  bool OpenByName() override;
  bool Close() override;
  bool SetTimeout(uint32_t timeout_ms) override;
  bool Write(const uint8_t* data, uint32_t count) override;
  bool Transaction(const uint8_t* request, uint32_t request_length, uint8_t* answer, uint32_t expected_length,
                   uint32_t time_limit_ms, bool purge_first) override;
  bool Read(uint8_t* buffer, uint32_t count) override;
  bool ReadByte(uint8_t* byte) override;
  bool EscapeFunction(uint32_t function) override;
  bool Purge(uint32_t flags) override;
  uint32_t GetModemStatus() override;
  // True when the converter answered with status 0; the line errors and
  // queue counts are then those of the converter's port.
  bool ClearErrors() override;
  std::string GetPortName() override;
  int ReadWordPair(uint16_t* first, uint16_t* second) override;
  int ExchangeWordPair(uint16_t* first, uint16_t* second) override;
  int SendCode(uint8_t code) override;

  uint16_t sequence() const { return sequence_; }
  uint32_t port_status_flags() const { return port_status_flags_; }
  const TUDP& socket() const { return udp_; }

 private:
  // One request and its answer (rs2udp::Exchange rules). The request's
  // sequence field is filled here. False when the send failed, no fitting
  // answer came within the tries, or a short answer ended the wait.
  bool Exchange(std::vector<uint8_t>& request, size_t answer_size, int tries, std::vector<uint8_t>* answer);
  // A command whose answer is a bare status (9 bytes); false when no answer.
  bool StatusCommand(uint8_t command, const uint8_t* parameter, size_t parameter_size, int tries,
                     uint32_t* status);
  void TakeStatusBlock(const rs2udp::StatusBlock& block);

  TUDP udp_{false, false};
  uint8_t open_ = 0;
  uint16_t sequence_ = 0;
  std::string host_;
  int32_t udp_port_ = 0;
  uint32_t port_status_flags_ = 0;
};

// Kind 2: raw serial bytes over UDP.
class TRemoteRawUdpCOM : public TNetworkCOM {
 public:
  TRemoteRawUdpCOM(const std::string& host, int32_t port);
  ~TRemoteRawUdpCOM() override;

  bool IsOpen() override;
  bool OpenByName() override;   // sets the open flag; nothing is sent
  bool Close() override;
  bool Write(const uint8_t* data, uint32_t count) override;
  // Write, then one-byte reads until the count or the time limit. Between
  // reads it waits for the next datagram instead of spinning.
  bool Transaction(const uint8_t* request, uint32_t request_length, uint8_t* answer, uint32_t expected_length,
                   uint32_t time_limit_ms, bool purge_first) override;
  // Exactly count bytes from the datagrams received so far; no waiting.
  bool Read(uint8_t* buffer, uint32_t count) override;
  bool ReadByte(uint8_t* byte) override;
  uint32_t GetInQueue() override;
  // Waits on the socket for the next datagram.
  bool WaitInput(uint32_t ms) override;
  bool Purge(uint32_t flags) override;
  std::string GetPortName() override;

  const TBufferedUDP& socket() const { return udp_; }

 private:
  TBufferedUDP udp_{false, false};
  uint8_t open_ = 0;
  std::string host_;
  int32_t udp_port_ = 0;
};

// Kind 3: raw serial bytes over a TCP connection.
class TRemoteRawTcpCOM : public TNetworkCOM {
 public:
  // Does not connect; OpenByName does.
  TRemoteRawTcpCOM(const std::string& host, int32_t port, uint32_t read_allowance_ms);
  ~TRemoteRawTcpCOM() override;

  // False when the open flag is clear; otherwise whether the connection
  // still stands (a connection the peer closed is closed here).
  bool IsOpen() override;
  // The open flag alone, no look at the connection.
  bool HeldOpen() override { return open_ != 0; }
  // Connects within TcpConnectionTimeout seconds. A refused connect ends at
  // once with its error.
  bool OpenByName() override;
  bool Close() override;
  bool Write(const uint8_t* data, uint32_t count) override;
  // Waits about time-out + read allowance ms for all count bytes.
  bool Read(uint8_t* buffer, uint32_t count) override;
  bool ReadByte(uint8_t* byte) override;
  // Bytes waiting. With none, a connection the peer closed or reset is
  // shut here (IsOpen and HeldOpen false after it).
  uint32_t GetInQueue() override;
  // Waits on the socket; a connection the peer closed waits one
  // millisecond and answers false.
  bool WaitInput(uint32_t ms) override;
  bool Purge(uint32_t flags) override;
  std::string GetPortName() override;
  uint32_t GetLastError() override;   // the TCP client's Winsock code
  std::string GetErrorText() override;

  uint32_t read_allowance_ms() const { return read_allowance_ms_; }
  const TTCPClient& client() const { return tcp_; }
  const std::string& host() const { return host_; }
  int32_t tcp_port() const { return tcp_port_; }

 private:
  TTCPClient tcp_{false};
  uint8_t open_ = 0;
  // Bytes known to wait on the connection (the last count, less what Read
  // took since); 0 when unknown.
  uint32_t counted_ = 0;
  std::string host_;
  int32_t tcp_port_ = 0;
  uint32_t read_allowance_ms_ = 0;
};
