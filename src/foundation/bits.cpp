/*
 * Converts packed BCD bytes and handles single bits in byte arrays; buffer lengths are not
 * checked, so callers must keep bit numbers in range.
 */
#include "foundation/bits.h"

uint8_t BcdToByte(uint8_t bcd) { return static_cast<uint8_t>((bcd >> 4) * 10 + (bcd & 0x0F)); }

uint8_t ByteToBcd(unsigned value) {
  const unsigned v = value % 100;
  return static_cast<uint8_t>(((v / 10) << 4) + v % 10);
}

void SetBitInBuffer(uint8_t* buffer, unsigned bit, bool flag) {
  // Bit 10 is mask 0x04 in byte 1.
  const uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
  if (flag)
    buffer[bit / 8] |= mask;
  else
    buffer[bit / 8] &= static_cast<uint8_t>(~mask);
}

bool IsBitSet(const uint8_t* buffer, unsigned bit) { return (buffer[bit / 8] >> (bit % 8)) & 1u; }
