#pragma once
// The engineering windows' remembered line speeds (their sections of
// "params.ini"). A stored speed that is none of the window's ("abc",
// empty, "7x", a number beyond them) keeps the window's default: the line
// is never opened at a speed nobody chose, by a slip's leading digits or a
// number cut into range. Each damage is refused in `check` (when given)
// naming its line.

#include <cstdint>
#include <string>

class TFastIniFile;
namespace foundation {
class SavedFileCheck;
}

namespace engineering {

// The ZB-BUS and ZB-DO3 windows' speed item "Baud": the adapter's speed
// index of 2400..115200 baud (4..8, 10, 11; 7 when none is stored).
int32_t LoadZbBaudIndex(const TFastIniFile& ini, const std::string& section,
                        foundation::SavedFileCheck* check = nullptr);

// The ZIB-500 window's speed "Baud" in baud, one of kZibBauds (115200 when
// none is stored).
inline constexpr int kZibBauds[5] = {9600, 19200, 38400, 57600, 115200};
int LoadZibBaud(const TFastIniFile& ini, const std::string& section, foundation::SavedFileCheck* check = nullptr);

}  // namespace engineering
