#pragma once
// What every window that tests one block on the controller's line shares
// (the number texts operators type and the [DATA] texts of "params.ini" are
// in foundation/typed_number.h): the session of a test window (identity
// read at opening, counted poll cycles, the status texts, the retry
// question off while open).

#include <cstdint>
#include <functional>
#include <string>

#include "devkit/poll_counters.h"
#include "foundation/typed_number.h"
#include "link/controller_connection.h"
#include "site/found_device.h"

class TZVDConnection;

namespace lines {

// The integer at the start of a text: leading blanks, an optional sign, then
// digits up to the first other character (32-bit arithmetic that wraps); 0
// when there are no digits.
int32_t LeadingNumber(const std::string& text);

// The decimal serial number an operator typed as a prefix (one memory
// byte, 0..255) and a number (two bytes, 0..65535): false, with the
// message naming the text and the range in `refusal`, when either is not
// one whole number of its range.
bool ReadTypedSerialNumber(const std::string& prefix, const std::string& number, uint8_t* first, uint16_t* second,
                           std::string* refusal);

// The poll-busy flag and the end of the last cycle of one window class.
struct PollClass {
  bool busy = false;
  uint64_t last_cycle_end = 0;
};

// One open test window's exchange state with its block at `address` on the
// current connection. Constructing it begins the use of the connection and
// turns the retry question of the block exchanges off; destroying it ends
// the use and puts the previous value back.
class LineTestSession {
 public:
  LineTestSession(uint8_t address, PollClass* poll_class);
  ~LineTestSession();
  LineTestSession(const LineTestSession&) = delete;
  LineTestSession& operator=(const LineTestSession&) = delete;

  // Reads ID (command 255) and version (248) into identity(). True when the
  // ID came; otherwise the hint names the failed command and the cycle-error
  // flag is set. A failed version read leaves version 0 and reports nothing.
  // `attempts` 0 takes TestOpros; `tries` per controller block exchange.
  bool ReadIdentity(int32_t attempts = 0, int32_t tries = 1);
  // `caption_format` holds "%u", "%u", "%s" for ID, version and model name.
  std::string IdentityCaption(const char* caption_format) const;

  // One line exchange with `attempts` attempts and one try per block
  // exchange; on failure the first failure of the cycle sets the hint to
  // `failure_text` and the cycle-error flag.
  bool Exchange(uint8_t data, uint8_t command, uint8_t* answer1, uint8_t* answer2, int32_t attempts,
                const char* failure_text);
  // Marks the cycle failed with `failure_text` as above (for exchanges a
  // window runs in its own way).
  void ReportFailure(const char* failure_text);
  // Marks the cycle failed without a hint.
  void MarkCycleFailed() { counters_.MarkCycleFailed(); }
  // A hint that is no failure of the cycle (an opening step the window
  // reports without counting it).
  void SetHint(const std::string& text) { hint_ = text; }

  // A poll cycle: false (nothing run, nothing counted) when a cycle of this
  // window class is still under way; otherwise runs `exchanges`, counts the
  // cycle and builds the status text.
  bool RunCycle(const std::function<void()>& exchanges);
  // Counts a cycle that began at tick `t0` (the error count when the
  // cycle-error flag is set) and builds the status text.
  // With `count` false the counts stay and only the status text is built.
  void CountCycle(uint64_t t0, bool count = true);
  // Clears the cycle-error flag (windows that keep it set into their first
  // cycle after a failed identity read clear it at a cycle's end).
  void ClearCycleError() { counters_.ClearCycleFailed(); }

  // "Обменов: %lu, Ошибок: %lu, Время опроса: %lu мс"
  const std::string& status_text() const { return counters_.status_text(); }
  // With " Качество=%u" after it.
  std::string StatusTextWithQuality() const;
  // (exchanges - errors) x 100 / exchanges; 0 before the first cycle.
  uint32_t Quality() const;
  const std::string& hint() const { return hint_; }
  uint32_t exchanges() const { return counters_.exchanges(); }
  uint32_t errors() const { return counters_.errors(); }
  void ResetCounters() { counters_.Reset(); }
  bool cycle_failed() const { return counters_.cycle_failed(); }
  uint8_t address() const { return address_; }
  // The retry question, off while the window is open.
  RetryQuestionOff& retry_question_off() { return retry_question_off_; }
  const SRufDevice& identity() const { return identity_; }
  SRufDevice& identity() { return identity_; }
  uint32_t last_cycle_ms() const { return counters_.last_cycle_ms(); }

 private:
  uint8_t address_;
  PollClass* poll_class_;
  SRufDevice identity_;
  devkit::PollCounters counters_{devkit::CountBy::Cycle};
  RetryQuestionOff retry_question_off_;
  std::string hint_;
};

}  // namespace lines
