#pragma once
// The meter windows' remembered speed, parity and mask choices (their
// sections of "params.ini"). A stored choice that is no whole number of
// its range or list ("abc", empty, "7x", a number beyond it) keeps the
// window's default: the line is never opened at a speed nobody chose, by a
// slip's leading digits or a number cut into range.

#include <span>

class TFastIniFile;
namespace foundation {
class SavedFileCheck;
}

namespace electricity {

struct MeterChoice {
  const char* section;
  const char* key;
  int fallback;  // none stored or a damaged one
  int min;
  int max;
  std::span<const int> list = {};  // when not empty: the only values taken
};

// The Mercury 203 speed item (0..5: 300..9600 baud).
inline constexpr MeterChoice kMerc203Baud{"FMerc203", "Baud", 5, 0, 5};
// The Mercury 225 speed item (0..2).
inline constexpr MeterChoice kMerc225Baud{"FormMerc225", "Baud", 2, 0, 2};
// The CE102 and CE303 speed items (0..5).
inline constexpr MeterChoice kCe102Baud{"FormCE102", "Baud", 5, 0, 5};
inline constexpr MeterChoice kCe303Baud{"FCE303", "Baud", 5, 0, 5};
// The PSCh-3TA line speed in baud, one of the window's speeds.
inline constexpr int kPsch3taBauds[6] = {300, 600, 1200, 2400, 4800, 9600};
inline constexpr MeterChoice kPsch3taBaud{"FPsch3ta", "BaudRate", 2400, 300, 9600, kPsch3taBauds};
// The SET-4TM speed item (0..5), parity item (0..3) and the masks of the
// speeds and parities tried by the search (0..255).
inline constexpr MeterChoice kSet4Baud{"FSet4Tm2", "Baud", 5, 0, 5};
inline constexpr MeterChoice kSet4Parity{"FSet4Tm2", "Parity", 0, 0, 3};
inline constexpr MeterChoice kSet4ParityMask{"FSet4Tm2", "ParityMask", 5, 0, 255};
inline constexpr MeterChoice kSet4BaudMask{"FSet4Tm2", "BaudMask", 252, 0, 255};

// The choice stored under `choice`, or its default when none or a damaged
// one is stored; each damage is refused in `check` (when given) naming its
// line.
int ReadMeterChoice(const TFastIniFile& ini, const MeterChoice& choice, foundation::SavedFileCheck* check = nullptr);

}  // namespace electricity
