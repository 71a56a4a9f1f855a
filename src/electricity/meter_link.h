#pragma once
// The exchange loop that every meter window runs on the byte channel of the
// current connection, without the window: the request and its bytes go to
// the exchange journal, the request is written, the transmitter drains (up
// to 100 x 5 ms), the answer is awaited in 1 ms steps up to the answer
// time-out, and the bytes received are taken out and journaled. Each
// failure is handed to the window's report with its text; what an answer of
// the wrong length means is the meter protocol's business.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "devkit/protocol_record.h"

class SERIAL_LOG;
class TZVDConnection;

namespace electricity {

// The poll timer after a complete pass: running exactly when auto-update
// is ticked, 10 s apart then, else left at 1 s for the next "Обновить".
struct PollTimer {
  bool enabled;
  int interval_ms;
};
PollTimer TimerAfterPass(bool auto_update);

class MeterLink {
 public:
  // `no_answer` is the meter's "does not answer" text; `protocol` the
  // meter's protocol record.
  MeterLink(TZVDConnection* connection, SERIAL_LOG* log, std::function<void(const std::string&)> report,
            std::string no_answer, const devkit::ProtocolRecord* protocol);

  // Sends `frame` and waits for `expected` answer bytes (0: the length the
  // protocol record gives for the frame). The wait runs to the time-out for
  // the full length; an error answer does not end it. The count received
  // (>= 1), or -1 after a failure was reported (nothing received: the
  // no-answer text).
  int32_t SendAndWait(std::span<const uint8_t> frame, size_t expected);
  // Takes into.size() received bytes and journals them; false after the
  // report "Не удается выбрать байты из буфера...".
  bool Take(std::span<uint8_t> into);
  // One journal line.
  void Journal(const std::string& text);

  int TimeOut = 500;
  // The line returns the request before the answer (a line adapter of that
  // kind): DTR is set before the request, nothing waits for the
  // transmitter, and `expected` counts the echo as well.
  bool Echo = false;
  TZVDConnection* connection() const { return connection_; }
  SERIAL_LOG* log() const { return log_; }
  const devkit::ProtocolRecord* protocol() const { return protocol_; }

 private:
  TZVDConnection* connection_;
  SERIAL_LOG* log_;
  std::function<void(const std::string&)> report_;
  std::string no_answer_;
  const devkit::ProtocolRecord* protocol_;
};

}  // namespace electricity
