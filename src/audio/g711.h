#pragma once
// G.711 mu-law on 16-bit samples: the compressor of the talk paths (bias
// 132, no clipping: a magnitude above the last segment gives the largest
// code of its sign) and the standard expansion.

#include <cstdint>

namespace audio {

uint8_t LinearToMulaw(int16_t sample);
int16_t MulawToLinear(uint8_t code);

}  // namespace audio

#include <array>

namespace audio {

// The 256-entry table that maps every mu-law code to the code of its sample
// divided by `factor` (at least 1): expanded, divided, rounded half to
// even, compressed again.
std::array<uint8_t, 256> MulawAttenuationTable(double factor);

}  // namespace audio
