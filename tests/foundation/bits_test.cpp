// Packed BCD and the bit numbering of bit arrays.

#include "foundation/bits.h"

#include <gtest/gtest.h>

#include "support/byte_printers.h"

namespace {

// ByteToBcd keeps only the last two decimal digits, so 255 gives 0x55 and the round trip holds
// just below 100. BcdToByte computes high * 10 + low even for digits above 9: 0xFF is 15 * 10 + 15
// = 165.
TEST(Bcd, Conversions) {
  EXPECT_EQ(ByteToBcd(0), 0x00);
  EXPECT_EQ(ByteToBcd(9), 0x09);
  EXPECT_EQ(ByteToBcd(10), 0x10);
  EXPECT_EQ(ByteToBcd(59), 0x59);
  EXPECT_EQ(ByteToBcd(99), 0x99);
  EXPECT_EQ(ByteToBcd(100), 0x00);
  EXPECT_EQ(ByteToBcd(123), 0x23);
  EXPECT_EQ(ByteToBcd(255), 0x55);
  EXPECT_EQ(BcdToByte(0x59), 59);
  EXPECT_EQ(BcdToByte(0x1F), 25);   // digits are not checked
  EXPECT_EQ(BcdToByte(0xFF), 165);
  for (unsigned v = 0; v < 100; ++v) EXPECT_EQ(BcdToByte(ByteToBcd(v)), v);
}

// Bit n lies in byte n / 8 under the mask 1 << (n % 8): bit 9 is 0x02 in byte 1, bit 31 is 0x80 in
// byte 3. The closing loop sets each of the 32 bits alone and checks that no other one reads as
// set.
TEST(Bits, NumberingAcrossBytes) {
  uint8_t buffer[4] = {0, 0, 0, 0};
  SetBitInBuffer(buffer, 0, true);
  SetBitInBuffer(buffer, 9, true);
  SetBitInBuffer(buffer, 31, true);
  EXPECT_EQ(testsupport::HexOf(buffer, 4), "01 02 00 80");
  EXPECT_TRUE(IsBitSet(buffer, 0));
  EXPECT_TRUE(IsBitSet(buffer, 9));
  EXPECT_TRUE(IsBitSet(buffer, 31));
  EXPECT_FALSE(IsBitSet(buffer, 1));
  EXPECT_FALSE(IsBitSet(buffer, 8));
  SetBitInBuffer(buffer, 9, false);
  SetBitInBuffer(buffer, 10, false);  // clearing a clear bit changes nothing
  EXPECT_EQ(testsupport::HexOf(buffer, 4), "01 00 00 80");
  for (unsigned bit = 0; bit < 32; ++bit) {
    uint8_t b[4] = {0, 0, 0, 0};
    SetBitInBuffer(b, bit, true);
    for (unsigned other = 0; other < 32; ++other) EXPECT_EQ(IsBitSet(b, other), other == bit);
  }
}

}  // namespace
