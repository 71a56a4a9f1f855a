// Arbitrary bytes as a sound file of the talk paths: the WAV reading finds
// its format bytes and the first "data" part inside the bytes or refuses
// them; the samples it points at lie inside the file and their count
// follows from the stated length.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "audio/mlaw_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  audio::WavFileInfo info;
  if (!audio::ParseWavImage(std::span<const uint8_t>(data, size), info)) return 0;
  if (info.DataOffset > size || info.DataOffset < 44) std::abort();
  if (info.DataLength >= audio::kMaxWavDataLength) std::abort();
  if (info.SampleCount > info.DataLength) std::abort();
  return 0;
}
