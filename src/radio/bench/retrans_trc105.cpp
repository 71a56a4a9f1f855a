/*
 * Packs and unpacks the TRC105 set-up: three bytes guarded by complements, and two frequency
 * triples guarded by a check byte. Decoding takes the two groups from separate spans, while
 * encoding lays them out as one block.
 */
#include "radio/bench/retrans_trc105.h"

namespace radio {

namespace {

bool Trc105PairStored(std::span<const uint8_t> b, size_t at) {
  return b.size() > at + 1 && b[at + 1] == static_cast<uint8_t>(~b[at]);
}

}  // namespace

// The sum wraps at 256 before it is inverted: 0x10, 0x20, 0x30 add up to 0x60 and give 0x9F.
uint8_t Trc105FrequencyCheck(const std::array<uint8_t, 3>& rps) {
  return static_cast<uint8_t>(~static_cast<uint8_t>(rps[0] + rps[1] + rps[2]));
}

// Power is stored inverted: filter 10, power 5 and low bit 1 give 0xA5.
uint8_t Trc105TxByte(int filter, int power, uint8_t kept_low_bit) {
  return static_cast<uint8_t>((filter & 15) << 4 | ((7 - power) & 7) << 1 | (kept_low_bit & 1));
}

Trc105Settings DecodeTrc105(std::span<const uint8_t> kept, std::span<const uint8_t> bytes) {
  Trc105Settings s;
  if (kept.size() >= 6) {
    // The assignment inside the condition is intended: it records the match, and a mismatched pair
    // leaves the field's default.
    if ((s.tx_stored = Trc105PairStored(kept, 0))) s.tx = kept[0];
    if ((s.second_stored = Trc105PairStored(kept, 2))) s.second = kept[2];
    if ((s.third_stored = Trc105PairStored(kept, 4))) s.third = kept[4];
  }
  if (bytes.size() >= 8) {
    for (int i = 0; i < 3; ++i) {
      s.carrier[i] = bytes[i];
      s.wake[i] = bytes[4 + i];
    }
    // The triples are copied even when the check fails, so the flag alone tells whether they are
    // valid.
    s.carrier_stored = Trc105FrequencyCheck(s.carrier) == bytes[3];
    s.wake_stored = Trc105FrequencyCheck(s.wake) == bytes[7];
  }
  return s;
}

std::array<uint8_t, 14> EncodeTrc105(const Trc105Settings& s) {
  std::array<uint8_t, 14> out{};
  const uint8_t values[3] = {s.tx, s.second, s.third};
  for (int i = 0; i < 3; ++i) {
    out[2 * i] = values[i];
    out[2 * i + 1] = static_cast<uint8_t>(~values[i]);
  }
  for (int i = 0; i < 3; ++i) {
    out[6 + i] = s.carrier[i];
    out[10 + i] = s.wake[i];
  }
  out[9] = Trc105FrequencyCheck(s.carrier);
  out[13] = Trc105FrequencyCheck(s.wake);
  return out;
}

}  // namespace radio
