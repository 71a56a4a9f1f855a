/*
 * Keeps one decoder slot for each possible type byte and routes a packet to the slot its second
 * byte names. A slot whose two functions are both empty counts as unregistered. Text and Param
 * check their own function after FindFor, since a decoder may supply just one.
 */
#include "radio/packet_decoders.h"

#include <utility>

#include "foundation/byte_reader.h"

namespace radio {

namespace {
bool HasAny(const PacketDecoder& d) { return d.Text || d.Param; }
}  // namespace

// An empty decoder is refused because storing it would leave the slot looking free.
bool PacketDecoderTable::Register(uint8_t type, PacketDecoder decoder) {
  if (!HasAny(decoder) || HasAny(decoders_[type])) return false;
  decoders_[type] = std::move(decoder);
  return true;
}

const PacketDecoder* PacketDecoderTable::Find(uint8_t type) const {
  const PacketDecoder& d = decoders_[type];
  return HasAny(d) ? &d : nullptr;
}

const PacketDecoder* PacketDecoderTable::FindFor(std::span<const uint8_t> packet) const {
  wire::ByteReader reader(packet);
  reader.Skip(1);  // length
  const uint8_t type = reader.U8();
  if (!reader.ok()) return nullptr;
  return Find(type);
}

std::string PacketDecoderTable::Text(std::span<const uint8_t> packet) const {
  const PacketDecoder* d = FindFor(packet);
  if (!d || !d->Text) return std::string();
  return d->Text(packet);
}

std::optional<double> PacketDecoderTable::Param(std::span<const uint8_t> packet, int32_t kind) const {
  const PacketDecoder* d = FindFor(packet);
  if (!d || !d->Param) return std::nullopt;
  return d->Param(packet, kind);
}

// Built on the first call, so registration does not depend on static initialisation order.
PacketDecoderTable& PacketDecoders() {
  static PacketDecoderTable table;
  return table;
}

}  // namespace radio
