// The sums and CRCs of the device protocols against byte fixtures (check
// values of the catalogue of CRCs and frames seen on the wire) and, over
// random bytes, against python3-crcmod.

#include "foundation/checksums.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "support/byte_printers.h"

namespace {

using testsupport::BytesOf;

struct Fixture {
  const char* bytes;  // hexadecimal
  uint8_t sum8;
  uint16_t xmodem;
  uint16_t modbus;
  uint8_t one_wire;
};

// "123456789" gives the catalogue's check values; "01 03 00 00 00 0A" is a
// Modbus request whose CRC goes out as C5 CD.
const Fixture kFixtures[] = {
    {"", 0x00, 0x0000, 0xFFFF, 0x00},
    {"31 32 33 34 35 36 37 38 39", 0xDD, 0x31C3, 0x4B37, 0xA1},
    {"FF 02", 0x01, 0x23BD, 0x81C1, 0x3D},
    {"01 03 00 00 00 0A", 0x0E, 0x0A38, 0xCDC5, 0x07},
    {"01 83 02", 0x86, 0x59B9, 0xF1C0, 0x6D},
    {"00", 0x00, 0x0000, 0x40BF, 0x00},
    {"80", 0x80, 0x9188, 0xE0BE, 0x8C},
    {"FF FF FF FF FF FF FF FF", 0xF8, 0xA6E1, 0x8F01, 0xC9},
    {"28 FF A2 B3 C1 16 03 08", 0x5E, 0x8ACF, 0x2C8D, 0x0D},
};

uint16_t StepByStep(const std::vector<uint8_t>& bytes) {
  uint16_t crc = 0;
  for (uint8_t b : bytes) crc = Crc16Step(b, crc);
  return crc;
}

TEST(Checksums, ByteFixtures) {
  for (const Fixture& f : kFixtures) {
    const std::vector<uint8_t> b = BytesOf(f.bytes);
    const uint16_t n = static_cast<uint16_t>(b.size());
    EXPECT_EQ(Sum8(b.data(), n), f.sum8) << f.bytes;
    EXPECT_EQ(Sum8(b), f.sum8) << f.bytes;
    EXPECT_EQ(foundation::Crc16Xmodem(b), f.xmodem) << f.bytes;
    EXPECT_EQ(StepByStep(b), f.xmodem) << f.bytes;
    EXPECT_EQ(ModbusCrc16(b.data(), b.size()), f.modbus) << f.bytes;
    EXPECT_EQ(foundation::OneWireCrc8(b.data(), static_cast<int>(b.size())), f.one_wire) << f.bytes;
  }
  EXPECT_EQ(Crc16Step(1, 0), 0x1021);  // the table's first entry is the polynomial
  EXPECT_EQ(Sum8(nullptr, 5), 0);
}

TEST(Sum8, WrapsModulo256) {
  std::vector<uint8_t> many(1000, 0x01);
  EXPECT_EQ(Sum8(many.data(), 1000), 1000 % 256);
  std::vector<uint8_t> big(65535, 0xFF);
  EXPECT_EQ(Sum8(big.data(), 65535), (65535u * 0xFF) % 256);
  EXPECT_EQ(Sum8(big), (65535u * 0xFF) % 256);
}

// The three CRCs of the bytes by crcmod, through Debian's python3; empty
// when python3-crcmod is missing.
std::vector<unsigned> Crcmod(const std::string& hex) {
  const std::string command =
      "/usr/bin/python3 -c \"import crcmod.predefined as p; b=bytes.fromhex('" + hex +
      "'); print(*[p.mkCrcFun(n)(b) for n in ('xmodem','modbus','crc-8-maxim')])\"";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {};
  std::vector<unsigned> values(3);
  const bool got = std::fscanf(pipe, "%u %u %u", &values[0], &values[1], &values[2]) == 3;
  if (::pclose(pipe) != 0 || !got) return {};
  return values;
}

TEST(Checksums, AgreeWithCrcmodOnRandomBytes) {
  std::mt19937 random(7);
  for (int round = 0; round < 4; ++round) {
    std::vector<uint8_t> bytes(static_cast<size_t>(5 + round * 37));
    std::string hex;
    for (uint8_t& b : bytes) {
      b = static_cast<uint8_t>(random());
      char h[3];
      std::snprintf(h, sizeof h, "%02x", b);
      hex += h;
    }
    const std::vector<unsigned> expected = Crcmod(hex);
    ASSERT_EQ(expected.size(), 3u) << "python3-crcmod is needed (tools/debian-packages.txt)";
    EXPECT_EQ(foundation::Crc16Xmodem(bytes), expected[0]) << hex;
    EXPECT_EQ(ModbusCrc16(bytes.data(), bytes.size()), expected[1]) << hex;
    EXPECT_EQ(foundation::OneWireCrc8(bytes.data(), static_cast<int>(bytes.size())), expected[2]) << hex;
  }
}

}  // namespace
