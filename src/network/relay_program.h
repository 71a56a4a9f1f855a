#pragma once
// The programs of the four relays of an I/O block: 20 bytes in five groups
// of four, one byte per relay in each group (relay r at offset r): the loop
// mask, the program byte (number in bits 0..5, switching kind in bits 6..7),
// the on-time in seconds and the flashing on and off steps. The program
// table says which controls a program uses and what it does; the same names
// serve the relay hints of the concentrator's test window.

#include <cstdint>
#include <span>
#include <string>

namespace network {

inline constexpr int kRelayProgramCount = 13;
inline constexpr int kRelayBlockSize = 20;

struct RelayProgramInfo {
  const char* name;
  bool loops;  // the loop list applies
  bool kind;   // the switching kind applies
  const char* help;
};
// Program n (0..12); any other number gives the entry of "no program":
// no name, loops yes, kind no, help "...".
const RelayProgramInfo& RelayProgram(int number);
// "Постоянно", "На время", "Мигание", "Мигание на время" (kind 0..3).
const char* RelaySwitchKindName(int kind);

struct RelaySettings {
  uint8_t loop_mask = 0;  // bit i: loop i + 1
  int program = -1;       // -1: none chosen
  int kind = 0;           // 0..3
  uint8_t on_time = 0;    // seconds
  uint8_t flash_on = 3;   // steps of 0.1 s above 0.3 s, 0..100
  uint8_t flash_off = 3;
};

// Relay r (0..3) of a block of at least 20 bytes.
RelaySettings LoadRelay(std::span<const uint8_t> block, int relay);
// Writes relay r's five bytes; the other relays' bytes stay.
void StoreRelay(std::span<uint8_t> block, int relay, const RelaySettings& settings);

// Which groups of the relay frame show for a program and kind.
struct RelayLayout {
  bool loops = true, kind = false, on_time = false, flash_on = false, flash_off = false;
  std::string help;
};
RelayLayout RelayLayoutOf(int program, int kind);

// A flashing step as seconds: step * 0.1 + 0.3 with one decimal ("0.6").
std::string RelayFlashText(int step);

}  // namespace network
