// The TDV-K settings codec: the radio bytes of a block without its radio
// marker, a divider below the range, the message period in units of 2 s
// with its cap, a short password's check byte, the time-out's default, the
// counters' complements and the password the block expects; and the block's
// command frames with their check bytes.

#include "radio/bench/tdvk_eprom.h"
#include "radio/bench/tdvk_serial.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A valid image for the tests to damage. The 0xFF fill leaves the pairs that are not set here
// broken, as 0xFF is not its own complement, so those fields decode to their defaults. The radio
// bytes occupy 6 to 14: deviation 3, divider 0x0740 and the rate byte 0x5A for 38400. Time-out 7
// and 3 sends follow at 25 and 26.
radio::TdvkEprom TdvkSetUpImage() {
  radio::TdvkEprom e{};
  e.fill(0xFF);
  e[1] = radio::kTdvkRadioMarker;
  const uint8_t radio[9] = {0x30, 0xCF, 0x40, 0xBF, 0x07, 0xF8, 0x8A, 0x75, 0x5A};
  std::copy(std::begin(radio), std::end(radio), e.begin() + 6);
  e[25] = 7;
  e[26] = 3;
  return e;
}

// Copies count bytes starting at from; the range must lie inside the image, as nothing checks it.
// The casts are there because iterator offsets are signed.
std::vector<uint8_t> TdvkBytes(const radio::TdvkEprom& e, size_t from, size_t count) {
  return {e.begin() + static_cast<long>(from), e.begin() + static_cast<long>(from + count)};
}

TEST(TdvkEprom, WithoutTheRadioMarkerTheDefaultRadioBytesAreShownAndWritten) {
  radio::TdvkEprom e = TdvkSetUpImage();
  // The radio bytes themselves stay valid, so the defaults below can come from the marker alone.
  e[1] = 0x00;
  const radio::TdvkSetupView v = radio::DecodeTdvkSetup(e);
  EXPECT_EQ(v.divider, 1568);
  EXPECT_EQ(v.deviation, 5);  // 90 kHz
  EXPECT_EQ(v.power, 7);      // 0 dB
  EXPECT_EQ(v.bandwidth, 3);  // 200 kHz
  EXPECT_EQ(v.gain, 3);       // 0 dB
  EXPECT_FALSE(v.rate_38400);
  // Encoding writes the defaults over the old bytes: 1568 = 0x0620 becomes 0x20, 0xDF, 0x06, 0xF9,
  // and 9600 becomes 0xFF at 14.
  radio::EncodeTdvkSetup(v, e);
  EXPECT_EQ(TdvkBytes(e, 6, 9), (std::vector<uint8_t>{0x50, 0xAF, 0x20, 0xDF, 0x06, 0xF9, 0x82, 0x7D, 0xFF}));
  // With the marker the stored bytes are kept.
  radio::TdvkEprom kept = TdvkSetUpImage();
  const radio::TdvkSetupView shown = radio::DecodeTdvkSetup(kept);
  EXPECT_EQ(shown.deviation, 3);
  EXPECT_EQ(shown.divider, 0x0740);
  EXPECT_TRUE(shown.rate_38400);
  // Decoding and encoding without a change must give back the same nine bytes.
  radio::EncodeTdvkSetup(shown, kept);
  EXPECT_EQ(TdvkBytes(kept, 6, 9), TdvkBytes(TdvkSetUpImage(), 6, 9));
}

TEST(TdvkEprom, BrokenPairsTakeTheirDefaultsAndTheDividerItsRange) {
  // Puts value and complement at address at, then expects the bytes in written from address first
  // after one decode and encode.
  struct Case {
    size_t at;
    uint8_t value;
    uint8_t complement;
    size_t first;
    std::vector<uint8_t> written;
  };
  // The divider's four bytes stand or fall together: in the second case the low pair alone is
  // broken, yet the valid high pair 0x07, 0xF8 is replaced as well. In the first case all pairs
  // are valid but 50 is below the range, so 97 is written with its complement 158.
  const Case cases[] = {
      // F = 50 with valid complements: 97.
      {8, 50, 205, 8, {97, 158, 0, 255}},
      {8, 0x40, 0x40, 8, {0x20, 0xDF, 0x06, 0xF9}},  // a broken frequency pair
      {6, 0x30, 0x30, 6, {0x50, 0xAF}},
      {12, 0x8A, 0x8A, 12, {0x82, 0x7D}},
  };
  for (const Case& c : cases) {
    radio::TdvkEprom e = TdvkSetUpImage();
    e[c.at] = c.value;
    e[c.at + 1] = c.complement;
    // The image's high byte is 0x07, which would make the divider 0x0732 = 1842 and within range.
    // Clearing it, with its complement, leaves the 50 that the case is about.
    if (c.at == 8 && c.value == 50) {
      e[10] = 0;
      e[11] = 0xFF;
    }
    const radio::TdvkSetupView v = radio::DecodeTdvkSetup(e);
    radio::EncodeTdvkSetup(v, e);
    EXPECT_EQ(TdvkBytes(e, c.first, c.written.size()), c.written) << c.at << " " << int(c.value);
  }
}

TEST(TdvkEprom, ThePeriodIsKeptInUnitsOfTwoSecondsUpTo65535) {
  // The arguments are hours, minutes and seconds. 3 s is cut down to one unit of 2 s; 40 hours are
  // 144000 s or 72000 units, limited to what 16 bits hold; one hour is 1800 units.
  EXPECT_EQ(radio::TdvkCappedPeriodUnits(0, 0, 3), 1);
  EXPECT_EQ(radio::TdvkCappedPeriodUnits(40, 0, 0), 65535);
  EXPECT_EQ(radio::TdvkCappedPeriodUnits(1, 0, 0), 1800);
  radio::TdvkEprom e = TdvkSetUpImage();
  radio::TdvkSetupView v = radio::DecodeTdvkSetup(e);
  EXPECT_EQ(v.period_units, 1800) << "a broken period pair reads as one hour";
  v.period_units = radio::TdvkCappedPeriodUnits(1, 0, 0);
  radio::EncodeTdvkSetup(v, e);
  // 1800 is 0x0708, stored low byte first with each byte followed by its complement.
  EXPECT_EQ(TdvkBytes(e, 27, 4), (std::vector<uint8_t>{0x08, 0xF7, 0x07, 0xF8}));
}

TEST(TdvkEprom, AShortPasswordIsZeroFilledAndItsCheckCoversItsCharacters) {
  radio::TdvkEprom e = TdvkSetUpImage();
  radio::TdvkSetupView v = radio::DecodeTdvkSetup(e);
  // Eight bytes of 0xFF add up to 0xF8 in one byte, whose complement 0x07 is not the 0xFF stored
  // at 24, so the check fails.
  EXPECT_EQ(v.password, "58302947") << "a password whose check byte fails shows the default";
  v.password = "abcde";
  radio::EncodeTdvkSetup(v, e);
  EXPECT_EQ(TdvkBytes(e, 16, 8), (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e', 0, 0, 0}));
  // The characters add up to 495 = 0x1EF, of which the low byte 0xEF gives the check 0x10. The
  // zero fill adds nothing to the sum, so it makes no difference whether it is included.
  EXPECT_EQ(e[24], static_cast<uint8_t>(~('a' + 'b' + 'c' + 'd' + 'e')));
  EXPECT_EQ(radio::DecodeTdvkSetup(e).password, "abcde");
  // The block expects it, padded, and a text of the same characters matches.
  EXPECT_EQ(radio::TdvkExpectedPassword(e), radio::TdvkPasswordBytes("abcde"));
  // One flipped bit in the check byte is enough to make the block expect the default password
  // instead of the stored one.
  e[24] ^= 1;
  EXPECT_EQ(radio::TdvkExpectedPassword(e), radio::TdvkPasswordBytes("58302947"));
}

TEST(TdvkEprom, OutOfRangeCountsShowTheirDefaultsAndAreWrittenSo) {
  radio::TdvkEprom e = TdvkSetUpImage();
  // Each count gets a value outside its range, one too low and two too high. The defaults replace
  // them instead of the nearest limit: 21 sends become 1, not a maximum.
  e[25] = 0;
  e[26] = 21;
  e[32] = 25;
  const radio::TdvkSetupView v = radio::DecodeTdvkSetup(e);
  EXPECT_EQ(v.timeout, 5);
  EXPECT_EQ(v.sends, 1);
  EXPECT_EQ(v.service_period, 1);
  radio::EncodeTdvkSetup(v, e);
  EXPECT_EQ(e[25], 5);
  EXPECT_EQ(e[26], 1);
}

TEST(TdvkEprom, ACounterWithOneBrokenComplementIsNotShown) {
  radio::TdvkEprom e = TdvkSetUpImage();
  // Eight counters start at 192 and take 8 bytes each: four value bytes, lowest first, each
  // followed by its complement. Counter 1 holds 1, 2, 3, 4 and so reads 0x04030201.
  for (size_t c = 0; c < 8; ++c)
    for (size_t i = 0; i < 4; ++i) {
      e[192 + 8 * c + 2 * i] = static_cast<uint8_t>(c + i);
      e[192 + 8 * c + 2 * i + 1] = static_cast<uint8_t>(~(c + i));
    }
  // Address 213 is the complement of the third byte of counter 2. One bad bit there hides the
  // whole counter, while its neighbours stay readable.
  e[192 + 8 * 2 + 5] ^= 0x10;
  const radio::TdvkSetupView v = radio::DecodeTdvkSetup(e);
  EXPECT_FALSE(v.counters[2].has_value());
  ASSERT_TRUE(v.counters[1].has_value());
  EXPECT_EQ(*v.counters[1], 0x04030201u);
  EXPECT_EQ(v.counters.size(), 8u);
}

TEST(TdvkFrames, RequestsCarryTheComplementOfTheirSum) {
  // The last byte is the complement of the sum of the others, kept to one byte: 0x45 + 0x00 + 0x80
  // = 0xC5 gives 0x3A, and in the next request 0x145 is cut to 0x45 and gives 0xBA.
  EXPECT_EQ(radio::TdvkEpromReadRequest(0x00, 0x80), (std::array<uint8_t, 4>{0x45, 0x00, 0x80, 0x3A}));
  EXPECT_EQ(radio::TdvkEpromReadRequest(0x80, 0x80), (std::array<uint8_t, 4>{0x45, 0x80, 0x80, 0xBA}));
  EXPECT_EQ(radio::TdvkStatusRequest(), (std::array<uint8_t, 2>{0x53, 0xAC}));
  EXPECT_EQ(radio::TdvkRestartRequest(), (std::array<uint8_t, 2>{0x52, 0xAD}));
  // The argument is split into high and low byte: 0x31 + 0xCA + 0x81 = 0x17C, and the complement
  // of 0x7C is 0x83.
  EXPECT_EQ(radio::TdvkTrcRequest(0xCA81)[3], static_cast<uint8_t>(~('1' + 0xCA + 0x81)));
  // An answer counts when its second byte is the complement of the first. A wrong check byte or an
  // answer cut short gives no value at all.
  EXPECT_EQ(radio::TdvkStatusOf(std::vector<uint8_t>{0x12, 0xED}), std::optional<uint8_t>(0x12));
  EXPECT_FALSE(radio::TdvkStatusOf(std::vector<uint8_t>{0x12, 0x12}));
  EXPECT_FALSE(radio::TdvkStatusOf(std::vector<uint8_t>{0x12}));
  EXPECT_TRUE(radio::TdvkIsYes(std::vector<uint8_t>{0x59, 0xA6}));
  EXPECT_FALSE(radio::TdvkIsYes(std::vector<uint8_t>{0x59, 0xA7}));
  // The separator is passed in, so these texts do not depend on the system's settings. 1568 *
  // 0.0025 = 3.92 MHz above 430.
  EXPECT_EQ(radio::TdvkFrequencyText(1568, ','), "433,920 МГц");
  EXPECT_EQ(radio::TdvkFrequencyText(3902, '.'), "439.755 МГц");
  // A divider on a half of the last decimal rounds away from zero.
  EXPECT_EQ(radio::TdvkFrequencyText(1, '.'), "430.003 МГц");
  EXPECT_EQ(radio::TdvkFrequencyText(5, ','), "430,013 МГц");
  EXPECT_EQ(radio::TdvkFrequencyText(99, '.'), "430.248 МГц");
  EXPECT_EQ(radio::TdvkFrequencyText(3, ','), "430,008 МГц");
  EXPECT_EQ(radio::TdvkFrequencyText(1569, '.'), "433.923 МГц");
  // The address is printed in decimal and the value as two hexadecimal digits.
  EXPECT_EQ(radio::TdvkEpromWriteLine(31, 0x0A), "> EPROM[31]=0A");
  // The 256 bytes are split into rows of 16, so row 15 is the last and its label stands for
  // addresses F0 to FF.
  EXPECT_EQ(radio::TdvkEpromLines(std::vector<uint8_t>(256, 0xAB))[15].substr(0, 8), "Fx = AB ");
}

}  // namespace
