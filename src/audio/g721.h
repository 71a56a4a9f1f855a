#pragma once
// The 32 kbit/s G.721 ADPCM coder (the same algorithm as G.726 at 32
// kbit/s) on 14-bit samples, with the synchronous coding adjustment for
// mu-law and A-law output. Encoder and decoder each keep a state of their
// own; every call advances it by one sample.

#include <cstdint>

namespace audio {

struct G72xState {
  int32_t yl = 0;   // locked quantizer scale factor
  int32_t yu = 0;   // unlocked quantizer scale factor
  int32_t dms = 0;  // short-term average magnitude of F(I)
  int32_t dml = 0;  // long-term average magnitude of F(I)
  int32_t ap = 0;   // speed control
  int32_t a[2] = {};  // pole predictor coefficients a1, a2
  int32_t b[6] = {};  // zero predictor coefficients b1..b6
  int32_t pk[2] = {};  // signs of the last two partial reconstructed signals
  int16_t dq[6] = {};  // last six quantized differences, floating format
  int32_t sr[2] = {};  // last two reconstructed signals, floating format
  uint8_t td = 0;      // tone detected
};

enum G72xCoding : int {
  kG72xMulaw = 1,
  kG72xAlaw = 2,
  kG72xLinear = 3,
};

void G72xInitState(G72xState& state);
// The 4-bit code of one sample (a mu-law or A-law byte, or a 16-bit linear
// sample); -1 for another input type (the state is left as it was).
int G721Encode(int sample, int input_type, G72xState& state);
// One sample of the given output type from a 4-bit code; -1 for another
// output type (the state still takes the code). Linear output stays within
// -32768..32767.
int G721Decode(int code, int output_type, G72xState& state);

// The coder's own G.711 tables on 16-bit samples (14-bit mu-law and 13-bit
// A-law inside).
uint8_t G72xLinearToUlaw(int pcm);
int16_t G72xUlawToLinear(uint8_t code);
uint8_t G72xLinearToAlaw(int pcm);
int16_t G72xAlawToLinear(uint8_t code);

}  // namespace audio
