/*
 * Finds 1-Wire sensor codes on two inputs, assigns them to the stand's places, and turns the
 * stand's state block into display text. The search talks to the bus only through the `line`
 * callback and returns codes by place index. On a TuronPlaces record, TuronCompare has to run
 * before TuronPlace, because it sets the flags that tell which places and found codes are still
 * free; the move functions then reorder codes by hand. Indexes 0 to 3 and 4 to 11 form two groups
 * that placing and moving do not mix.
 */
#include "gasstand/turon.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "foundation/byte_reader.h"
#include "foundation/checksums.h"
#include "gasstand/filore.h"

namespace gasstand {

// Takes one bit into the 1-Wire CRC-8, lowest bit first, with 0x8C as the reflected polynomial.
// From 0, a 1 bit gives 0x8C and a 0 bit leaves 0. A code whose last byte is its own CRC brings
// the result back to 0 after 64 bits.
uint8_t TuronCrcBit(uint8_t crc, bool bit) {
  const bool mix = ((crc ^ (bit ? 1 : 0)) & 1) != 0;
  crc >>= 1;
  if (mix) crc ^= 0x8C;
  return crc;
}

namespace {

// What a search knows about a bit position where sensors differ: Zero means the 0 branch was taken
// and the 1 branch is still open, One means the 1 branch is being followed.
enum class TuronMark : uint8_t { None, Zero, One };

std::string TuronHex(uint8_t b) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", b);
  return text;
}

}  // namespace

// Walks the tree of codes depth first, one pass per sensor: reset, search command, then 64
// positions, each with two reads and one write. `marks` lives across the passes of an input and
// carries the branches still to be visited.
TuronSearchResult TuronSearchRom(const TuronLine& line, const TuronProgress& progress) {
  TuronSearchResult result;
  std::array<uint8_t, 2> answer{};
  int found = 0;
  for (int input = 0; input < 2; ++input) {
    // Codes of the second input start at index 4 however many the first one gave, which matches
    // the second group of TuronPlace.
    if (input == 1) found = 4;
    if (progress) progress(std::min(found * 12, 100));
    std::array<TuronMark, 64> marks{};
    result.lines.push_back("Вход T" + std::to_string(input + 1));
    for (;;) {
      // A failed call becomes 255, so it leaves through the same branch as a bad reset answer.
      // That ends the whole search, not just this input, before `finished` is set.
      const uint8_t reset = line(static_cast<uint8_t>(input), 120, answer) ? answer[0] : 255;
      if (reset != 0) {
        if (reset == 128) result.lines.push_back("Ошибка-128");
        return result;
      }
      std::string text = "Search->";
      // 0xF0 is the 1-Wire Search ROM command; after it the sensors answer position by position.
      line(0xF0, 122, answer);
      TuronCode code{};
      uint8_t crc = 0;
      bool previous = true;  // an absent bus at the first position reads as 1, the bit written
      for (int k = 0; k < 64; ++k) {
        const bool bit = line(0, 123, answer) && answer[0] != 0;
        const bool complement = line(0, 123, answer) && answer[0] != 0;
        // Sensors send their bit and then its complement, and a 0 wins on the bus. So 1 means all
        // have a 1, 2 means all have a 0, 0 means they differ, and 3 means nobody answered.
        const int r = (bit ? 1 : 0) + (complement ? 2 : 0);
        bool recorded = previous;
        uint8_t write = 1;
        if (r == 0) {
          // The end of an earlier pass turned this mark to One, so the 0 side is done and this
          // pass takes the 1 side.
          if (marks[k] == TuronMark::One) {
            text += "X";
            recorded = true;
          } else {
            // A first visit, or a position above the branch now being changed: the 0 side is
            // followed and the 1 side stays open.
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
        // Sensors whose bit differs from the written one fall silent until the next reset, which
        // narrows the pass down to one code.
        line(write, 121, answer);
        // The lowest bit of each byte comes first: position 10 is bit 2 of byte 1.
        if (recorded) code[k / 8] |= static_cast<uint8_t>(1u << (k % 8));
        crc = TuronCrcBit(crc, recorded);
        previous = recorded;
      }
      result.lines.push_back(text);
      // Codes beyond the last place are still listed in the log lines but not stored.
      if (found < kTuronPlaces) {
        result.found[found] = code;
        result.found_entries.push_back(found);
      }
      ++found;
      std::string listed = std::to_string(found) + "--";
      for (uint8_t b : code) listed += " " + TuronHex(b);
      result.lines.push_back(listed + " CRC=" + TuronHex(crc));
      int next = -1;
      // Goes back from the last position, clearing finished branches, and flips the deepest open
      // one. With Zero at 5 and One at 20, mark 20 is cleared and 5 becomes One, so the next pass
      // meets position 20 afresh.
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


std::string TuronRowName(int row) {
  static const char* const kFirst[] = {"TA1", "TA2", "TB1", "TB2"};
  // Row 4 is "T1" and row 11 is "T8".
  if (row < 4) return kFirst[row];
  return "T" + std::to_string(row - 3);
}

std::string TuronRowNumber(int row) {
  // Row 0 gives "1 (7-8)" and row 11 gives "12 (29-30)".
  const int n = row + 1;
  return std::to_string(n) + " (" + std::to_string(2 * n + 5) + "-" + std::to_string(2 * n + 6) + ")";
}

std::string TuronStateText(uint8_t code) {
  switch (code) {
    case 1: return "Тестирование не выполняется, подготовка";
    case 2: return "Запускается тестирование";
    case 3: return "Выполняется тестирование. НОРМА";
    case 4: return "Выполняется тестирование. ОШИБКА";
    case 5: return "Тестирование завершено. Установка исправна";
    case 6: return "Тестирование завершено. Установка Неисправна";
    case 7: return "Тестирование завершено. Прервано пользователем";
    default: return "Неизвестное состояние!";
  }
}

std::string TuronCodeText(const TuronCode& code) {
  std::string text;
  for (uint8_t b : code) text += TuronHex(b) + " ";
  return text;
}

// Builds a full 8-byte code from the six serial bytes: family code 0x10 in front, CRC of the first
// seven bytes at the end. The CRC has to come last, since it covers the others.
TuronCode TuronPlaceCode(std::span<const uint8_t, 6> serial) {
  TuronCode code{0x10};
  for (int j = 0; j < 6; ++j) code[j + 1] = serial[j];
  code[7] = foundation::OneWireCrc8(code.data(), 7);
  return code;
}

std::optional<TuronStateView> ReadTuronState(std::span<const uint8_t> block, char separator) {
  if (block.size() < kTuronStateLength) return std::nullopt;
  wire::ByteReader r(block);
  TuronStateView view;
  const uint8_t state = r.U8();
  const uint8_t counter = r.U8();
  // The low bytes are read in separate statements because the operands of | have no fixed order of
  // evaluation. Bytes 10 0E 00 (hex) make 3600 seconds.
  const uint32_t seconds_low = r.U8();
  const uint32_t seconds_mid = r.U8();
  const uint32_t seconds = seconds_low | (seconds_mid << 8) | (uint32_t{r.U8()} << 16);
  r.Skip(3);
  std::array<int16_t, kTuronPlaces> t{};
  for (auto& v : t) v = static_cast<int16_t>(r.U16Le());
  r.Skip(2);
  const uint8_t current = r.U8();
  const uint16_t errors = r.U16Le();

  std::string line = "CMD43=";
  for (size_t i = 0; i < kTuronStateLength; ++i) line += TuronHex(block[i]) + " ";
  view.log[0] = line;
  line = "T=";
  for (int16_t v : t) {
    char text[16];
    // A negative value is sign-extended to eight digits: -8 prints as FFFFFFF8, while 400 prints
    // as 0190.
    std::snprintf(text, sizeof text, v < 0 ? "%08X " : "%04X ", static_cast<unsigned>(static_cast<int32_t>(v)));
    line += text;
  }
  view.log[1] = line;
  char mask[16];
  std::snprintf(mask, sizeof mask, "%04X", errors);
  view.log[2] = std::string("ERR--") + mask;

  view.state = TuronStateText(state);
  view.counter = "QTest=" + std::to_string(counter);
  view.time = "Time=" + std::to_string(seconds) + "[сек]";
  for (int n = 0; n < kTuronPlaces; ++n) {
    // One unit is 1/16 degree, so 400 shows 25 °C and -8 shows -0.5 °C.
    view.rows[n] = TuronRowName(n) + "=" + FiloreNumber(t[n] * 0.0625, separator) + "[°C]";
    view.faulty[n] = ((errors >> n) & 1) != 0;
  }
  view.current_invalid = (errors & 0x4000) != 0;
  view.current = view.current_invalid ? "I= ? " : "I=" + FiloreNumber(current * 0.2, separator) + "[A]";
  return view;
}

std::array<uint8_t, 28> TuronWriteRequest(uint8_t n) {
  std::array<uint8_t, 28> request{};
  request[0] = n;
  request[1] = 0x85;
  request[2] = 0x85;
  for (int w = 1; w <= 10; ++w) {
    // The ten pairs fill bytes 3 to 22, each a number from 1 to 10 followed by 0.
    request[3 + 2 * (w - 1)] = static_cast<uint8_t>(w);
    request[4 + 2 * (w - 1)] = 0;
  }
  request[23] = 0x11;
  request[24] = 0x12;
  request[25] = 0x23;
  request[26] = 0x24;
  // Computed after the other 27 bytes are in place, as it covers them all.
  request[27] = static_cast<uint8_t>(~Sum8(std::span<const uint8_t>(request.data(), 27)));
  return request;
}

std::vector<std::string> TuronCompare(TuronPlaces& places) {
  std::vector<std::string> lines{"Начинаем сравнение "};
  // Old flags are cleared first, so the result depends only on the codes as they are now.
  places.states.fill(0);
  places.matched.fill(0);
  for (int p = 0; p < kTuronPlaces; ++p)
    for (int f = 0; f < kTuronPlaces; ++f) {
      if (places.codes[p] != places.found[f]) continue;
      places.states[p] = 1;
      places.matched[f] = 1;
      std::string line = "Есть совпадение R=";
      for (uint8_t b : places.found[f]) line += " " + TuronHex(b);
      lines.push_back(line + " --> " + std::to_string(p) + "-" + std::to_string(f));
    }
  return lines;
}

namespace {

std::string TuronFlags(const char* head, const std::array<uint8_t, kTuronPlaces>& flags) {
  std::string line = head;
  for (uint8_t f : flags) line += " " + std::to_string(f);
  return line;
}

}  // namespace

// Gives each unmatched found code the first free place of its own group and marks that place 2,
// apart from the 1 of a match. `matched` is not updated here, so the comparison has to be repeated
// before placing again.
std::vector<std::string> TuronPlace(TuronPlaces& places) {
  std::vector<std::string> lines{"Размещаем датчики", TuronFlags("SE=", places.states),
                                 TuronFlags("SR=", places.matched)};
  auto place_group = [&](int first, int last) {
    for (int f = first; f <= last; ++f) {
      if (places.matched[f] != 0) continue;
      for (int p = first; p <= last; ++p) {
        if (places.states[p] != 0) continue;
        places.codes[p] = places.found[f];
        places.states[p] = 2;
        places.unread[p] = false;
        places.edited[p] = true;
        // One place per code; when the group has no free place left, the code stays unplaced.
        break;
      }
    }
  };
  place_group(0, 3);
  place_group(4, 11);
  lines.push_back("Размещение законченно");
  lines.push_back(TuronFlags("SE=", places.states));
  lines.push_back(TuronFlags("SR=", places.matched));
  return lines;
}

namespace {

void TuronSwap(TuronPlaces& places, int a, int b) {
  std::swap(places.codes[a], places.codes[b]);
  // Whether a code came from the stand travels with the code; the place
  // states stay where they are.
  std::swap(places.unread[a], places.unread[b]);
  places.edited[a] = places.edited[b] = true;
}

}  // namespace

std::optional<int> TuronMoveUp(TuronPlaces& places, int selected) {
  // Index 4 opens the second group, so moving it up would carry its code into the first. The
  // returned index lets the selection follow the code.
  if (selected < 1 || selected > 11 || selected == 4) return std::nullopt;
  TuronSwap(places, selected, selected - 1);
  return selected - 1;
}

std::optional<int> TuronMoveDown(TuronPlaces& places, int selected) {
  // The mirror case: 3 closes the first group and 11 is the last place.
  if (selected < 0 || selected > 10 || selected == 3) return std::nullopt;
  TuronSwap(places, selected, selected + 1);
  return selected + 1;
}

}  // namespace gasstand
