/*
 * Decodes integers and byte runs from a span of bytes that it borrows and does not copy. The reads
 * go through Next, which alone moves the position and sets the error, so the other methods only
 * assemble bytes or turn null into zeros.
 */
#include "foundation/byte_reader.h"

#include <algorithm>
#include <cstring>

namespace wire {

const uint8_t* ByteReader::Next(size_t n) {
  // Comparing n with the bytes left cannot overflow, as position_ + n could. With 9 bytes and
  // position 5, n = 4 passes and n = 5 fails.
  if (failed_ || n > bytes_.size() - position_) {
    failed_ = true;
    return nullptr;
  }
  const uint8_t* p = bytes_.data() + position_;
  position_ += n;
  return p;
}

uint8_t ByteReader::U8() {
  const uint8_t* p = Next(1);
  return p ? p[0] : 0;
}

uint16_t ByteReader::U16Le() {
  const uint8_t* p = Next(2);
  return p ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : 0;
}

uint16_t ByteReader::U16Be() {
  const uint8_t* p = Next(2);
  return p ? static_cast<uint16_t>((p[0] << 8) | p[1]) : 0;
}

uint32_t ByteReader::U32Le() {
  const uint8_t* p = Next(4);
  if (!p) return 0;
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

uint32_t ByteReader::U32Be() {
  const uint8_t* p = Next(4);
  if (!p) return 0;
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

bool ByteReader::Read(std::span<uint8_t> out) {
  const uint8_t* p = Next(out.size());
  if (!p) {
    std::fill(out.begin(), out.end(), uint8_t{0});
    return false;
  }
  if (!out.empty()) std::memcpy(out.data(), p, out.size());
  return true;
}

// The span points into the reader's source bytes, so it is valid only while they live.
std::span<const uint8_t> ByteReader::Take(size_t n) {
  const uint8_t* p = Next(n);
  return p ? std::span<const uint8_t>(p, n) : std::span<const uint8_t>();
}

void ByteReader::Skip(size_t n) { Next(n); }

}  // namespace wire
