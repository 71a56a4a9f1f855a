#pragma once
// How the workbench shows reception levels: the level column's unit and
// header, the level line (a reference level in level-byte codes) typed in
// decibels, moved by keys or dragged in the level column, the difference
// of a packet's level to it, and the noise requests every 51 ticks.

#include <cstdint>
#include <optional>
#include <string>

namespace radio {

// " Уровень, дБ" (modes 0 and 1), " Уровень, В" (2), " Уровень, ед" (3).
std::string LevelHeader(int mode);
// Modes outside 1..3 are 0.
int LevelModeOf(int mode);
// The level line's code for a value typed in dB: (dB + 97) x 79 / 45 + 34
// truncated; nothing for -45 dB or more (such a value is ignored).
std::optional<int> LevelLineCodeFromDb(long db);
// A level line key: '*' 99, '+' one up, '-' one down, '/' 81, kept within
// 30..128; nothing for another character.
std::optional<int> LevelLineKey(int code, char key);
// The code under x in the level column (w0, w1, w2: widths of columns 0, 1
// and 2): ((x - w0 - w1) x 128) / (w2 - 8); nothing when w2 is 8.
std::optional<int> LevelCodeFromX(int x, int w0, int w1, int w2);
// The difference of `level` to the line in dB, both converted by
// (code - 34) x 45 / 79 - 97 in single precision: "  / +d.d" when the
// packet's level is higher, else "  / -d.d" (or "  / 0.0").
std::string LevelDifferenceText(uint8_t level, uint8_t line);

// Counts the ticks while the noise level is shown: true on every 51st.
class NoiseRequestTicks {
 public:
  bool Tick() {
    if (++ticks_ <= 50) return false;
    ticks_ = 0;
    return true;
  }
  void Reset() { ticks_ = 0; }

 private:
  int ticks_ = 0;
};

}  // namespace radio
