#include "foundation/checksums.h"

#include <array>

namespace {

constexpr std::array<uint16_t, 256> MakeCrc16Table() {
  std::array<uint16_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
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

uint16_t ModbusCrc16(const uint8_t* data, size_t count) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < count; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
  }
  return crc;
}

uint8_t foundation::OneWireCrc8(const uint8_t* bytes, int count) {
  uint8_t crc = 0;
  for (int i = 0; i < count; ++i) {
    uint8_t data = bytes[i];
    for (int bit = 0; bit < 8; ++bit) {
      const bool feedback = ((crc ^ data) & 1) != 0;
      crc = static_cast<uint8_t>(crc >> 1);
      if (feedback) crc ^= 0x8C;
      data = static_cast<uint8_t>(data >> 1);
    }
  }
  return crc;
}
