#pragma once
// What the ЛБН-Е test window shows of a state, without the window: the
// resistance of a loop value, the temperature, supply and serial number
// texts, the relay hints, the loop state label by loop type and the ranges
// drawn over a loop's bar.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "site/ds1990_key.h"

namespace network {

// Ohms of a loop value 0..255; 65535 for an open loop.
uint32_t LoopResistance(uint8_t value);
// "R=Обрыв", "R=4к7", "R=250 ом".
std::string LoopResistanceText(uint8_t value);

// From state bytes 16..17 (signed, 1/16 °C, or one of the error codes).
std::string LbneTemperatureText(uint16_t raw);
// The supply filter: the first value is taken as it is, later ones move it
// by a sixteenth.
uint8_t LbneSupplyFilter(uint8_t filtered, uint8_t value);
// "U=+12.3 В" of the filtered supply value.
std::string LbneSupplyText(uint8_t filtered);
std::string LbneSerialNumberText(uint8_t a, uint8_t b, uint8_t c);

// The hint of relay r (0..3) from the 24-byte relay block.
std::string LbneRelayHint(std::span<const uint8_t> relay_block, int relay);

// A state label: its text, its background and text colours (0xRRGGBB).
struct LoopLabel {
  std::string text;
  uint32_t background = 0;
  uint32_t colour = 0x000000;
};
// `zones_new`: settings read and a БНМ-Е of firmware 4 or above.
LoopLabel LbneLoopLabel(bool zones_new, int type, bool alarm, bool fault);
// Whether the normal range is drawn over the negative-supply bar.
bool LbneNegativeRangeShown(bool zones_new, int type, bool negative_supply);

// The ranges over a loop's bar of width `width` (from its left edge).
struct LoopRanges {
  uint32_t background = 0xFFD2D2;  // pale red
  bool normal_shown = true;
  int normal_left = 0, normal_width = 1;
  uint32_t normal_colour = 0x00FF00;
  bool alarm_shown = false;
  int alarm_left = 0, alarm_width = 0;
  bool unchanged = false;  // a type beyond 6 leaves the drawing as it was
};
LoopRanges LbneLoopRanges(int width, uint8_t lower, uint8_t upper, uint8_t middle, int type, int firmware);

// The Ethernet loop test's link quality: (intact x 100 + 100) / sent, in
// 32-bit unsigned arithmetic (0 when nothing was sent).
uint32_t LbneLinkQuality(uint32_t sent, uint32_t intact);

// The serial port's counters of a state for the "Состояние RS-232" page:
// received, sent, receive and send buffer sizes, parity errors (always 0),
// overruns and receive errors (bytes 0..13 in pairs, low byte first).
std::array<uint32_t, 7> LbneSerialCounters(std::span<const uint8_t> state);

// The counters record (91 bytes): counter i (0..7), its not-counting flag,
// and the texts of the saving state (byte 88) with the seconds (byte 89).
uint32_t LbneCounterValue(std::span<const uint8_t> counters, int i);
bool LbneCounterStopped(std::span<const uint8_t> counters, int i);
std::pair<std::string, std::string> LbneCounterSavingTexts(std::span<const uint8_t> counters);

}  // namespace network

namespace network {

// "Послать HEX блок": the text read character by character, upper-cased:
// ',' stores the byte collected so far (0 when no digit came) and starts a
// new one, a hex digit is shifted into the byte (older digits fall off),
// anything else is ignored; a last byte is kept when a digit came after
// the last comma; at most 254 bytes (CommaHexTextToBytes); nullopt for
// more, never the first 254 (the window refuses it with
// CommaHexPacketRefusal).
std::optional<std::vector<uint8_t>> LbneParseHexBlock(std::string_view text);
// A register typed in hex: 1 to 4 hexadecimal digits (blanks around them
// ignored); anything else is none (never "12345" as 0x2345 or "ff-z" as
// 0xFF), and the window refuses it with LbneHexRegisterRefusal.
std::optional<uint16_t> LbneParseHexRegister(std::string_view text);
std::string LbneHexRegisterRefusal(std::string_view text);
inline constexpr int64_t kLbneLargestCounterValue = 0xFFFFFFFF;
// A counter value typed in decimal: a whole number 0..4294967295, else none
// (the window refuses it with the range; "abc" was once written as 0).
std::optional<uint32_t> LbneParseCounterValue(std::string_view text);

// The key page's line of one key of the block's table (8-byte code).
std::string LbneKeyLine(const uint8_t* code);
// The key page's age of the last key (state byte 46): "Более 25 секунд
// назад..." for 255, else tenths of a second.
std::string LbneLastKeyAge(uint8_t tenths);
// The last key presented to an I/O controller on the test window's key page
// (kept for the whole program; all zero until one is seen).
SDs1990Key& LastPresentedKey();

// Journal records: the time "hh:nn:ss dd/mm/yyyy" of seconds since
// 2000-01-01 00:00:00, and the seconds from then to a calendar time.
std::string LbneJournalTimeText(uint32_t seconds);
uint32_t LbneSecondsSince2000(int year, int month, int day, int hour, int minute, int second);
// The journal grid's 18 columns, and the flag bit each column shows (-1:
// not a flag column or one that stays empty).
inline constexpr int kLbneJournalColumns = 18;
const char* LbneJournalTitle(int column);
int LbneJournalFlagBit(int column);

}  // namespace network
