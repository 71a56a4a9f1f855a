/*
 * Checks the functions for eight-byte key codes: the CRC-8, the validity check and the two hex
 * text forms. One table of codes, whose last byte is the CRC of the first seven, feeds both the
 * CRC test and the bit-flip test. The tests keep no state between them, so their order does not
 * matter.
 */
#include "foundation/touch_memory.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "foundation/checksums.h"
#include "support/byte_printers.h"

namespace {

using Code = std::array<uint8_t, 8>;

// Codes with their CRC in byte 7: the example of Maxim's application note 27
// (family 02, serial 000000 01B81C), a DS18B20-style code and a made-up one.
const Code kValidCodes[] = {
    {0x02, 0x1C, 0xB8, 0x01, 0x00, 0x00, 0x00, 0xA2},
    {0x28, 0xFF, 0x4C, 0x3E, 0x91, 0x16, 0x04, 0x79},
    {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x0F},
};

TEST(OneWireCrc8, OfFirstSevenBytesIsTheStoredCrc) {
  for (const Code& code : kValidCodes) {
    EXPECT_EQ(foundation::OneWireCrc8(code.data(), 7), code[7]) << testsupport::HexOf(code.data(), 8);
  }
  // With no bytes to read the result is the CRC's start value, 0, and a null pointer is accepted.
  EXPECT_EQ(foundation::OneWireCrc8(nullptr, 0), 0);
}

TEST(IsValidKeyCode, ValidCodesPassAndEveryBitFlipFails) {
  for (const Code& code : kValidCodes) {
    EXPECT_TRUE(IsValidKeyCode(code.data())) << testsupport::HexOf(code.data(), 8);
    // The 64 flips reach the CRC byte as well. Bit 9, for example, is byte 1 with mask 0x02.
    for (int bit = 0; bit < 64; ++bit) {
      Code bad = code;
      bad[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
      EXPECT_FALSE(IsValidKeyCode(bad.data())) << testsupport::HexOf(bad.data(), 8);
    }
  }
}

TEST(IsValidKeyCode, BadCrcAndAllZerosFail) {
  Code wrong_crc = kValidCodes[0];
  wrong_crc[7] = 0xA3;
  EXPECT_FALSE(IsValidKeyCode(wrong_crc.data()));
  Code swapped = kValidCodes[0];  // right bytes in the wrong order
  std::swap(swapped[1], swapped[2]);
  EXPECT_FALSE(IsValidKeyCode(swapped.data()));
  const Code zeros{};
  // The CRC over eight zero bytes is 0, just as for a valid code, so the validity check has to
  // refuse all zeros separately.
  EXPECT_EQ(foundation::OneWireCrc8(zeros.data(), 8), 0);
  EXPECT_FALSE(IsValidKeyCode(zeros.data()));
}

TEST(KeyCodeText, StoredAndReversedOrder) {
  const Code code = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  EXPECT_EQ(KeyCodeToHex(code.data()), "01-02-03-04-05-06-07-08");
  EXPECT_EQ(KeyCodeToHexReversed(code.data()), "08-07-06-05-04-03-02-01");
  const Code high = {0xA0, 0xBF, 0x00, 0xFF, 0x1c, 0x2d, 0x3e, 0x4f};
  EXPECT_EQ(KeyCodeToHex(high.data()), "A0-BF-00-FF-1C-2D-3E-4F");
  EXPECT_EQ(KeyCodeToHexReversed(high.data()), "4F-3E-2D-1C-FF-00-BF-A0");
}

}  // namespace
