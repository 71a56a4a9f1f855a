#pragma once
// Bit and nibble helpers of the device protocols: packed BCD and bit arrays.

#include <cstdint>

// High nibble x 10 + low nibble; the digits are not checked (0x1F gives 25).
uint8_t BcdToByte(uint8_t bcd);
// The value modulo 100 as packed BCD (123 gives 0x23).
uint8_t ByteToBcd(unsigned value);

// Bit n is bit n mod 8 (0 = least significant) of byte n div 8.
void SetBitInBuffer(uint8_t* buffer, unsigned bit, bool flag);
bool IsBitSet(const uint8_t* buffer, unsigned bit);
