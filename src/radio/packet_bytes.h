#pragma once
// Fixed-offset reads of a radio packet area for the decoders: every read
// goes through wire::ByteReader, and a byte past the span reads as 0.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "foundation/byte_reader.h"

namespace radio {

inline uint8_t ByteAt(std::span<const uint8_t> p, size_t offset) {
  wire::ByteReader r(p);
  r.Skip(offset);
  const uint8_t v = r.U8();
  return r.ok() ? v : 0;
}
inline int8_t SignedByteAt(std::span<const uint8_t> p, size_t offset) {
  return static_cast<int8_t>(ByteAt(p, offset));
}
inline uint16_t U16At(std::span<const uint8_t> p, size_t offset) {
  return static_cast<uint16_t>(ByteAt(p, offset) | (ByteAt(p, offset + 1) << 8));
}
inline uint32_t U24At(std::span<const uint8_t> p, size_t offset) {
  return ByteAt(p, offset) | (static_cast<uint32_t>(ByteAt(p, offset + 1)) << 8) |
         (static_cast<uint32_t>(ByteAt(p, offset + 2)) << 16);
}
inline uint32_t U32At(std::span<const uint8_t> p, size_t offset) {
  return U24At(p, offset) | (static_cast<uint32_t>(ByteAt(p, offset + 3)) << 24);
}
// The bytes of the area from `offset` on (empty past its end).
inline std::span<const uint8_t> AreaFrom(std::span<const uint8_t> p, size_t offset) {
  wire::ByteReader r(p);
  r.Skip(offset);
  return r.rest();
}

// `value` with `decimals` decimals and the user's decimal separator.
std::string FixedText(double value, int decimals);

}  // namespace radio
