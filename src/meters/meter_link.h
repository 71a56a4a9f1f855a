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
#include <string>

class SERIAL_LOG;
class TZVDConnection;

namespace meters {

// The poll timer after a complete pass: running exactly when auto-update
// is ticked, 10 s apart then, else left at 1 s for the next "Обновить".
struct PollTimer {
  bool enabled;
  int interval_ms;
};
PollTimer TimerAfterPass(bool auto_update);

class MeterLink {
 public:
  // `no_answer` is the meter's "does not answer" text.
  MeterLink(TZVDConnection* connection, SERIAL_LOG* log, std::function<void(const std::string&)> report,
            std::string no_answer);

  // Sends the n bytes of `frame` and waits for `expected` answer bytes.
  // The count received (>= 1), or -1 after a failure was reported (nothing
  // received: the no-answer text).
  int32_t SendAndWait(const uint8_t* frame, size_t n, size_t expected);
  // Takes `count` received bytes into `into` and journals them; false after
  // the report "Не удается выбрать байты из буфера...".
  bool Take(uint8_t* into, int32_t count);
  // One journal line.
  void Journal(const std::string& text);

  int TimeOut = 500;
  TZVDConnection* connection() const { return connection_; }
  SERIAL_LOG* log() const { return log_; }

 private:
  TZVDConnection* connection_;
  SERIAL_LOG* log_;
  std::function<void(const std::string&)> report_;
  std::string no_answer_;
};

}  // namespace meters
