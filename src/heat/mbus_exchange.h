#pragma once
// The M-Bus exchange on the serial pass-through of the current connection:
// the request written and drained, the answer taken byte by byte as it
// comes (the single character E5h, or a long frame checked as its bytes
// arrive) until the line has been quiet for the time-out. The master
// window's exchange first sets DTR and RTS, empties the receiver and, once
// per window, finds out whether the line echoes what is sent (five zero
// bytes: any byte back means echo, and every later answer is read after
// the echo of its request). The search's exchange does none of that, can
// only listen, stops when its thread is told to, and only logs its errors.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "heat/mbus_frames.h"

class SERIAL_LOG;
class TZVDConnection;

namespace heat {

class MbusLink {
 public:
  // `report` takes every error text (the window's error report, which also
  // logs it); without one the text only goes into the journal.
  MbusLink(TZVDConnection* connection, SERIAL_LOG* log, std::function<void(const std::string&)> report = {});

  // The window's exchange of `request` (serialised into RequestBytes).
  bool Exchange(MBUS_FRAME& request);
  // The search's exchange: `request` or, with none, only listening for the
  // time-out.
  bool SearchExchange(MBUS_FRAME* request);
  // Writes `bytes` and waits until they have left (no answer is read).
  bool SendOnly(std::span<const uint8_t> bytes, int drain_asks = 1000);
  // Empties the receiver; a failure is reported.
  void DrainInput();
  // Writes a REQ_UD2 without waiting for an answer (the window's F9).
  bool SendReqUd2(uint8_t address, bool fcb);

  TZVDConnection* connection() const { return connection_; }
  SERIAL_LOG* log() const { return log_; }

  int TimeOut = 2000;
  bool EchoDetermined = false;
  bool EchoPresent = false;
  // A raised flag ends the search's exchange quietly.
  const std::atomic<bool>* Cancel = nullptr;

  MBUS_FRAME Request;
  // The last good long frame (a refused one has been initialised).
  MBUS_FRAME Answer;
  std::array<uint8_t, kMbusBufferSize> RequestBytes{};
  std::array<uint8_t, kMbusBufferSize> AnswerBytes{};
  // Answer bytes of the last exchange (after the echo), its first byte, and
  // the bytes that came after the end of the answer.
  size_t Received = 0;
  size_t Surplus = 0;
  bool Acknowledged = false;

 private:
  bool DetectEcho();
  bool Receive(size_t echo, bool window);
  bool Fail(const std::string& text);
  void Write(const std::string& line);

  TZVDConnection* connection_;
  SERIAL_LOG* log_;
  std::function<void(const std::string&)> report_;
};

}  // namespace heat
