#pragma once
// A number a window or a setting keeps in a settings file ("params.ini",
// "registry.ini", "ormix.ini", a window's section) that bounds an exchange:
// an attempt count, a period, a pause, a time-out. A stored value is not
// always one the window's own input let through: a file written by hand or
// by another copy of the program may hold -1, 0, "abc" or 999999999, and
// the exchange would then never try, never pause or wait for days. Each
// such setting is read here, within the range its input lets through
// (devkit::ReadStoredTimeout reads the answer time-outs of the device
// windows the same way). tools/check_stored_limits fails the build on a raw
// read of such a key anywhere in src/.

#include <string>

class TFastIniFile;
class TMYIniFile;

namespace foundation {

// The longest poll period a window keeps, a day: a stored period of more
// polls no more (a -1 read unsigned would be 49.7 days).
inline constexpr int kLongestPollPeriodMs = 86400000;

// The stored text (`present` false: the key was missing) as a number in
// [min, max]: a number of any size is brought to the nearer end; a missing
// key or a text that is not a number alone ("abc", "7x", empty) reads as
// `default_value`, brought into the range too.
int BoundStoredText(bool present, const std::string& stored, int default_value, int min, int max);

// The number stored under `key` in `section`, read as BoundStoredText does.
int ReadStoredBounded(const TFastIniFile& ini, const std::string& section, const std::string& key, int default_value,
                      int min, int max);
int ReadStoredBounded(TMYIniFile& ini, const std::string& section, const std::string& key, int default_value, int min,
                      int max);

}  // namespace foundation
