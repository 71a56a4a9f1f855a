/*
 * Translates between the 256-byte EPROM image of the block and the values a settings dialog shows.
 * DecodeTdvkSetup repairs the radio bytes of the image while it reads them, EncodeTdvkSetup writes
 * the values back with their complements and check bytes, and TdvkSetupOver merges the edited
 * bytes into a fresh reading. Both directions use the same inverted codes and limits, so a change
 * to one needs the matching change in the other. The remaining functions convert passwords,
 * periods and frequencies.
 */
#include "radio/bench/tdvk_eprom.h"

#include <algorithm>
#include <cstdio>

#include "foundation/float_pattern.h"
#include "platform/codepage.h"

namespace radio {

namespace {

// Without the cast the complement would be an int with its high bits set and would never equal a
// byte.
bool TdvkPairOk(const TdvkEprom& image, size_t at) { return image[at + 1] == static_cast<uint8_t>(~image[at]); }

void TdvkPutPair(TdvkEprom& image, size_t at, uint8_t value) {
  image[at] = value;
  image[at + 1] = static_cast<uint8_t>(~value);
}

// Bytes 6..14 from the defaults, or only those of [first, last].
void TdvkTakeDefaults(TdvkEprom& image, size_t first, size_t last) {
  // The table starts at image byte 6, so first must be at least 6 and last at most 14.
  for (size_t at = first; at <= last; ++at) image[at] = kTdvkDefaultRadio[at - 6];
}

// A counter takes eight bytes: four value bytes, lowest first, each followed by its complement.
// Values 0x10, 0x27, 0, 0 give 10000. One broken pair empties the whole counter rather than giving
// a partly right number.
std::optional<uint32_t> TdvkCounter(const TdvkEprom& image, size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    if (!TdvkPairOk(image, at + 2 * static_cast<size_t>(i))) return std::nullopt;
    value |= static_cast<uint32_t>(image[at + 2 * static_cast<size_t>(i)]) << (8 * i);
  }
  return value;
}

}  // namespace

// Bytes 1, 2, 3 sum to 6 and give 0xF9; an empty span gives 0xFF.
uint8_t ComplementSum(std::span<const uint8_t> bytes) {
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
  return static_cast<uint8_t>(~sum);
}

uint16_t TdvkCappedPeriodUnits(uint32_t hours, uint32_t minutes, uint32_t seconds) {
  // One hour and one second is 3601 s and gives 1800 units. The sum is formed in 32 bits before
  // the cap applies, so the hours must stay below about 1.19 million or it wraps.
  const uint32_t units = (hours * 3600u + minutes * 60u + seconds) / 2u;
  return static_cast<uint16_t>(std::min<uint32_t>(units, 65535u));
}

std::string TdvkFrequencyText(int divider, char separator) {
  // 430 MHz + d x 2.5 kHz in whole 0.1 kHz steps, divided once: the
  // frequency as it reads in decimal, so that a half of the last decimal
  // rounds away from zero (99: 430.2475, not 430.24749999999995).
  std::string out = foundation::FormatFixedPoint((4300000.0 + 25.0 * divider) / 10000.0, 3);
  std::replace(out.begin(), out.end(), '.', separator);
  return out + " МГц";
}

std::array<uint8_t, 8> TdvkExpectedPassword(std::span<const uint8_t> image) {
  std::array<uint8_t, 8> out{};
  // The size test comes first because byte 24 is read. Summing all eight bytes agrees with the
  // encoder, which sums only the characters copied, since the zero fill adds nothing.
  if (image.size() > 24 && ComplementSum(image.subspan(16, 8)) == image[24]) {
    std::copy_n(image.begin() + 16, 8, out.begin());
    return out;
  }
  return TdvkPasswordBytes(kTdvkDefaultPassword);
}

std::array<uint8_t, 8> TdvkPasswordBytes(const std::string& text) {
  std::array<uint8_t, 8> out{};
  const std::string bytes = cp::Utf8ToCp1251(text);
  for (size_t i = 0; i < out.size() && i < bytes.size(); ++i) out[i] = static_cast<uint8_t>(bytes[i]);
  return out;
}

TdvkSetupView DecodeTdvkSetup(TdvkEprom& image) {
  // This comes before the pair checks, so without the marker they see the default bytes and not
  // whatever was stored.
  if (image[1] != kTdvkRadioMarker) TdvkTakeDefaults(image, 6, 14);
  TdvkSetupView v;
  v.serial_first = image[4];
  v.serial_second = static_cast<uint16_t>(image[2] | image[3] << 8);
  if (!TdvkPairOk(image, 6)) TdvkTakeDefaults(image, 6, 7);
  v.deviation = image[6] >> 4;
  v.power = 7 - (image[6] & 7);
  // Low and high divider bytes are replaced together, so a good half is never joined to a default
  // one. The defaults 0x20 and 0x06 give 6 * 256 + 32 = 1568.
  if (!TdvkPairOk(image, 8) || !TdvkPairOk(image, 10)) TdvkTakeDefaults(image, 8, 11);
  v.divider = std::clamp(image[10] * 256 + image[8], kTdvkDividerMin, kTdvkDividerMax);
  if (!TdvkPairOk(image, 12)) TdvkTakeDefaults(image, 12, 13);
  // Bandwidth codes 0 and 7 are pulled to 1 and 6 first. The default 0x82 holds code 4 in its top
  // three bits, giving bandwidth 3, and gain code 0, giving gain 3.
  v.bandwidth = 7 - std::clamp(image[12] >> 5, 1, 6);
  v.gain = 3 - ((image[12] >> 3) & 3);
  v.rate_38400 = image[14] == kTdvkRadioMarker;
  if (ComplementSum(std::span<const uint8_t>(image).subspan(16, 8)) == image[24]) {
    const auto first = image.begin() + 16;
    v.password = cp::Cp1251ToUtf8(std::string(first, std::find(first, first + 8, 0)));
  } else {
    v.password = kTdvkDefaultPassword;
  }
  v.valve_active = image[15] == kTdvkRadioMarker;
  if (TdvkPairOk(image, 27) && TdvkPairOk(image, 29)) {
    v.period_units = static_cast<uint16_t>(image[29] * 256 + image[27]);
  } else {
    // 1800 units are one hour. From here on the fallbacks go only into the view; the image keeps
    // its stored bytes until EncodeTdvkSetup runs.
    v.period_units = 1800;
  }
  v.sends = image[26] == 0 || image[26] > 20 ? 1 : image[26];
  v.timeout = image[25] == 0 || image[25] > 20 ? 5 : image[25];
  for (size_t i = 0; i < v.counters.size(); ++i) v.counters[i] = TdvkCounter(image, 192 + 8 * i);
  for (int bit = 0; bit < 4; ++bit) v.inputs[static_cast<size_t>(bit)] = (image[31] >> bit) & 1;
  v.service_period = image[32] > 24 ? 1 : image[32];
  return v;
}

// A byte the engineer left alone takes its value from `now`, even if the block has changed it
// since the dialog opened. For byte 31 with shown 0x11, edited 0x13 and now 0x21, the result is
// 0x23: the low half from the edit, the high half from the block.
TdvkEprom TdvkSetupOver(const TdvkEprom& shown, const TdvkEprom& edited, const TdvkEprom& now) {
  TdvkEprom out = now;
  for (size_t a = 0; a < out.size(); ++a)
    if (edited[a] != shown[a]) out[a] = edited[a];
  if (edited[12] != shown[12]) out[12] = static_cast<uint8_t>((edited[12] & ~7) | (now[12] & 7));
  if (edited[31] != shown[31]) out[31] = static_cast<uint8_t>((edited[31] & 0x0F) | (now[31] & 0xF0));
  return out;
}

void EncodeTdvkSetup(const TdvkSetupView& v, TdvkEprom& image) {
  image[4] = v.serial_first;
  image[2] = static_cast<uint8_t>(v.serial_second & 0xFF);
  image[3] = static_cast<uint8_t>(v.serial_second >> 8);
  // The check byte covers bytes 2 to 4, so it has to be computed after all three are stored.
  image[5] = ComplementSum(std::span<const uint8_t>(image).subspan(2, 3));
  // Deviation 5 and power 7 give 0x50 with complement 0xAF, since power is stored inverted.
  TdvkPutPair(image, 6,
              static_cast<uint8_t>(std::clamp(v.deviation, 0, 15) * 16 + (7 - std::clamp(v.power, 0, 7))));
  const int divider = std::clamp(v.divider, kTdvkDividerMin, kTdvkDividerMax);
  TdvkPutPair(image, 8, static_cast<uint8_t>(divider & 0xFF));
  TdvkPutPair(image, 10, static_cast<uint8_t>(divider >> 8));
  // The low three bits are carried over from the old byte, as no value of the view holds them.
  // Bandwidth 3, gain 3 and old low bits 2 give 0x82.
  TdvkPutPair(image, 12,
              static_cast<uint8_t>((7 - std::clamp(v.bandwidth, 1, 6)) * 32 + (3 - std::clamp(v.gain, 0, 3)) * 8 +
                                   (image[12] & 7)));
  // The check byte covers the characters copied, not the zero fill.
  const std::string password = cp::Utf8ToCp1251(v.password);
  const size_t copied = std::min<size_t>(password.size(), 8);
  // Clearing all eight bytes first keeps the tail of a longer old password from surviving behind a
  // shorter new one.
  std::fill(image.begin() + 16, image.begin() + 24, 0);
  std::copy_n(password.begin(), copied, image.begin() + 16);
  image[24] = ComplementSum(std::span<const uint8_t>(image).subspan(16, copied));
  image[14] = v.rate_38400 ? kTdvkRadioMarker : 0xFF;
  image[15] = v.valve_active ? kTdvkRadioMarker : 0xFF;
  TdvkPutPair(image, 27, static_cast<uint8_t>(v.period_units & 0xFF));
  TdvkPutPair(image, 29, static_cast<uint8_t>(v.period_units >> 8));
  image[26] = static_cast<uint8_t>(std::clamp(v.sends, 1, 20));
  image[25] = static_cast<uint8_t>(std::clamp(v.timeout, 1, 20));
  // Starting from the high half alone clears the four input bits, so an input switched off is
  // really removed.
  uint8_t options = image[31] & 0xF0;
  for (int bit = 0; bit < 4; ++bit)
    if (v.inputs[static_cast<size_t>(bit)]) options |= static_cast<uint8_t>(1u << bit);
  image[31] = options;
  image[32] = static_cast<uint8_t>(std::clamp(v.service_period, 0, 24));
}

}  // namespace radio
