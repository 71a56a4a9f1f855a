#pragma once
// What the ЛБН-Е test window shows of a state, without the window: the
// resistance of a loop value, the temperature, supply and serial number
// texts, the relay hints, the loop state label by loop type and the ranges
// drawn over a loop's bar.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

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
