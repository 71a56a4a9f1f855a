#pragma once
// The answer time-out a device window keeps in its section of
// "params.ini" ("ExchangeTimeOut", "TimeOut"), read back within the
// window's range. A stored value is not always one the window's own input
// box let through: a file written by hand or by another copy of the program
// may hold -1, 0 or a number of days, and the window's exchanges would then
// wait for ever (or for days) on its thread, or never wait at all. Every
// family window reads its stored time-out through ReadStoredTimeout; its
// attempt counts and periods go through foundation::ReadStoredBounded
// (foundation/stored_number.h), which this reader shares.

#include <cstdint>
#include <string>

class TFastIniFile;
class TMYIniFile;

namespace devkit {

// No answer time-out of a window is longer: the exchanges run on the
// window's thread, which stands still while one waits.
inline constexpr int kLongestAnswerTimeoutMs = 60000;

struct TimeoutRange {
  int min_ms = 50;  // the least the window's input box lets through
  int max_ms = kLongestAnswerTimeoutMs;
};

// `value` brought into the range.
int ClampTimeout(int64_t value, TimeoutRange range);

// The time-out stored under `key` in `section` (`default_ms` when the key is
// missing or holds no number alone), brought into the range.
int ReadStoredTimeout(const TFastIniFile& ini, const std::string& section, const std::string& key, int default_ms,
                      TimeoutRange range);
// The same for a window whose settings file is in the TMYIniFile format.
int ReadStoredTimeout(TMYIniFile& ini, const std::string& section, const std::string& key, int default_ms,
                      TimeoutRange range);

}  // namespace devkit
