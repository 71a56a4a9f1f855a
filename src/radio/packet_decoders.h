#pragma once
// The decoder table: what each packet type carries, keyed by the type byte
// (byte 1 of every radio packet). A family registers the decoders of its
// packet types once at start-up, before any receiver thread runs; from then
// on the table is only read, from any thread.
//
// A decoder reads the packet it is given through wire::ByteReader and never
// steps past the span; a packet shorter than its type's layout gives what
// the reader gives for the missing bytes, never a read outside the span.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace radio {

struct PacketDecoder {
  // The values of the packet's type as one line of text (the part after the
  // packet's title); empty when the type carries no values.
  std::function<std::string(std::span<const uint8_t> packet)> Text;
  // The value of a parameter kind that packets of the type carry; empty when
  // the packet has no value of that kind.
  std::function<std::optional<double>(std::span<const uint8_t> packet, int32_t kind)> Param;
};

class PacketDecoderTable {
 public:
  // Gives `type` its decoder. False, and the first decoder kept, when the
  // type has one already (two families never decode one type), or when the
  // decoder has neither function.
  bool Register(uint8_t type, PacketDecoder decoder);
  // The decoder of a type; null for a type nobody registered.
  const PacketDecoder* Find(uint8_t type) const;
  // The decoder of a packet's type (byte 1); null for a packet shorter than
  // 2 bytes or of a type nobody registered.
  const PacketDecoder* FindFor(std::span<const uint8_t> packet) const;

  // The packet through its type's decoder: empty text, no value, when
  // nothing decodes it.
  std::string Text(std::span<const uint8_t> packet) const;
  std::optional<double> Param(std::span<const uint8_t> packet, int32_t kind) const;

 private:
  std::array<PacketDecoder, 256> decoders_;
};

// The decoders of the program, filled by the radio families at start-up.
PacketDecoderTable& PacketDecoders();

}  // namespace radio
