// WAV files come from anywhere (recordings, announcements): reading one may
// fail but never reads out of bounds, and what it reads writes back and
// reads again the same.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "audio/wav_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::optional<audio::WavContents> wav = audio::ParseWav(std::span<const uint8_t>(data, size));
  if (!wav) return 0;
  if (!wav->Format.Valid() || wav->Frames.size() % wav->Format.FrameBytes() != 0) __builtin_trap();
  const std::string image = audio::WavImage(
      wav->Format, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(wav->Frames.data()), wav->Frames.size()));
  const std::optional<audio::WavContents> again =
      audio::ParseWav(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(image.data()), image.size()));
  if (!again || !(again->Format == wav->Format) || again->Frames != wav->Frames) __builtin_trap();
  return 0;
}
