#pragma once
// The FNV-M controller family and the FNV-L-4, line masters that speak the
// FNV-T's master protocol (link/fnv_t_connection.h):
//
//   TFNV_MConnection             kind 5 "ФНВ-М": serial text, local or
//                                remote serial port.
//   TFNV_MOverGatewayConnection  kind 8 "Шлюз RUF47GW": the gateway's
//                                address. The gateway's session protocol is
//                                not available in this program: every
//                                exchange fails with 55.
//   TFNV_MEConnection            kind 10 "ФНВ-МЕ": over UDP to port 2001,
//                                network text "<IP>[,<Fast RUF 0/1>]"
//                                (controllers/udp_connection.h).
//   TFNV_L_4Connection           kind 9 "ФНВ-Л-4": serial text and the
//                                site's line threshold, which it keeps.
//
// The FNV-M family adds the line-block command, one block command with up to
// 64 data bytes to a line device, carried in the controller's frame
//   0x1B, 4, sequence, address, command, length, data..., check
// where the check byte is the 8-bit sum of every byte after 0x1B and the
// sequence number runs on with every frame sent. The controller answers in
// the same frame form with the device's answer as its data (same sequence,
// address and command); no answer frame means the device was silent. It
// also carries a transparent byte stream (StreamRead ... StreamPurge).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/string_list.h"
#include "link/fnv_t_connection.h"

namespace fnvm {

inline constexpr uint8_t kEsc = 0x1B;
inline constexpr uint8_t kLineBlockType = 4;
inline constexpr int32_t kMaxBlockData = 64;
inline constexpr size_t kHeaderSize = 6;   // ESC, type, sequence, address, command, length

// The request frame of a line-block command (length 0..64; bytes beyond 64
// are not sent: the caller checks the length first).
std::vector<uint8_t> BuildLineBlockFrame(uint8_t sequence, uint8_t address, uint8_t command, const uint8_t* data,
                                         int32_t length);

enum class AnswerStatus {
  kIncomplete,  // more bytes needed
  kComplete,    // a good answer frame of this request
  kBadSum,      // a whole frame whose check byte is wrong
  kWrongFrame,  // another type, sequence, address or command, or a length above 64
};

// Judges the bytes received so far for the answer to (sequence, address,
// command). Bytes before the first ESC are line noise and skipped. On
// kComplete the device's answer (at most 64 bytes) goes to `answer` and its
// length to `answer_length`.
AnswerStatus ParseLineBlockAnswer(const uint8_t* bytes, size_t count, uint8_t sequence, uint8_t address,
                                  uint8_t command, uint8_t* answer, int32_t* answer_length);

}  // namespace fnvm

class TFNV_MConnection : public TFNV_TConnection {
 public:
  explicit TFNV_MConnection(const std::string& serial_text);
  TFNV_MConnection(const std::string& serial_text, int32_t remote_kind, const std::string& host,
                   int32_t remote_port);
  // A port made by the caller (the UDP kind, tests); kept open like a
  // remote port.
  TFNV_MConnection(const std::string& serial_text, std::unique_ptr<COM> port);
  ~TFNV_MConnection() override;

  // One block command to the line device at `address`: up to 64 data bytes;
  // `answer` holds at least 64 bytes. Up to `attempts` frames (0 counts as
  // 1), each shown in the exchange spy. False with answer length 0 when the
  // connection is not connected (78), the length is wrong (62) or every
  // attempt failed: 39 the device was silent, 58 bad check byte, 35 a frame
  // that is not this request's answer.
  virtual bool LineBlockCommand(uint8_t address, uint8_t command, int32_t length, const uint8_t* data,
                                int32_t* answer_length, uint8_t* answer, int32_t attempts);
  // The names other windows know the line-block command by.
  bool LongLineExchange(uint8_t address, uint8_t command, int32_t length, const uint8_t* data,
                        int32_t* answer_length, uint8_t* answer, int32_t attempts) {
    return LineBlockCommand(address, command, length, data, answer_length, answer, attempts);
  }
  bool DeviceBlockExchange(uint8_t address, uint8_t command, int32_t length, const uint8_t* data,
                           int32_t* answer_length, uint8_t* answer, int32_t attempts) {
    return LineBlockCommand(address, command, length, data, answer_length, answer, attempts);
  }

  // Transparent byte stream through the controller.
  // Waits up to `timeout_ms` in 1 ms steps until bytes are waiting, then
  // reads at most `maximum` of them; the count, 0 on time-out.
  virtual int32_t StreamRead(uint8_t* buffer, int32_t maximum, uint32_t timeout_ms);
  // True when all bytes were written (over UDP: as one datagram).
  virtual bool StreamWrite(const uint8_t* data, int32_t count);
  virtual int32_t StreamInCount();
  // Drops everything waiting in both directions.
  virtual void StreamPurge();

  uint8_t sequence() const { return sequence_; }

  // Time allowed for the answer frame of one attempt.
  static constexpr uint32_t kLineBlockAnswerMs = 1000;

 protected:
  bool ReadsSubVariants() const override { return true; }

  uint8_t sequence_ = 0;
};

class TFNV_MOverGatewayConnection : public TFNV_MConnection {
 public:
  explicit TFNV_MOverGatewayConnection(const std::string& network_text);
  ~TFNV_MOverGatewayConnection() override;

  bool Open() override;
  bool Connect() override;
  bool Ping() override;
  bool ReadBlock(uint8_t command, uint8_t* buffer, int32_t count, int32_t tries) override;
  bool WriteBlock(uint8_t command, const uint8_t* data, int32_t count, int32_t tries) override;
  bool Transact(const uint8_t* request, int32_t request_length, uint8_t* answer, int32_t answer_length,
                int32_t tries) override;
  bool DirectLineCommand(uint8_t address, uint8_t data, uint8_t command, uint16_t* answer1,
                         uint16_t* answer2) override;
  bool LineBlockCommand(uint8_t address, uint8_t command, int32_t length, const uint8_t* data,
                        int32_t* answer_length, uint8_t* answer, int32_t attempts) override;
  int32_t StreamRead(uint8_t* buffer, int32_t maximum, uint32_t timeout_ms) override;
  bool StreamWrite(const uint8_t* data, int32_t count) override;
  int32_t StreamInCount() override;
  std::string GetPortDescription(size_t size) override;

  const std::string& network_text() const { return network_text_; }

  // The gateway's port list: connects to the gateway's command port (the
  // network text "host" or "host:port", port 4000 when none is given),
  // sends "GETVER" (a "200" reply keeps its text as GatewayVersion, any
  // other code gives "<?>") and "GETDL", whose "200" reply gives one entry
  // per run of decimal digits (the text, its number as the object). False
  // when the gateway cannot be reached, does not greet, or a command gets
  // no reply, or "GETDL" a code other than "200". Each wait is bounded by
  // TcpConnectionTimeout.
  bool GetPortList(TStringList& ports);
  const std::string& GatewayVersion() const { return gateway_version_; }

 protected:
  // The gateway carries no controller exchange: no use can begin.
  bool TakeForUse() override;

 private:
  std::string network_text_;
  std::string gateway_version_ = "<?>";
};

class TFNV_MEConnection : public TFNV_MConnection {
 public:
  explicit TFNV_MEConnection(const std::string& network_text);
  ~TFNV_MEConnection() override;

  bool Open() override;
  std::string GetPortDescription(size_t size) override;
  const std::string& network_text() const { return network_text_; }

 private:
  std::string network_text_;
};

class TFNV_L_4Connection : public TFNV_TConnection {
 public:
  TFNV_L_4Connection(const std::string& serial_text, int32_t threshold);
  TFNV_L_4Connection(const std::string& serial_text, int32_t remote_kind, const std::string& host,
                     int32_t remote_port, int32_t threshold);
  ~TFNV_L_4Connection() override;

  int32_t threshold() const { return threshold_; }

 private:
  int32_t threshold_ = 0;
};
