#pragma once
// The sums and CRCs that the device protocols and the site files use, in one
// place. Every protocol takes its check bytes from here rather than keeping
// a copy of its own.
//
//   Sum8          8-bit sum (block exchanges, journal records, R legends)
//   Crc16Step     CRC-16, polynomial 0x1021, most significant bit first, no
//                 reflection, no final inversion; from 0 it is the
//                 CRC-16/XMODEM (every CRC form of the configuration checksums)
//   ModbusCrc16   Modbus RTU CRC-16: from 0xFFFF, reflected polynomial 0xA001
//   MercCrc16Step the same CRC one byte at a time in the meters' byte order
//   OneWireCrc8   Dallas/Maxim 1-Wire CRC-8 of touch-memory key codes

#include <cstddef>
#include <cstdint>
#include <span>

// Sum of the bytes modulo 256; 0 for null bytes.
uint8_t Sum8(const uint8_t* bytes, uint16_t count);
uint8_t Sum8(std::span<const uint8_t> bytes);

// One step of the table-driven CRC-16 with polynomial 0x1021:
// crc' = (crc << 8) xor T[(crc >> 8) xor byte], T[1] = 0x1021.
uint16_t Crc16Step(uint8_t byte, uint16_t crc);
namespace foundation {

// Crc16Step over the bytes from 0: the CRC-16/XMODEM.
uint16_t Crc16Xmodem(std::span<const uint8_t> bytes);

}  // namespace foundation

// Modbus RTU CRC-16 of `count` bytes (sent low byte first).
uint16_t ModbusCrc16(const uint8_t* data, size_t count);

// One step of the Modbus CRC-16 as the electricity meters' frames keep it:
// the word's high byte is the CRC byte sent first (the low byte of the
// standard value), so from 0xFFFF over "123456789" the word is 0x374B. It is
// the table-driven step of the Modbus serial-line routine: index = high byte
// xor data byte; high byte = low byte xor first table[index]; low byte =
// second table[index].
uint16_t MercCrc16Step(uint8_t byte, uint16_t crc);

namespace foundation {

// 1-Wire CRC-8 (polynomial x^8 + x^5 + x^4 + 1, bits least significant
// first, start value 0) of `count` bytes.
uint8_t OneWireCrc8(const uint8_t* bytes, int count);

}  // namespace foundation

// Module firmware images (filled with 0xFF where the file has no data):
// the highest index below n whose byte is not 0xFF, scanning down to index
// 1; 0 when there is none.
int32_t LastDataByteIndex(const uint8_t* image, int32_t n);
// The 16-bit wrapping sum of the bytes first..last inclusive (0 when last
// is below first).
uint16_t SumBytes16(const uint8_t* image, int32_t first, int32_t last);
