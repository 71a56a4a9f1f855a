/*
 * Pulls the block identifier out of a raw packet, with one length check after the last read.
 */
#include "radio/block_id.h"

#include "foundation/byte_reader.h"

namespace radio {

std::optional<BLOCK_ID> PacketBlockId(std::span<const uint8_t> packet) {
  wire::ByteReader reader(packet);
  reader.Skip(2);  // length and type
  BLOCK_ID id;
  id.Number = reader.U16Le();
  id.Year = reader.U8();
  if (!reader.ok()) return std::nullopt;
  return id;
}

}  // namespace radio
