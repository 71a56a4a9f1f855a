/*
 * Converts between the stored bytes and the dialog's values, most of which run opposite to the
 * stored bits. Decoding checks each pair and falls back to a default; encoding clamps each value
 * and computes the complements afresh.
 */
#include "radio/bench/retrans_radio.h"

#include <algorithm>

namespace radio {

namespace {

constexpr uint8_t kRetransPowerDefault = 0x50;
constexpr int kRetransDividerDefault = 1568;
constexpr uint8_t kRetransReceiverDefault = 0x87;

bool RetransPairOk(std::span<const uint8_t> b, size_t i) {
  return b.size() > i + 1 && b[i + 1] == static_cast<uint8_t>(~b[i]);
}

}  // namespace

RetransRadioSettings DecodeRetransRadio(std::span<const uint8_t> b) {
  RetransRadioSettings s;
  s.power_stored = RetransPairOk(b, 0);
  const uint8_t pd = s.power_stored ? b[0] : kRetransPowerDefault;
  s.power = 7 - (pd & 7);
  s.deviation = pd >> 4;
  s.divider_stored = RetransPairOk(b, 2) && RetransPairOk(b, 4);
  // Both byte pairs must match, since half a divider is meaningless. Bytes 0x20 and 0x06 give
  // 0x0620, which is 1568.
  s.divider = s.divider_stored ? std::clamp(b[2] | b[4] << 8, 97, 3902) : kRetransDividerDefault;
  s.receiver_stored = RetransPairOk(b, 6);
  const uint8_t bg = s.receiver_stored ? b[6] : kRetransReceiverDefault;
  // The step is held to 1..6, which keeps the bandwidth in 1..6 too. The default 0x87 has step 4,
  // so bandwidth 3, gain 3 and low bits 7.
  const int step = bg < 32 ? 1 : std::min(bg >> 5, 6);
  s.bandwidth = 7 - step;
  s.gain = 3 - ((bg >> 3) & 3);
  s.low_bits = bg & 7;
  if (b.size() > 8) s.byte14 = b[8];
  return s;
}

std::array<uint8_t, 9> EncodeRetransRadio(const RetransRadioSettings& s) {
  // Clamping keeps an out-of-range value from spilling into the neighbouring bits.
  const auto pd = static_cast<uint8_t>((std::clamp(s.deviation, 0, 15) << 4) | (7 - std::clamp(s.power, 0, 7)));
  const int divider = std::clamp(s.divider, 97, 3902);
  const auto lo = static_cast<uint8_t>(divider & 0xFF), hi = static_cast<uint8_t>(divider >> 8);
  const auto bg = static_cast<uint8_t>(((7 - std::clamp(s.bandwidth, 1, 6)) << 5) |
                                       ((3 - std::clamp(s.gain, 0, 3)) << 3) | (s.low_bits & 7));
  return {pd, static_cast<uint8_t>(~pd), lo, static_cast<uint8_t>(~lo), hi, static_cast<uint8_t>(~hi),
          bg, static_cast<uint8_t>(~bg), s.byte14};
}

}  // namespace radio
