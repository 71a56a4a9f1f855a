/*
 * Stores integers and byte runs in a buffer owned by the caller. Each write first reserves its
 * whole field through Next, so a field that does not fit leaves no partial bytes and the position
 * stays put.
 */
#include "foundation/byte_writer.h"

#include <cstring>

namespace wire {

uint8_t* ByteWriter::Next(size_t n) {
  if (failed_ || n > buffer_.size() - position_) {
    failed_ = true;
    return nullptr;
  }
  uint8_t* p = buffer_.data() + position_;
  position_ += n;
  return p;
}

void ByteWriter::PutU8(uint8_t value) {
  if (uint8_t* p = Next(1)) p[0] = value;
}

void ByteWriter::PutU16Le(uint16_t value) {
  if (uint8_t* p = Next(2)) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
  }
}

void ByteWriter::PutU16Be(uint16_t value) {
  if (uint8_t* p = Next(2)) {
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
  }
}

void ByteWriter::PutU32Le(uint32_t value) {
  // Byte i takes the bits from 8 * i up: 0x12345678 is stored as 78 56 34 12.
  if (uint8_t* p = Next(4))
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

void ByteWriter::PutU32Be(uint32_t value) {
  if (uint8_t* p = Next(4))
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * (3 - i)));
}

void ByteWriter::PutBytes(std::span<const uint8_t> bytes) {
  uint8_t* p = Next(bytes.size());
  if (p && !bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
}

void ByteWriter::Fill(size_t n, uint8_t value) {
  uint8_t* p = Next(n);
  if (p && n > 0) std::memset(p, value, n);
}

// The skipped bytes keep the caller's contents yet count as part of written().
void ByteWriter::Skip(size_t n) { Next(n); }

}  // namespace wire
