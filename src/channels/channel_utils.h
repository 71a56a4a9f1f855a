#pragma once
// Small helpers around the channel tree: the guess of a channel's subsystem
// and parameter type from its type and name, the older 60-byte channel
// record, the guess of a map symbol kind from a name, and times as seconds
// since 2000-01-01 00:00 and as a 6-byte date record.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "channels/channel_tree.h"

#pragma pack(push, 1)
// The older channel record (60 bytes, structID 10).
struct SConfigA4Old {
  uint8_t structID = 10;
  uint16_t A1 = 0;
  uint16_t A2 = 0;
  uint16_t A3 = 0;
  uint16_t A4 = 0;
  uint8_t DTYPE = 0;
  char name[50] = {};
};
// A date and time: every year whose number minus 2000 divides by 4 is a
// leap year (right for 2000..2099).
struct SDateRecord {
  uint8_t second = 0;
  uint8_t minute = 0;
  uint8_t hour = 0;
  uint8_t day = 1;    // 1..31
  uint8_t month = 1;  // 1..12
  uint8_t year = 0;   // year - 2000
};
#pragma pack(pop)
static_assert(sizeof(SConfigA4Old) == 60 && sizeof(SDateRecord) == 6);

// Sets `subsystem` and `paramType` of a channel from its DTYPE and the words
// of its name.
void GuessChannelKind(SConfigA4& channel);
// A new channel record from an older one (name at most 49 characters), with
// its kind guessed.
void ConvertOldChannel(const SConfigA4Old& old, SConfigA4& channel);
// The map symbol kind of a name (UTF-8): 0, 2, 5, 6, 8, 9 or 10.
int GuessMapSubKind(const std::string& name);

void SecondsToDateRecord(uint32_t seconds, SDateRecord& date);
uint32_t DateRecordToSeconds(const SDateRecord& date);
// The local time now in seconds since 2000-01-01 00:00.
uint32_t NowSecondsSince2000();

// The lines of a list file (Windows Cyrillic, or UTF-8 when it is valid
// UTF-8) as UTF-8, line ends removed; false when it cannot be read.
bool ReadChannelListFile(const std::string& path, std::vector<std::string>* lines);

// A number an operator typed into a channel-address or threshold field: an
// empty field is 0 ("not given") when `empty_is_zero`, otherwise the text
// must be one whole number of [min, max] alone; anything else is refused
// (nothing) and `refusal` (when given) gets the message with the range.
// 65536 is never taken as 0, nor "12x" as 12.
std::optional<int64_t> ReadChannelField(std::string_view text, int64_t min, int64_t max, bool empty_is_zero,
                                        std::string* refusal = nullptr);
