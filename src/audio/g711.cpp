/*
 * Converts between 16-bit samples and mu-law codes, and builds code-to-code tables that make sound
 * quieter. Both table builders rest on the two conversions.
 */
#include "audio/g711.h"

namespace audio {

namespace {

// Adds the bias, finds the segment, and keeps four bits below its leading one. 1000 gives 1132,
// segment 3, step 1: 0x31, inverted to 0xCE, which expands to 988.
uint8_t CompressSample(int16_t sample) {
  static constexpr int32_t kSegmentEnds[8] = {255, 511, 1023, 2047, 4095, 8191, 16383, 32767};
  int32_t m = 0;
  uint8_t mask = 0;
  if (sample < 0) {
    // Negated in 32 bits, so -32768 does not overflow.
    m = 132 - static_cast<int32_t>(sample);
    mask = 0x7F;
  } else {
    m = static_cast<int32_t>(sample) + 132;
    mask = 0xFF;
  }
  int segment = 0;
  while (segment < 8 && m > kSegmentEnds[segment]) ++segment;
  if (segment == 8) return static_cast<uint8_t>(0x7F ^ mask);
  return static_cast<uint8_t>(((segment << 4) | ((m >> (segment + 3)) & 0x0F)) ^ mask);
}

}  // namespace

uint8_t LinearToMulaw(int16_t sample) {
  // Every sample's code, worked out once: whole files go through here.
  static const std::array<uint8_t, 65536> table = [] {
    std::array<uint8_t, 65536> t{};
    for (int x = -32768; x <= 32767; ++x) t[static_cast<uint16_t>(x)] = CompressSample(static_cast<int16_t>(x));
    return t;
  }();
  return table[static_cast<uint16_t>(sample)];
}

int16_t MulawToLinear(uint8_t code) {
  const uint8_t u = static_cast<uint8_t>(~code);
  const int32_t t = (((u & 0x0F) << 3) + 132) << ((u >> 4) & 7);
  return static_cast<int16_t>((u & 0x80) ? 132 - t : t - 132);
}

}  // namespace audio

#include <algorithm>
#include <cmath>

namespace audio {

std::array<uint8_t, 256> MulawAttenuationTable(double factor) {
  std::array<uint8_t, 256> table{};
  for (int code = 0; code < 256; ++code) {
    // With factor 2, code 0xCE expands to 988, becomes 494 and is compressed to 0xDC.
    const double e = MulawToLinear(static_cast<uint8_t>(code)) / factor;
    const double r = std::nearbyint(e);  // the default rounding: halves to even
    table[code] = LinearToMulaw(static_cast<int16_t>(std::clamp(r, -32768.0, 32767.0)));
  }
  return table;
}

}  // namespace audio
