#pragma once
// An apartment radio block TDV-K on a serial line (the current connection's
// pass-through): its byte commands (status 'S', EPROM read 'E' and write
// 'W', restart 'R', a TRC101 command word '1'), each closed by the one's
// complement of the 8-bit sum of its bytes, and the window's one exchange:
// the request written, the transmitter drained, up to 600 ms for the
// answer's length; a late or short answer is logged and thrown away. The
// journal "GPNR.log" and the port-level failure path belong here too; the
// window adds its panels and boxes through the callbacks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "devkit/protocol_record.h"

class SERIAL_LOG;
class TZVDConnection;

namespace radio {

inline constexpr int kTdvkAnswerWaitMs = 600;
inline constexpr size_t kTdvkReadLimit = 253;
inline constexpr uint8_t kTdvkYes = 0x59;
inline constexpr uint8_t kTdvkYesCheck = 0xA6;

// Requests.
std::array<uint8_t, 2> TdvkStatusRequest();
std::array<uint8_t, 4> TdvkEpromReadRequest(uint8_t address, uint8_t count);
std::array<uint8_t, 4> TdvkEpromWriteRequest(uint8_t address, uint8_t value);
std::array<uint8_t, 2> TdvkRestartRequest();
std::array<uint8_t, 4> TdvkTrcRequest(uint16_t word);

// Answers, checked on the bytes received.
// The status byte when its complement follows it.
std::optional<uint8_t> TdvkStatusOf(std::span<const uint8_t> answer);
enum class TdvkReadCheck { kOk, kShort, kAddress, kChecksum };
// An EPROM read's answer: the address echo, `count` data bytes and the
// complement sum of both.
TdvkReadCheck CheckTdvkEpromAnswer(std::span<const uint8_t> answer, uint8_t address, uint8_t count);
// 'Y', 0xA6 exactly (write and restart).
bool TdvkIsYes(std::span<const uint8_t> answer);
// A TRC101 answer's word when its check byte holds.
std::optional<uint16_t> TdvkTrcWordOf(std::span<const uint8_t> answer);
// The answer length of a request (0 when the request does not tell).
size_t TdvkAnswerLength(std::span<const uint8_t> request);
extern const devkit::ProtocolRecord kTdvkProtocol;

// The rate index of the port's table for a baud rate (19200's for any
// other rate).
int TdvkBaudIndex(int baud);

// The 16 lines of an EPROM image: "0x = " and the bytes of 0..15, ...
std::vector<std::string> TdvkEpromLines(std::span<const uint8_t> image);
// "> EPROM[n]=XX".
std::string TdvkEpromWriteLine(int address, uint8_t value);

class TdvkSerialBlock {
 public:
  TdvkSerialBlock(TZVDConnection* connection, uint8_t port_number, const std::string& journal_path);
  ~TdvkSerialBlock();
  TdvkSerialBlock(const TdvkSerialBlock&) = delete;
  TdvkSerialBlock& operator=(const TdvkSerialBlock&) = delete;

  // A port-level failure (after its journal line): the window stops its
  // poll and shows the text.
  std::function<void(const std::string&)> on_error;
  // The window's caption once the port is open.
  std::function<void(const std::string&)> on_caption;

  SERIAL_LOG& journal() { return *journal_; }
  void SetBaud(int baud);
  int baud() const { return baud_; }
  bool port_open() const { return port_open_; }
  // The answer wait (600 ms; tests and the benchmark may shorten it).
  int answer_wait_ms = kTdvkAnswerWaitMs;

  bool OpenPort();
  // Opens the port when it is not open, else purges it.
  bool EnsurePort();
  // One exchange: `request` sent, `expected` bytes awaited; the bytes taken
  // are in answer().
  bool Exchange(std::span<const uint8_t> request, size_t expected);
  std::span<const uint8_t> answer() const { return {answer_.data(), received_}; }

  // The commands; false when the port, the exchange or the answer fails.
  // The status byte, or empty; `answered` tells an answer that came whole
  // but whose complement does not hold.
  std::optional<uint8_t> ReadStatus(bool* answered);
  bool ReadEprom(uint8_t address, size_t count, std::span<uint8_t> into);
  bool WriteEpromByte(uint8_t address, uint8_t value);
  bool ResetBlock();
  bool TrcCommand(uint16_t word, uint16_t* result);

 private:
  void Fail(const std::string& text);

  TZVDConnection* connection_;
  uint8_t port_number_;
  std::unique_ptr<SERIAL_LOG> journal_;
  int baud_ = 19200;
  bool port_open_ = false;
  std::array<uint8_t, 256> answer_{};
  size_t received_ = 0;
};

}  // namespace radio
