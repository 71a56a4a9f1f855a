/*
 * Turns sound samples into 4-bit codes and back by coding only the difference between each sample
 * and a prediction. Encoder and decoder derive the prediction and the step size from a G72xState,
 * rebuild the same difference from the code, and pass it to the same Update. Two states that start
 * alike and see the same codes therefore stay in step. G72xInitState must prepare a state before
 * its first sample, and each stream needs a state of its own.
 */
#include "audio/g721.h"

#include <algorithm>
#include <cstdlib>

// The arithmetic keeps the widths of the reference coder: values it holds
// in 16 bits are cast to int16_t where they are stored, so that every
// wrap-around happens as it does there and the codes stay bit-exact.

namespace audio {
namespace {

constexpr int16_t kPower2[15] = {1, 2, 4, 8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000};
constexpr int16_t kQuantizerTable[7] = {-124, 80, 178, 246, 300, 349, 400};
// This table and the next two are indexed by the 4-bit code and are mirrored: codes i and 15 - i
// share an entry, because negative differences use complemented codes. The -2048 entries push the
// logarithm below zero, which Reconstruct turns into a zero difference.
constexpr int16_t kReconstruction[16] = {-2048, 4, 135, 213, 273, 323, 373, 425, 425, 373, 323, 273, 213, 135, 4, -2048};
constexpr int16_t kScaleMultiplier[16] = {-12, 18, 41, 64, 112, 198, 355, 1122, 1122, 355, 198, 112, 64, 41, 18, -12};
constexpr int16_t kRateOfChange[16] = {0, 0, 0, 0x200, 0x200, 0x200, 0x600, 0xE00,
                                       0xE00, 0x600, 0x200, 0x200, 0x200, 0, 0, 0};
constexpr int16_t kUlawSegmentEnds[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
constexpr int16_t kAlawSegmentEnds[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};

// Returns how many leading entries of an ascending table do not exceed the value, and size when
// none is greater. With kPower2 this is the bit length: 100 gives 7.
int Quan(int value, const int16_t* table, int size) {
  int i = 0;
  while (i < size && value >= table[i]) ++i;
  return i;
}

// Multiplies a predictor coefficient by a value in floating format.
int FMult(int an, int srn) {
  const int16_t anmag = static_cast<int16_t>(an > 0 ? an : ((-an) & 0x1FFF));
  const int16_t anexp = static_cast<int16_t>(Quan(anmag, kPower2, 15) - 6);
  const int16_t anmant =
      static_cast<int16_t>(anmag == 0 ? 32 : (anexp >= 0 ? anmag >> anexp : anmag << -anexp));
  const int16_t wanexp = static_cast<int16_t>(anexp + ((srn >> 6) & 0xF) - 13);
  const int16_t wanmant = static_cast<int16_t>((anmant * (srn & 077) + 0x30) >> 4);
  const int16_t retval =
      static_cast<int16_t>(wanexp >= 0 ? ((wanmant << wanexp) & 0x7FFF) : (wanmant >> -wanexp));
  return ((an ^ srn) < 0) ? -retval : retval;
}

int PredictorZero(const G72xState& s) {
  int sezi = FMult(s.b[0] >> 2, s.dq[0]);
  for (int i = 1; i < 6; ++i) sezi += FMult(s.b[i] >> 2, s.dq[i]);
  return sezi;
}

int PredictorPole(const G72xState& s) { return FMult(s.a[1] >> 2, s.sr[1]) + FMult(s.a[0] >> 2, s.sr[0]); }

// Blends the fast scale yu with the slow one, yl >> 6, by the weight ap; from 256 on, only the
// fast one counts. With yu 1000, slow 600 and ap 128 the result is 800. The 0x3F makes negative
// corrections round toward zero like positive ones.
int StepSize(const G72xState& s) {
  if (s.ap >= 256) return s.yu;
  int y = s.yl >> 6;
  const int dif = s.yu - y;
  const int al = s.ap >> 2;
  if (dif > 0)
    y += (dif * al) >> 6;
  else if (dif < 0)
    y += (dif * al + 0x3F) >> 6;
  return y;
}

// Takes a base-2 logarithm of the difference with seven fraction bits, subtracts the scale, and
// looks up the step. With y 544, a difference of 100 gives 840 - 136 = 704 and code 7; -100 gives
// 8. A positive difference below the first step returns 15, so code 0 is not produced.
int Quantize(int d, int y, const int16_t* table, int size) {
  const int16_t dqm = static_cast<int16_t>(std::abs(d));
  const int16_t exp = static_cast<int16_t>(Quan(dqm >> 1, kPower2, 15));
  const int16_t mant = static_cast<int16_t>(((dqm << 7) >> exp) & 0x7F);
  const int16_t dl = static_cast<int16_t>((exp << 7) + mant);
  const int16_t dln = static_cast<int16_t>(dl - (y >> 2));
  const int i = Quan(dln, table, size);
  if (d < 0) return (size << 1) + 1 - i;
  if (i == 0) return (size << 1) + 1;
  return i;
}

// Undoes the logarithm. Code 7 with y 544 gives 425 + 136 = 561 and a difference of 22. A negative
// result is the magnitude minus 0x8000, not a plain negation, so callers mask the magnitude out.
int Reconstruct(int sign, int dqln, int y) {
  const int16_t dql = static_cast<int16_t>(dqln + (y >> 2));
  if (dql < 0) return sign ? -0x8000 : 0;
  const int16_t dex = static_cast<int16_t>((dql >> 7) & 15);
  const int16_t dqt = static_cast<int16_t>(128 + (dql & 127));
  const int16_t dq = static_cast<int16_t>((dqt << 7) >> (14 - dex));
  return sign ? (dq - 0x8000) : dq;
}

int16_t FloatOf(int value) {
  // value > 0 here
  const int exp = Quan(value, kPower2, 15);
  // Packs the bit length above a 6-bit mantissa: 1000 has length 10 and mantissa 62, giving 702.
  // Callers subtract 0x400 for a negative value, which leaves both fields readable.
  return static_cast<int16_t>((exp << 6) + ((value << 6) >> exp));
}

// Moves the state on by one sample, after the prediction and step size have been read from it. The
// order inside matters: coefficients adapt against the old histories, the histories then shift,
// and the tone flag is set before the speed control reads it.
void Update(int y, int wi, int fi, int dq, int sr, int dqsez, G72xState& s) {
  const int16_t pk0 = dqsez < 0 ? 1 : 0;
  int16_t mag = static_cast<int16_t>(dq & 0x7FFF);

  // Tone and transition detection.
  const int16_t ylint = static_cast<int16_t>(s.yl >> 15);
  const int16_t ylfrac = static_cast<int16_t>((s.yl >> 10) & 0x1F);
  const int16_t thr1 = static_cast<int16_t>((32 + ylfrac) << ylint);
  // Above exponent 9 the shifted threshold would no longer fit 16 bits, so a fixed one takes over.
  // The limit compared is three quarters of it: a fresh yl of 34816 gives 68 and then 51.
  const int16_t thr2 = static_cast<int16_t>(ylint > 9 ? 31 << 10 : thr1);
  const int16_t dqthr = static_cast<int16_t>((thr2 + (thr2 >> 1)) >> 1);
  const bool transition = s.td != 0 && mag > dqthr;

  // Scale factor adaptation.
  s.yu = static_cast<int16_t>(y + ((wi - y) >> 5));
  s.yu = std::clamp<int32_t>(s.yu, 544, 5120);
  // The slow scale moves by 1/64 per sample and settles at 64 times yu, which is why StepSize
  // shifts it down by six.
  s.yl += s.yu + ((-s.yl) >> 6);

  int16_t a2p = 0;
  if (transition) {
    // A transition clears all predictor coefficients, so prediction starts anew instead of
    // following the old tone.
    s.a[0] = s.a[1] = 0;
    for (int32_t& b : s.b) b = 0;
  } else {
    const int16_t pks1 = static_cast<int16_t>(pk0 ^ s.pk[0]);
    a2p = static_cast<int16_t>(s.a[1] - (s.a[1] >> 7));
    if (dqsez != 0) {
      const int16_t fa1 = static_cast<int16_t>(pks1 ? s.a[0] : -s.a[0]);
      if (fa1 < -8191)
        a2p = static_cast<int16_t>(a2p - 0x100);
      else if (fa1 > 8191)
        a2p = static_cast<int16_t>(a2p + 0xFF);
      else
        a2p = static_cast<int16_t>(a2p + (fa1 >> 5));
      if (pk0 ^ s.pk[1]) {
        // The limits lie where the step of 128 would reach the bound: -12160 - 128 is -12288. The
        // other branch steps upward and has them mirrored.
        if (a2p <= -12160)
          a2p = -12288;
        else if (a2p >= 12416)
          a2p = 12288;
        else
          a2p = static_cast<int16_t>(a2p - 0x80);
      } else if (a2p <= -12416) {
        a2p = -12288;
      } else if (a2p >= 12160) {
        a2p = 12288;
      } else {
        a2p = static_cast<int16_t>(a2p + 0x80);
      }
    }
    s.a[1] = a2p;
    s.a[0] = static_cast<int16_t>(s.a[0] - (s.a[0] >> 8));
    if (dqsez != 0) s.a[0] = static_cast<int16_t>(pks1 == 0 ? s.a[0] + 192 : s.a[0] - 192);
    // The first pole coefficient is bounded by the second one just computed: 12288 leaves 3072
    // either way, -12288 leaves 27648.
    const int16_t a1ul = static_cast<int16_t>(15360 - a2p);
    s.a[0] = std::clamp<int32_t>(s.a[0], -a1ul, a1ul);
    for (int i = 0; i < 6; ++i) {
      s.b[i] = static_cast<int16_t>(s.b[i] - (s.b[i] >> 8));
      // Each coefficient moves by 128, up when the new difference has the sign of the old one it
      // belongs to. A zero difference lets it only decay.
      if (dq & 0x7FFF) s.b[i] = static_cast<int16_t>((dq ^ s.dq[i]) >= 0 ? s.b[i] + 128 : s.b[i] - 128);
    }
  }

  // Runs from the oldest entry down, so that no value is overwritten before it is copied.
  for (int i = 5; i > 0; --i) s.dq[i] = s.dq[i - 1];
  if (mag == 0)
    s.dq[0] = static_cast<int16_t>(dq >= 0 ? 0x20 : 0xFC20);
  else
    s.dq[0] = static_cast<int16_t>(dq >= 0 ? FloatOf(mag) : FloatOf(mag) - 0x400);

  s.sr[1] = s.sr[0];
  if (sr == 0) {
    s.sr[0] = 0x20;
  } else if (sr > 0) {
    s.sr[0] = FloatOf(sr);
  } else if (sr > -32768) {
    // -32768 is kept out of this branch because its negation does not fit 16 bits.
    mag = static_cast<int16_t>(-sr);
    s.sr[0] = static_cast<int16_t>(FloatOf(mag) - 0x400);
  } else {
    s.sr[0] = static_cast<int16_t>(0xFC20);
  }

  s.pk[1] = s.pk[0];
  s.pk[0] = pk0;

  if (transition)
    s.td = 0;
  else
    s.td = a2p < -11776 ? 1 : 0;

  // Short and long averages of the code activity. The long one is fed four times the value, so
  // they are compared as dms << 2 against dml; a gap of an eighth or more drives ap toward 512,
  // otherwise it decays toward 0.
  s.dms = static_cast<int16_t>(s.dms + ((fi - s.dms) >> 5));
  s.dml = static_cast<int16_t>(s.dml + (((fi << 2) - s.dml) >> 7));
  if (transition)
    s.ap = 256;
  else if (y < 1536 || s.td == 1 || std::abs((s.dms << 2) - s.dml) >= (s.dml >> 3))
    s.ap = static_cast<int16_t>(s.ap + ((0x200 - s.ap) >> 4));
  else
    s.ap = static_cast<int16_t>(s.ap + ((-s.ap) >> 4));
}

// Compresses the output, then checks which code the compressed value would get if it were encoded
// again. If that is not the received code, the result moves by one mu-law step toward it, so
// repeated coding does not drift.
int TandemAdjustUlaw(int sr, int se, int y, int i, int sign) {
  sr = std::clamp(sr, -8192, 8191);
  const uint8_t sp = G72xLinearToUlaw(sr << 2);
  const int16_t dx = static_cast<int16_t>((G72xUlawToLinear(sp) >> 2) - se);
  const int id = Quantize(dx, y, kQuantizerTable, sign - 1);
  if (id == i) return sp;
  // Flipping the sign bit puts the codes in rising order from most negative to most positive, so a
  // plain comparison tells the direction. Stepping past zero changes sign, and the outermost codes
  // stay put.
  const int im = i ^ sign;
  const int imx = id ^ sign;
  if (imx > im) {
    if (sp & 0x80) return sp == 0xFF ? 0x7E : sp + 1;
    return sp == 0 ? 0 : sp - 1;
  }
  if (sp & 0x80) return sp == 0x80 ? 0x80 : sp - 1;
  return sp == 0x7F ? 0xFE : sp + 1;
}

// As for mu-law, but A-law codes are stored XORed with 0x55, so a step is taken on the plain
// number and the pattern is put back.
int TandemAdjustAlaw(int sr, int se, int y, int i, int sign) {
  if (sr <= -32768) sr = -1;
  const uint8_t sp = G72xLinearToAlaw((sr >> 1) << 3);
  const int16_t dx = static_cast<int16_t>((G72xAlawToLinear(sp) >> 2) - se);
  const int id = Quantize(dx, y, kQuantizerTable, sign - 1);
  if (id == i) return sp;
  const int im = i ^ sign;
  const int imx = id ^ sign;
  if (imx > im) {
    if (sp & 0x80) return sp == 0xD5 ? 0x55 : ((sp ^ 0x55) - 1) ^ 0x55;
    return sp == 0x2A ? 0x2A : ((sp ^ 0x55) + 1) ^ 0x55;
  }
  if (sp & 0x80) return sp == 0xAA ? 0xAA : ((sp ^ 0x55) + 1) ^ 0x55;
  return sp == 0x55 ? 0xD5 : ((sp ^ 0x55) - 1) ^ 0x55;
}

}  // namespace

// Works on the sample's upper 14 bits with a bias of 33. 1000 becomes 250 + 33 = 283, segment 3,
// step 1, code 0xCE. The clipped maximum reaches 8192 and lands in segment 8, which gives the
// outermost code.
uint8_t G72xLinearToUlaw(int pcm) {
  int value = static_cast<int16_t>(pcm) >> 2;
  uint8_t mask = 0xFF;
  if (value < 0) {
    value = -value;
    mask = 0x7F;
  }
  value = std::min(value, 8159) + (0x84 >> 2);
  const int segment = Quan(value - 1, kUlawSegmentEnds, 8);  // first end >= value
  if (segment >= 8) return static_cast<uint8_t>(0x7F ^ mask);
  return static_cast<uint8_t>(((segment << 4) | ((value >> (segment + 1)) & 0xF)) ^ mask);
}

int16_t G72xUlawToLinear(uint8_t code) {
  const uint8_t u = static_cast<uint8_t>(~code);
  const int t = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
  return static_cast<int16_t>((u & 0x80) ? 0x84 - t : t - 0x84);
}

uint8_t G72xLinearToAlaw(int pcm) {
  int value = static_cast<int16_t>(pcm) >> 3;
  uint8_t mask = 0xD5;
  if (value < 0) {
    mask = 0x55;
    value = -value - 1;
  }
  const int segment = Quan(value - 1, kAlawSegmentEnds, 8);
  if (segment >= 8) return static_cast<uint8_t>(0x7F ^ mask);
  int code = segment << 4;
  // The first two segments have the same step width, hence their common shift. 1000 becomes 125,
  // segment 2, step 15, code 0xFA, which expands to 1008.
  code |= segment < 2 ? (value >> 1) & 0x0F : (value >> segment) & 0x0F;
  return static_cast<uint8_t>(code ^ mask);
}

int16_t G72xAlawToLinear(uint8_t code) {
  const uint8_t a = static_cast<uint8_t>(code ^ 0x55);
  int t = (a & 0x0F) << 4;
  const int segment = (a & 0x70) >> 4;
  if (segment == 0)
    t += 8;
  else if (segment == 1)
    t += 0x108;
  else
    t = (t + 0x108) << (segment - 1);
  return static_cast<int16_t>((a & 0x80) ? t : -t);
}

void G72xInitState(G72xState& state) {
  state = G72xState{};
  // 34816 is 544 * 64, so slow and fast scales start equal, at the lower bound of yu. The
  // histories start at 32, the stored form of zero.
  state.yl = 34816;
  state.yu = 544;
  for (int16_t& dq : state.dq) dq = 32;
  state.sr[0] = state.sr[1] = 32;
}

int G721Encode(int sample, int input_type, G72xState& state) {
  int sl = 0;
  switch (input_type) {
    case kG72xMulaw: sl = G72xUlawToLinear(static_cast<uint8_t>(sample)) >> 2; break;
    case kG72xAlaw: sl = G72xAlawToLinear(static_cast<uint8_t>(sample)) >> 2; break;
    case kG72xLinear: sl = sample >> 2; break;
    // An unknown input type returns before the state is touched.
    default: return -1;
  }
  const int16_t sezi = static_cast<int16_t>(PredictorZero(state));
  const int16_t sez = static_cast<int16_t>(sezi >> 1);
  const int16_t se = static_cast<int16_t>((sezi + PredictorPole(state)) >> 1);
  const int16_t d = static_cast<int16_t>(sl - se);
  const int16_t y = static_cast<int16_t>(StepSize(state));
  const int16_t i = static_cast<int16_t>(Quantize(d, y, kQuantizerTable, 7));
  const int16_t dq = static_cast<int16_t>(Reconstruct(i & 8, kReconstruction[i], y));
  // Rebuilds the sample as the decoder will, from the code and not from the true difference, so
  // that both sides adapt alike.
  const int16_t sr = static_cast<int16_t>(dq < 0 ? se - (dq & 0x3FFF) : se + dq);
  const int16_t dqsez = static_cast<int16_t>(sr + sez - se);
  Update(y, kScaleMultiplier[i] << 5, kRateOfChange[i], dq, sr, dqsez, state);
  return i;
}

int G721Decode(int code, int output_type, G72xState& state) {
  const int i = code & 0x0F;
  const int16_t sezi = static_cast<int16_t>(PredictorZero(state));
  const int16_t sez = static_cast<int16_t>(sezi >> 1);
  const int16_t sei = static_cast<int16_t>(sezi + PredictorPole(state));
  const int16_t se = static_cast<int16_t>(sei >> 1);
  const int16_t y = static_cast<int16_t>(StepSize(state));
  const int16_t dq = static_cast<int16_t>(Reconstruct(i & 0x08, kReconstruction[i], y));
  const int16_t sr = static_cast<int16_t>(dq < 0 ? se - (dq & 0x3FFF) : se + dq);
  const int16_t dqsez = static_cast<int16_t>(sr - se + sez);
  // The state advances before the output type is looked at, so a call with an unknown type returns
  // -1 but still consumes the code.
  Update(y, kScaleMultiplier[i] << 5, kRateOfChange[i], dq, sr, dqsez, state);
  switch (output_type) {
    case kG72xAlaw: return TandemAdjustAlaw(sr, se, y, i, 8);
    case kG72xMulaw: return TandemAdjustUlaw(sr, se, y, i, 8);
    case kG72xLinear: return std::clamp(sr * 4, -32768, 32767);
    default: return -1;
  }
}

}  // namespace audio
