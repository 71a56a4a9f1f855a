/*
 * Moves one relay's settings between the packed block and RelaySettings, and works out which
 * controls a program needs. LoadRelay and StoreRelay use the same offsets and bit layout, so a
 * change to one must be made in the other. RelayLayoutOf looks its program up through
 * RelayProgram, so a number outside the table gets the fallback entry there too. The tables are
 * constant and nothing else is shared.
 */
#include "network/relay_program.h"

#include <array>
#include <cstdio>

namespace network {

namespace {

// The position is the program number kept in the block, so inserting or reordering entries would
// change what stored blocks mean. The flags are loops, then kind.
const std::array<RelayProgramInfo, kRelayProgramCount> kRelayPrograms = {{
    {"Не используется", false, false, "Реле включается/выключается по команде из ЦДП..."},
    {"Контроль доступа", false, false, "Реле включается при поднесении ключей контроля доступа..."},
    {"Тревога", true, true, "Реле включается при появлении тревоги..."},
    {"Тревога 2", true, true, "Реле включается при появлении тревоги не менее чем в 2 шлейфах..."},
    {"Неисправность", true, true, "Реле включается при появлении неисправности..."},
    {"Охрана", true, true, "Реле включается после взятия на охрану..."},
    {"Взятие+Охрана", true, false, "Реле мигает при взятии, включается после взятия на охрану..."},
    {"Срабатывание", true, true, "Реле включается при срабатывании шлейфов..."},
    {"Срабатывание+Тревога", true, true, "Реле включается при срабатывании шлейфов и при тревоге..."},
    {"Сирена 1", true, false, "Реле включается на 180 секунд при тревоге по любому датчику..."},
    {"Сирена 2", true, false, "Реле включается на 180 секунд при не менее двух тревог в группе..."},
    {"Лампа пожарная", true, false, "Мигает: одна тревога 0.5 Гц, две тревоги - 1 Гц, неисправности - 2 Гц..."},
    {"Лампа охранная", true, false, "Мигает 1 Гц при тревоге или невзятии..."},
}};
const RelayProgramInfo kRelayNoProgram = {"", true, false, "..."};

const std::array<const char*, 4> kRelayKinds = {"Постоянно", "На время", "Мигание", "Мигание на время"};

}  // namespace

// The reference is to constant static data and stays valid for the whole run. The -1 of a fresh
// RelaySettings and the stored numbers 13..63 both end in the fallback entry.
const RelayProgramInfo& RelayProgram(int number) {
  if (number < 0 || number >= kRelayProgramCount) return kRelayNoProgram;
  return kRelayPrograms[static_cast<size_t>(number)];
}

const char* RelaySwitchKindName(int kind) {
  if (kind < 0 || kind > 3) return "";
  return kRelayKinds[static_cast<size_t>(kind)];
}

RelaySettings LoadRelay(std::span<const uint8_t> block, int relay) {
  RelaySettings s;
  // A wrong relay number or a short block gives the defaults: program -1 and both flash steps 3.
  if (relay < 0 || relay > 3 || block.size() < kRelayBlockSize) return s;
  const auto r = static_cast<size_t>(relay);
  s.loop_mask = block[r];
  // A program byte of 0x85 splits into program 5 (low six bits) and kind 2 (top two bits).
  s.program = block[4 + r] & 0x3F;
  s.kind = (block[4 + r] >> 6) & 3;
  s.on_time = block[8 + r];
  s.flash_on = block[12 + r];
  s.flash_off = block[16 + r];
  return s;
}

void StoreRelay(std::span<uint8_t> block, int relay, const RelaySettings& s) {
  if (relay < 0 || relay > 3 || block.size() < kRelayBlockSize) return;
  const auto r = static_cast<size_t>(relay);
  block[r] = s.loop_mask;
  // No program chosen stores program 0: the byte has no room for "none".
  const int program = s.program < 0 ? 0 : s.program & 0x3F;
  // Masking keeps each part in its own bits: kind 2 and program 5 give 0x85, and a kind of 4 would
  // be stored as 0.
  block[4 + r] = static_cast<uint8_t>(((s.kind & 3) << 6) | program);
  block[8 + r] = s.on_time;
  block[12 + r] = s.flash_on;
  block[16 + r] = s.flash_off;
}

RelayLayout RelayLayoutOf(int program, int kind) {
  const RelayProgramInfo& info = RelayProgram(program);
  RelayLayout l;
  l.loops = info.loops;
  l.kind = info.kind;
  l.help = info.help;
  // The kind decides about the time fields only when the program lets it apply. Kind 3 then shows
  // the on-time and both flash steps; for program 11 the same kind shows none of them.
  if (l.kind) {
    l.on_time = kind == 1 || kind == 3;
    l.flash_on = l.flash_off = kind == 2 || kind == 3;
  }
  return l;
}

std::string RelayFlashText(int step) {
  // Tenths as integers: no locale, no rounding surprise.
  const int tenths = step + 3;
  // Step 0 gives 3 tenths, "0.3"; step 100 gives 103 tenths, "10.3".
  char text[16];
  std::snprintf(text, sizeof text, "%d.%d", tenths / 10, tenths % 10);
  return text;
}

}  // namespace network
