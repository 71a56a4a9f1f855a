#pragma once
// The text of a list copied to the clipboard or exported to a file, and the
// program-wide keyboard state byte of the windows that keep it.

#include <cstdint>
#include <string>
#include <vector>

// The program-wide keyboard state of the last key event of the windows that
// keep it: Shift, Alt and Ctrl bits. Empty at start; readers clear it after
// use.
enum : uint8_t { kShiftBit = 0x01, kAltBit = 0x02, kCtrlBit = 0x04 };
extern uint8_t ShiftState;

namespace foundation {

// The text of a list: the column captions, then one line per row. Format 0
// separates cells by ';' (a CSV file), format 1 by TAB (a text file and the
// clipboard); lines end with CR LF.
std::string ListTableText(const std::vector<std::string>& captions,
                          const std::vector<std::vector<std::string>>& rows, int format);
// Items one per line, CR LF line ends.
std::string ListLinesText(const std::vector<std::string>& items);

}  // namespace foundation
