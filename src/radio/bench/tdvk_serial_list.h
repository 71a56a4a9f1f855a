#pragma once
// The maker's list of TDV-K serial numbers kept on its FTP server
// ("prochivki/ТДВ-К/ТДВ-К.txt"): text in code page 1251, newest entry
// first, one entry a line: when, " ", the engineer's surname, "  N ",
// series, "-", number, " ORMIX". The workbench takes the next number from
// it for a block that has none yet.

#include <cstdint>
#include <string>

namespace radio {

inline constexpr const char* kTdvkSerialListRemote = "prochivki/ТДВ-К/ТДВ-К.txt";
inline constexpr const char* kTdvkSerialListLocal = "ТДВ-К.TXT";
inline constexpr const char* kTdvkSerialListBackup = "ТДВ-К.bak";

// The list with the entry of the next number put before the first line
// that holds "N <series>-<n>"; `next_id` is series x 65536 + n + 1, or 0
// when no line holds a number, when n + 1 does not fit the 16-bit number
// or the series the year byte (the text is then returned unchanged).
// `when` and `surname` are UTF-8.
std::string InsertNextTdvkSerial(const std::string& list, const std::string& when, const std::string& surname,
                                 uint32_t& next_id);

}  // namespace radio
