#pragma once
// The radio settings an older retransmitter keeps in EPROM 6..15: power
// and deviation, the frequency divider and the receiver's bandwidth and
// gain, each a value byte and its complement (a pair that does not match
// counts as unset and takes its default), then byte 14 written back as it
// was and byte 15 read only.

#include <array>
#include <cstdint>
#include <span>

namespace radio {

struct RetransRadioSettings {
  int power = 7;       // 0..7 (P x 3 - 21 dB)
  int deviation = 5;   // 0..15 (D x 15 + 15 kHz)
  int divider = 1568;  // 97..3902
  int bandwidth = 3;   // 1..6
  int gain = 3;        // 0..3
  uint8_t low_bits = 7;  // bits 0..2 of the bandwidth and gain byte, kept
  uint8_t byte14 = 0xFF;
  // Which pairs were stored consistently (the rest show their defaults).
  bool power_stored = false;
  bool divider_stored = false;
  bool receiver_stored = false;
};

// From the 10 bytes read at 6..15 (fewer: every pair counts as unset).
RetransRadioSettings DecodeRetransRadio(std::span<const uint8_t> bytes);
// The 9 bytes written back at 6..14.
std::array<uint8_t, 9> EncodeRetransRadio(const RetransRadioSettings& settings);

}  // namespace radio
