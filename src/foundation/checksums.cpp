/*
 * Computes byte sums and CRCs for device frames, key codes and firmware images. The 0x1021 CRC
 * shifts left through one table; the 0xA001 CRC shifts right, bit by bit in ModbusCrc16 and
 * through two tables in MercCrc16Step. The tables are compile-time constants, so no state is kept
 * between calls and a caller of a step function carries the running CRC itself.
 */
#include "foundation/checksums.h"

#include <array>

namespace {

constexpr std::array<uint16_t, 256> MakeCrc16Table() {
  std::array<uint16_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    // The index enters as the high byte. For index 1, seven shifts bring 0x0100 to 0x8000, and the
    // eighth drops that bit and xors in the polynomial, leaving 0x1021.
    uint16_t c = static_cast<uint16_t>(i << 8);
    for (int b = 0; b < 8; ++b) c = static_cast<uint16_t>((c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1);
    t[i] = c;
  }
  return t;
}

constexpr std::array<uint16_t, 256> kCrc16Table = MakeCrc16Table();
static_assert(kCrc16Table[1] == 0x1021);

}  // namespace

uint8_t Sum8(const uint8_t* bytes, uint16_t count) {
  if (bytes == nullptr) return 0;
  return Sum8(std::span<const uint8_t>(bytes, count));
}

uint8_t Sum8(std::span<const uint8_t> bytes) {
  unsigned sum = 0;
  for (uint8_t b : bytes) sum += b;
  return static_cast<uint8_t>(sum);
}

uint16_t Crc16Step(uint8_t byte, uint16_t crc) {
  return static_cast<uint16_t>((crc << 8) ^ kCrc16Table[((crc >> 8) ^ byte) & 0xFF]);
}

uint16_t foundation::Crc16Xmodem(std::span<const uint8_t> bytes) {
  uint16_t crc = 0;
  for (uint8_t b : bytes) crc = Crc16Step(b, crc);
  return crc;
}

// A count of 0 returns the start value 0xFFFF without touching data.
uint16_t ModbusCrc16(const uint8_t* data, size_t count) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < count; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
  }
  return crc;
}

namespace {

// The two tables of the Modbus serial-line routine, made from the reflected
// polynomial: the first holds the low bytes of the byte-wise CRC of each
// index, the second its high bytes (first entries 00 C1 81 40, 00 C0 C1 01).
struct MercCrcTables {
  uint8_t first[256];
  uint8_t second[256];
};

constexpr MercCrcTables MakeMercCrcTables() {
  MercCrcTables t{};
  for (int i = 0; i < 256; ++i) {
    uint16_t crc = static_cast<uint16_t>(i);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
    t.first[i] = static_cast<uint8_t>(crc & 0xFF);
    t.second[i] = static_cast<uint8_t>(crc >> 8);
  }
  return t;
}

constexpr MercCrcTables kMercCrcTables = MakeMercCrcTables();
static_assert(kMercCrcTables.first[1] == 0xC1 && kMercCrcTables.first[2] == 0x81 && kMercCrcTables.first[3] == 0x40);
static_assert(kMercCrcTables.second[1] == 0xC0 && kMercCrcTables.second[2] == 0xC1 && kMercCrcTables.second[3] == 0x01);

}  // namespace

uint16_t MercCrc16Step(uint8_t byte, uint16_t crc) {
  // The word is byte-swapped against ModbusCrc16, so the byte leaving the CRC is the high one
  // here. From 0, byte 1 gives 0xC1C0, where the standard order has 0xC0C1.
  const uint8_t index = static_cast<uint8_t>((crc >> 8) ^ byte);
  const uint8_t high = static_cast<uint8_t>((crc & 0xFF) ^ kMercCrcTables.first[index]);
  const uint8_t low = kMercCrcTables.second[index];
  return static_cast<uint16_t>(high << 8 | low);
}

uint8_t foundation::OneWireCrc8(const uint8_t* bytes, int count) {
  uint8_t crc = 0;
  for (int i = 0; i < count; ++i) {
    uint8_t data = bytes[i];
    for (int bit = 0; bit < 8; ++bit) {
      const bool feedback = ((crc ^ data) & 1) != 0;
      crc = static_cast<uint8_t>(crc >> 1);
      // 0x8C is the polynomial with its bits reversed, to match the right shift. A single byte 1
      // gives 0x5E.
      if (feedback) crc ^= 0x8C;
      data = static_cast<uint8_t>(data >> 1);
    }
  }
  return crc;
}

// Index 0 is never examined, so 0 does not tell whether that byte holds data. For 12 FF 34 FF with
// n = 4 the result is 2, which suits the inclusive last of SumBytes16.
int32_t LastDataByteIndex(const uint8_t* image, int32_t n) {
  for (int32_t i = n - 1; i >= 1; --i)
    if (image[i] != 0xFF) return i;
  return 0;
}

uint16_t SumBytes16(const uint8_t* image, int32_t first, int32_t last) {
  uint16_t sum = 0;
  for (int32_t i = first; i <= last; ++i) sum = static_cast<uint16_t>(sum + image[i]);
  return sum;
}
