/*
 * Reduces a sound file to one loudness byte per 80 mu-law bytes and fits that envelope to a
 * picture. LoadWaveEnvelope reads the file and passes its bytes to WaveEnvelope; WaveColumnsFor
 * then averages the result down to the width, and WavePixelToMs gives the time for a pixel.
 */
#include "intercom/wave_envelope.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/g711.h"
#include "platform/safe_file.h"

namespace intercom {

std::vector<uint8_t> WaveEnvelope(std::span<const uint8_t> mulaw) {
  const size_t blocks = mulaw.size() / 80;
  std::vector<uint8_t> envelope(blocks, 0);
  for (size_t b = 0; b < blocks; ++b) {
    uint32_t sum = 0;
    for (size_t i = 0; i < 80; ++i) sum += static_cast<uint32_t>(std::abs(audio::MulawToLinear(mulaw[b * 80 + i])));
    // A block averaging 1024 gives 80 * 1024 / 8192 = 10; the cap keeps loud blocks from wrapping
    // in the byte.
    envelope[b] = static_cast<uint8_t>(std::min<uint32_t>(sum / 8192, 255));
  }
  return envelope;
}

bool LoadWaveEnvelope(const std::string& name, std::vector<uint8_t>& envelope) {
  envelope.clear();
  std::string bytes;
  if (!sys::ReadWholeFile(name, sys::kSoundFileLimit, bytes)) return false;
  envelope = WaveEnvelope(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  return true;
}

WaveColumns WaveColumnsFor(const std::vector<uint8_t>& envelope, int width, int64_t position_ms) {
  WaveColumns columns;
  const size_t n = envelope.size();
  if (width > 0 && static_cast<size_t>(width) < n) {
    const double ratio = static_cast<double>(n) / width;
    for (int x = 0; x < width; ++x) {
      const size_t from = static_cast<size_t>(std::trunc(x * ratio));
      // With 250 blocks on 100 pixels the ratio is 2.5: column 0 averages blocks 0..1, column 1
      // blocks 2..4.
      const size_t to = std::min(n, static_cast<size_t>(std::trunc((x + 1) * ratio)));
      uint32_t sum = 0;
      for (size_t i = from; i < to; ++i) sum += envelope[i];
      columns.values.push_back(static_cast<uint8_t>(to > from ? sum / (to - from) : 0));
    }
    // At that ratio 1000 ms is block 100 and column 40.
    columns.marker = static_cast<int>(std::trunc(static_cast<double>(position_ms / 10) / ratio));
  } else {
    columns.values = envelope;
    columns.marker = static_cast<int>(position_ms / 10);
  }
  return columns;
}

int64_t WavePixelToMs(int x, size_t blocks, int width) {
  int64_t ms = static_cast<int64_t>(x) * 10;
  if (width > 0 && static_cast<size_t>(width) < blocks) ms *= static_cast<int64_t>(blocks / static_cast<size_t>(width));
  return ms;
}

}  // namespace intercom
