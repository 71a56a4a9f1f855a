#pragma once
// The envelope of an 8 kHz mu-law sound file as the talk-unit windows draw
// it: one value a 10 ms block of 80 bytes (the mean loudness, 0..255), the
// columns of a picture narrower than the blocks, and the marker's place.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace intercom {

// One byte a whole block of 80 bytes (a shorter rest is left out): the sum
// of the blocks' absolute linear samples / 8192, at most 255.
std::vector<uint8_t> WaveEnvelope(std::span<const uint8_t> mulaw);
// The file's envelope; false when it cannot be read.
bool LoadWaveEnvelope(const std::string& name, std::vector<uint8_t>& envelope);

struct WaveColumns {
  std::vector<uint8_t> values;
  int marker = 0;
};
// The columns of a picture `width` pixels wide and the marker column of
// `position_ms`: the blocks themselves when they fit, else each column the
// integer mean of its share of the blocks.
WaveColumns WaveColumnsFor(const std::vector<uint8_t>& envelope, int width, int64_t position_ms);
// Milliseconds at pixel x.
int64_t WavePixelToMs(int x, size_t blocks, int width);

}  // namespace intercom
