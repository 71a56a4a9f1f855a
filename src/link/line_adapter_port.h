#pragma once
// TRemoteVortanUdpCOM (remote port kind 4, "ZIBUDP:"): the serial port of the
// Ethernet line adapter (ДРБФ-Е) over the adapter's own UDP protocol
// (UDP port 1030 by default). A set-up datagram configures the adapter's
// serial line; every later exchange is one data datagram carrying up to 244
// bytes for the adapter to send out of its serial port, answered by the
// bytes the adapter received from it meanwhile. Those are kept in a receive
// queue of 1024 bytes that Read and GetInQueue serve.
//
// Every datagram ends with a checksum byte that makes the sum of all its
// bytes 0 modulo 256. Numbers are little-endian.
//
// The last error is a controller error code: 48 when the socket could not be
// opened (the port can then never open), 52 when the set-up was not
// answered. A failed data exchange sets no code.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/serial_port.h"
#include "foundation/udp_socket.h"
#include "link/network_com.h"

namespace line_adapter {

inline constexpr uint16_t kDefaultUdpPort = 1030;
inline constexpr size_t kSetupSize = 18;
inline constexpr size_t kSetupAnswerSize = 25;
inline constexpr size_t kMaxPayload = 244;        // serial bytes of one data datagram
inline constexpr size_t kDataFrameOverhead = 12;  // data datagram = 12 + payload
inline constexpr size_t kMinAnswerSize = 12;
inline constexpr size_t kMaxAnswerSize = 259;
inline constexpr size_t kQueueSize = 1024;
inline constexpr uint32_t kAnswerWaitMs = 1000;
inline constexpr uint8_t kSetupCode = 0x42;
inline constexpr uint8_t kDataCode = 0x50;

// The byte that makes the sum of `length` bytes and itself 0 modulo 256.
uint8_t Checksum(const uint8_t* bytes, size_t length);

// The 18-byte set-up datagram for a baud index, parity code and stop-bits
// code of COM.
std::array<uint8_t, kSetupSize> BuildSetup(int baud_index, uint8_t parity, uint8_t stop_bits);

// The data datagram (12 + n bytes) of an exchange; n at most 244.
std::vector<uint8_t> BuildData(uint16_t sequence, const uint8_t* bytes, size_t n);

// A data answer as the adapter sends it: bytes 0-1 not examined; 2 L, the
// number of bytes after byte 2 and before the checksum; 3-4 the echoed
// sequence number; 5-9 not examined; 10 k; 11.. the k received serial bytes;
// 3+L the checksum of bytes 0 .. 2+L.
struct DataAnswer {
  uint16_t sequence = 0;
  const uint8_t* bytes = nullptr;  // points into the datagram
  size_t count = 0;
};
enum class AnswerError { kNone, kTooShort, kBadLength, kBadChecksum };
// Checks one whole datagram; the serial bytes must lie before the checksum.
AnswerError ParseDataAnswer(const uint8_t* datagram, size_t length, DataAnswer* out);

}  // namespace line_adapter

class TRemoteVortanUdpCOM : public TNetworkCOM {
 public:
  // Opens the socket connected to host:port from LocalNetInterface; when
  // that fails the last error is 48 and the port can never be opened.
  TRemoteVortanUdpCOM(const std::string& host, int32_t port);
  ~TRemoteVortanUdpCOM() override;

  bool IsOpen() override;
  // Sends the set-up datagram and waits up to 1 s for its answer (25 bytes
  // or more, content not examined). Also sets an open port up again.
  bool OpenByName() override;
  bool Close() override;  // nothing is sent
  // In data exchanges of at most 244 bytes each; true for 0 bytes.
  bool Write(const uint8_t* data, uint32_t count) override;
  // One poll, then count bytes from the receive queue (discarded when the
  // buffer is null); false, keeping the queue, when fewer are queued.
  bool Read(uint8_t* buffer, uint32_t count) override;
  bool ReadByte(uint8_t* byte) override;
  uint32_t GetInQueue() override;
  // Empties the queue and polls until a poll brings nothing.
  bool Purge(uint32_t flags) override;
  std::string GetPortName() override;
  std::string GetErrorText() override;

  int32_t sequence() const { return sequence_; }
  size_t queue_count() const { return queue_count_; }
  bool socket_failed() const { return socket_failed_ != 0; }

 private:
  // One data exchange carrying n bytes (0 for a poll).
  bool DataExchange(const uint8_t* bytes, size_t n);
  // Waits up to `ms` for a datagram of at least `min_size` bytes and reads
  // it whole into `datagram`; shorter datagrams are stale and dropped.
  bool ReceiveAnswer(size_t min_size, uint32_t ms, std::vector<uint8_t>* datagram);

  TUDP udp_{false, false};
  std::string host_;
  int32_t udp_port_ = 0;
  int32_t sequence_ = -1;
  uint8_t socket_failed_ = 0;
  std::array<uint8_t, line_adapter::kQueueSize> queue_{};
  size_t queue_count_ = 0;
};
