#pragma once
// The Mercury 225.11 concentrator's exchange without its window: the port
// set up at the window's speed (9600, 19200 or 38400 baud, no parity, one
// stop bit), and one request and its answer with up to 11 attempts. An
// attempt purges the channel, writes the request, lets the transmitter
// drain, takes the echo when the line returns the request, then the 8
// header bytes (their CRC-24 checked) and the N + 1 bytes behind them (the
// data sum checked). A short echo or answer part and a bad check are tried
// again; a concentrator that sends nothing fails at once. Each failure that
// ends an exchange goes to the window's report with its text, except a
// short part on the last attempt, which ends silently.

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>

#include "electricity/merc225_frames.h"

class SERIAL_LOG;
class TZVDConnection;

namespace electricity {

class Merc225Session {
 public:
  Merc225Session(TZVDConnection* connection, uint8_t port, SERIAL_LOG* log,
                 std::function<void(const std::string&)> report);

  // Opens the channel at SpeedIndex; the port-ready flag on success. False
  // after the report "Ошибка подключения: ...".
  bool SetupPort();
  // The request in Request (its length from byte 7) exchanged; true with a
  // complete, checked answer in Answer.
  bool Exchange();
  // Builds the request of `data` to Address and exchanges it.
  bool Send(std::initializer_list<uint8_t> data);
  bool SendBytes(std::span<const uint8_t> data);
  // The answer as received (AnswerLength bytes).
  std::span<const uint8_t> Answer() const { return {Reply.bytes, AnswerLength}; }
  // True when the answer is `length` bytes long, else the report "Ошибка в
  // длине ответа...".
  bool CheckLength(size_t length);
  // Baud rate of a speed index (9600, 19200, 38400).
  static int BaudOf(int speed_index);

  uint16_t Address = kMerc225Broadcast;
  uint8_t Port;
  int SpeedIndex = 2;
  bool PortReady = false;
  uint32_t TimeOut = 300;
  bool Echo = false;
  // The request being sent and the answer received.
  Merc225Frame Request{};
  Merc225Frame Reply{};
  size_t AnswerLength = 0;
  // Attempts of the last exchange (1..11).
  int Attempts = 0;

  SERIAL_LOG* log() const { return log_; }
  TZVDConnection* connection() const { return connection_; }

 private:
  enum class PartResult { kFailed, kShort, kComplete };
  // Waits for `count` bytes at `into` within the time-out and takes what
  // came (all of them, or fewer after the time-out).
  PartResult ReadAnswerBytes(uint8_t* into, size_t count);
  void Journal(const std::string& text);

  TZVDConnection* connection_;
  SERIAL_LOG* log_;
  std::function<void(const std::string&)> report_;
};

}  // namespace electricity
