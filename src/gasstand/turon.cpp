#include "gasstand/turon.h"

#include <cstdio>

namespace gasstand {

uint8_t TuronCrcBit(uint8_t crc, bool bit) {
  const bool mix = ((crc ^ (bit ? 1 : 0)) & 1) != 0;
  crc >>= 1;
  if (mix) crc ^= 0x8C;
  return crc;
}

namespace {

enum class TuronMark : uint8_t { None, Zero, One };

std::string TuronHex(uint8_t b) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", b);
  return text;
}

}  // namespace

TuronSearchResult TuronSearchRom(const TuronLine& line) {
  TuronSearchResult result;
  std::array<uint8_t, 2> answer{};
  int found = 0;
  for (int input = 0; input < 2; ++input) {
    if (input == 1) found = 4;
    std::array<TuronMark, 64> marks{};
    result.lines.push_back("Вход T" + std::to_string(input + 1));
    for (;;) {
      const uint8_t reset = line(static_cast<uint8_t>(input), 120, answer) ? answer[0] : 255;
      if (reset != 0) {
        if (reset == 128) result.lines.push_back("Ошибка-128");
        return result;
      }
      std::string text = "Search->";
      line(0xF0, 122, answer);
      TuronCode code{};
      uint8_t crc = 0;
      bool previous = true;  // an absent bus at the first position reads as 1, the bit written
      for (int k = 0; k < 64; ++k) {
        const bool bit = line(0, 123, answer) && answer[0] != 0;
        const bool complement = line(0, 123, answer) && answer[0] != 0;
        const int r = (bit ? 1 : 0) + (complement ? 2 : 0);
        bool recorded = previous;
        uint8_t write = 1;
        if (r == 0) {
          if (marks[k] == TuronMark::One) {
            text += "X";
            recorded = true;
          } else {
            marks[k] = TuronMark::Zero;
            text += "x";
            write = 0;
            recorded = false;
          }
        } else if (r == 1) {
          text += "1";
          recorded = true;
        } else if (r == 2) {
          text += "0";
          write = 0;
          recorded = false;
        } else {
          text += "-";
        }
        line(write, 121, answer);
        if (recorded) code[k / 8] |= static_cast<uint8_t>(1u << (k % 8));
        crc = TuronCrcBit(crc, recorded);
        previous = recorded;
      }
      result.lines.push_back(text);
      if (found < kTuronPlaces) {
        result.found[found] = code;
        result.found_entries.push_back(found);
      }
      ++found;
      std::string listed = std::to_string(found) + "--";
      for (uint8_t b : code) listed += " " + TuronHex(b);
      result.lines.push_back(listed + " CRC=" + TuronHex(crc));
      int next = -1;
      for (int k = 63; k >= 0; --k) {
        if (marks[k] == TuronMark::One) {
          marks[k] = TuronMark::None;
        } else if (marks[k] == TuronMark::Zero) {
          marks[k] = TuronMark::One;
          next = k;
          break;
        }
      }
      result.lines.push_back("num=" + std::to_string(next));
      if (next == 63) return result;
      if (next > 0) continue;
      break;
    }
  }
  result.lines.push_back("Поиск закончен");
  line(0, 125, answer);
  result.finished = true;
  return result;
}

}  // namespace gasstand
