#pragma once
// The records of the ГОуФ-2 gas-protection control unit: the link quality
// over the last 32 exchanges, the state exchanged with the unit, its
// information block and the four automation situations.
//
// Bit sets travel least significant bit first: bit n lies in byte n / 8 at
// position n mod 8. A control or signal bit 0 means on ("вкл."), 1 off.

#include <QDateTime>

#include <array>
#include <cstdint>

struct LINK_QUALITY {
  int32_t count = 0;
  std::array<int32_t, 32> ring{};
  int32_t index = 0;
  int32_t sum = 0;
  double average = 0.0;

  // One exchange outcome: 1 answered, 0 failed.
  void add(int32_t outcome);
  void reset();
};

namespace gas {

// Control states: channels 0..31, then "Проверка газа" and "Блокировка газа".
inline constexpr int kGouf2ControlBits = 34;
inline constexpr int kGouf2GasCheckBit = 32;
inline constexpr int kGouf2GasBlockBit = 33;
inline constexpr int kGouf2Signals = 256;

using Gouf2Controls = std::array<uint8_t, 5>;
using Gouf2Signals = std::array<uint8_t, 32>;

// Bit n of a bit set (0 or 1); bits past the set read as 1 (off).
template <size_t N>
int Gouf2Bit(const std::array<uint8_t, N>& bits, int n) {
  if (n < 0 || static_cast<size_t>(n) >= N * 8) return 1;
  return (bits[static_cast<size_t>(n) / 8] >> (n % 8)) & 1;
}
template <size_t N>
void SetGouf2Bit(std::array<uint8_t, N>& bits, int n, int value) {
  if (n < 0 || static_cast<size_t>(n) >= N * 8) return;
  const auto mask = static_cast<uint8_t>(1u << (n % 8));
  uint8_t& byte = bits[static_cast<size_t>(n) / 8];
  byte = static_cast<uint8_t>(value ? (byte | mask) : (byte & ~mask));
}

}  // namespace gas

// Flags byte bits.
inline constexpr int32_t kGouf2FlagBlocking = 1;    // gas protection blocked
inline constexpr int32_t kGouf2FlagPanelOnly = 2;   // control only from the panel
inline constexpr int32_t kGouf2FlagJournal = 4;     // the unit's journal open for writing

struct GOUF2_STATE {
  int32_t gas_check_mask = 0;
  gas::Gouf2Controls wanted{};
  int32_t gas = 0;
  int32_t flags = 0;
  gas::Gouf2Signals signal_bits{};
  int32_t signal_bytes = 0;
};

struct GOUF2_INFO {
  int32_t switch_on_count = 0;
  int32_t running_minutes = 0;
  QDateTime clock;
  bool clock_valid = false;
  bool clock_absent = false;
};

struct GOUF2_SITUATION {
  int32_t first_signal = 0;
  int32_t block_count = 0;
  int32_t type = 0;  // bits 0..3 block kind, bit 4 inverted gas signal, bit 5 alarm
  gas::Gouf2Controls off_mask{};
  gas::Gouf2Controls on_mask{};
  std::array<uint8_t, 256> logical{};

  bool operator==(const GOUF2_SITUATION&) const = default;
};

struct GOUF2_SETTINGS {
  int32_t delay = 0;
  std::array<GOUF2_SITUATION, 4> situations{};

  bool operator==(const GOUF2_SETTINGS&) const = default;
};
