#pragma once
// Identification codes of 1-Wire touch-memory keys: 8 bytes in the order the
// device delivers them (byte 0 family code, bytes 1..6 serial number, byte 7
// the CRC-8 of the first seven, OneWireCrc8 of foundation/checksums.h).

#include <cstdint>
#include <string>

// True when the CRC over all 8 bytes is 0 and the code is not all zeros.
bool IsValidKeyCode(const uint8_t code[8]);

// "01-02-03-04-05-06-07-08": the bytes in stored order, upper-case hex.
std::string KeyCodeToHex(const uint8_t code[8]);
// The same from byte 7 down to byte 0: the printed form of a key, CRC first.
std::string KeyCodeToHexReversed(const uint8_t code[8]);
