/*
 * Converts between level codes, decibel texts and pixel positions for the level column and its
 * reference line. The functions keep no state: each takes the current code or position and returns
 * the new one, or nothing when the input is to be ignored.
 */
#include "radio/level_view.h"

#include <algorithm>

#include "radio/packet_bytes.h"

namespace radio {

std::string LevelHeader(int mode) {
  switch (LevelModeOf(mode)) {
    case 2: return " Уровень, В";
    case 3: return " Уровень, ед";
    default: return " Уровень, дБ";
  }
}

int LevelModeOf(int mode) { return mode >= 1 && mode <= 3 ? mode : 0; }

std::optional<int> LevelLineCodeFromDb(long db) {
  if (db >= -45) return std::nullopt;
  // Multiplies before dividing to keep precision: -60 dB gives 37 x 79 / 45 = 64, plus 34 is 98.
  return static_cast<int>((db + 97) * 79 / 45 + 34);
}

std::optional<int> LevelLineKey(int code, char key) {
  switch (key) {
    case '*': code = 99; break;
    case '+': ++code; break;
    case '-': --code; break;
    case '/': code = 81; break;
    default: return std::nullopt;
  }
  // Clamping after the switch keeps '+' at 128 and '-' at 30 from leaving the range.
  return std::clamp(code, 30, 128);
}

std::optional<int> LevelCodeFromX(int x, int w0, int w1, int w2) {
  if (w2 == 8) return std::nullopt;
  return ((x - w0 - w1) * 128) / (w2 - 8);
}

std::string LevelDifferenceText(uint8_t level, uint8_t line) {
  const auto db = [](uint8_t code) { return (static_cast<float>(code) - 34.0f) * 45.0f / 79.0f - 97.0f; };
  const float a = db(level), b = db(line);
  if (a > b) return "  / +" + FixedText(a - b, 1);
  return "  / " + FixedText(a - b, 1);
}

}  // namespace radio
