/*
 * Pins down how SData, an address of four 16-bit parts, is read from text, printed, compared with
 * a mask and laid out in memory. Parsing and printing are checked apart and then as a round trip.
 * Equality of whole SData values carries most checks, while the layout test looks at the raw
 * bytes.
 */
#include "foundation/channel_address.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct ParseCase {
  const char* text;
  SData expected;
};

TEST(ChannelAddress, ParseReadsDottedNumbersWithMissingPartsZero) {
  const ParseCase cases[] = {
      {"12.5", {12, 5, 0, 0}},
      {"", {0, 0, 0, 0}},
      {"1.2.3.4", {1, 2, 3, 4}},
      {"1.2.3.4.5", {1, 2, 3, 4}},
      {"  7. 8", {7, 8, 0, 0}},            // leading blanks of each part skipped
      {"+3.-1", {3, 65535, 0, 0}},         // sign read, kept modulo 65536
      {"65536.65537", {0, 1, 0, 0}},       // modulo 65536
      {"abc.4", {0, 4, 0, 0}},             // no digits: 0, the next part after the dot
      {"9x.7y.z", {9, 7, 0, 0}},
      {"..5", {0, 0, 5, 0}},
      {"1.", {1, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SData d(11, 22, 33, 44);
    d.Parse(c.text);
    EXPECT_EQ(d, c.expected) << c.text << " gave " << d.ToText();
  }
}

TEST(ChannelAddress, NumbersBeyondAnyIntegerTypeKeepTheirRemainder) {
  SData d;
  // The number exceeds 64 bits, so the remainder has to be kept while the digits are read.
  d.Parse("99999999999999999999.2");  // 99999999999999999999 mod 65536 = 65535
  EXPECT_EQ(d, SData(65535, 2, 0, 0));
}

TEST(ChannelAddress, NullTextChangesNothing) {
  SData d(1, 2, 3, 4);
  d.Parse(static_cast<const char*>(nullptr));
  EXPECT_EQ(d, SData(1, 2, 3, 4));
}

TEST(ChannelAddress, TextFormsAndRoundTrip) {
  const SData d(12, 5, 3, 4);
  EXPECT_EQ(d.ToText(), "12.5.3.4");
  EXPECT_EQ(SData(65535, 0, 1, 65535).ToText(), "65535.0.1.65535");
  EXPECT_EQ(d.ToString(1), "12");
  EXPECT_EQ(d.ToString(2), "12.5");
  EXPECT_EQ(d.ToString(4), "12.5.3.4");
  // A part count outside 1 to 4 gives an empty text.
  EXPECT_EQ(d.ToString(0), "");
  EXPECT_EQ(d.ToString(5), "");
  SData back;
  back.Parse(d.ToText());
  EXPECT_EQ(back, d);
  EXPECT_EQ(SData().ToText(), "0.0.0.0");
}

TEST(ChannelAddress, MaskMatchesEveryNonZeroPartAndAssignCopies) {
  const SData d(7, 1, 3, 2);
  EXPECT_TRUE(d.Matches(SData()));
  EXPECT_TRUE(d.Matches(SData(7, 0, 3, 0)));
  EXPECT_TRUE(d.Matches(SData(7, 1, 3, 2)));
  EXPECT_FALSE(d.Matches(SData(7, 2, 0, 0)));
  EXPECT_FALSE(d.Matches(SData(0, 0, 0, 9)));
  SData copy;
  EXPECT_EQ(&copy.Assign(d), &copy);
  EXPECT_EQ(copy, d);
}

TEST(ChannelAddress, RecordLayoutIsEightBytesA1First) {
  // Each part is stored low byte first, so 0x0102 becomes 02 01; this expectation holds on a
  // little-endian machine.
  const SData d(0x0102, 0x0304, 0x0506, 0x0708);
  uint8_t bytes[8];
  std::memcpy(bytes, &d, sizeof bytes);
  const uint8_t expected[8] = {0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07};
  EXPECT_EQ(std::memcmp(bytes, expected, 8), 0);
}

}  // namespace
