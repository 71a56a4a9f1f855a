#pragma once
// The settings a newer retransmitter keeps for its TRC105 transceiver in
// EPROM 36..49: three setting bytes each with its complement (the first
// holds the transmitter filter in bits 4..7 and 7 - power in bits 1..3),
// then the PLL bytes R, P, S of the carrier and of the wake-up frequency,
// each triple followed by the complement of its 8-bit sum. And the
// retransmitter's parameter block (EPROM 15..31), of which 15..25 are
// written back.

#include <array>
#include <cstdint>
#include <span>

namespace radio {

struct Trc105Settings {
  uint8_t tx = 146;      // filter and power byte
  uint8_t second = 232;
  uint8_t third = 3;
  std::array<uint8_t, 3> carrier{};  // R, P, S
  std::array<uint8_t, 3> wake{};
  bool tx_stored = false;
  bool second_stored = false;
  bool third_stored = false;
  bool carrier_stored = false;
  bool wake_stored = false;
};

// From the 6 bytes kept (36..41) and the 8 read (42..49). A setting pair
// that does not match takes its default; a frequency whose check byte does
// not match keeps the bytes read (unmarked).
Trc105Settings DecodeTrc105(std::span<const uint8_t> kept, std::span<const uint8_t> bytes);
// The 14 bytes written back at 36.
std::array<uint8_t, 14> EncodeTrc105(const Trc105Settings& settings);
// The check byte of a PLL triple: the complement of its 8-bit sum.
uint8_t Trc105FrequencyCheck(const std::array<uint8_t, 3>& rps);

inline int Trc105TxFilter(uint8_t tx) { return tx >> 4; }
inline int Trc105Power(uint8_t tx) { return 7 - ((tx >> 1) & 7); }
uint8_t Trc105TxByte(int filter, int power, uint8_t kept_low_bit);

inline constexpr int kRetransParamsRead = 17;
inline constexpr int kRetransParamsWritten = 11;
inline constexpr uint8_t kRetransParamsAddress = 15;

}  // namespace radio
