#pragma once
// Bounded reads of sound files. A recording file may grow while it is
// read, and a file's header may name more than is there: each read is
// bounded by the file's size measured when it is opened and by a limit the
// buffer may not pass, and it is refused before anything is allocated.

#include <cstdint>
#include <string>

namespace audio {

// The most bytes one read takes into memory (256 MiB, about 50 minutes of
// 44100 Hz 16-bit mono).
inline constexpr uint64_t kMaxSoundRead = uint64_t{256} << 20;

// The head of a WAV file that ParseWavFile looks at: the format and the
// chunks before "data" lie in it.
inline constexpr uint64_t kWavHeadBytes = uint64_t{1} << 20;

enum class SoundRead {
  kRead,        // `out` holds what the file had there (fewer bytes at its end)
  kCannotOpen,  // missing, not a regular file, or unreadable
  kTooLarge,    // more than kMaxSoundRead would be read, or no memory for it
};

// Reads min(count, size - offset) bytes from `offset` of the file, where
// size is the file's size when it was opened.
SoundRead ReadSoundBytes(const std::string& name, uint64_t offset, uint64_t count, std::string& out);

}  // namespace audio
