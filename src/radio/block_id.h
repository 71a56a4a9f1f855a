#pragma once
// The 3-byte identifier of a radio block and where a packet carries it.

#include <cstdint>
#include <optional>
#include <span>

// A radio block: 16-bit number and year byte (two-digit year of
// manufacture). Dialogs and lists pass it packed as one 24-bit number,
// number + year * 65536.
struct BLOCK_ID {
  uint16_t Number = 0;
  uint8_t Year = 0;
  uint32_t Value() const { return Number + (static_cast<uint32_t>(Year) << 16); }
  static BLOCK_ID FromValue(uint32_t v) {
    return {static_cast<uint16_t>(v & 0xFFFF), static_cast<uint8_t>((v >> 16) & 0xFF)};
  }
};

namespace radio {

// The block a raw packet names in its bytes 2..4 (number low byte first,
// then the year): the sender of an answer or message, the addressee of a
// request. Empty when the packet is shorter than 5 bytes.
std::optional<BLOCK_ID> PacketBlockId(std::span<const uint8_t> packet);

}  // namespace radio
