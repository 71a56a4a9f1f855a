#pragma once
// WAV files as PCM frames: reading and writing a file's image, and a file
// as a PcmSource (its frames captured at once) or a PcmSink (the frames
// played are the frames written; the file is written when the sink stops).
// The tests run the audio paths on these instead of a sound card.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "audio/pcm.h"

namespace audio {

struct WavContents {
  PcmFormat Format;
  std::string Frames;  // the data chunk's bytes, whole frames only
};

// A RIFF "WAVE" image with a PCM "fmt " chunk (format tag 1, or 0xFFFE with
// the PCM sub-format) of a valid format, followed, after any other chunks,
// by its "data" chunk. A data chunk longer than the file (a recording cut
// short) gives the whole frames that are there. Empty when the image is not
// such a file.
std::optional<WavContents> ParseWav(std::span<const uint8_t> image);
// The image of a PCM WAV file: "RIFF", "WAVE", a 16-byte "fmt " chunk and
// the "data" chunk (padded to an even length).
std::string WavImage(const PcmFormat& format, std::span<const uint8_t> frames);

class WavFileSource final : public PcmSource {
 public:
  // Reads the file at once; a file that cannot be read or is not a PCM WAV
  // file leaves LastError set, and Start fails.
  explicit WavFileSource(const std::string& path);

  PcmFormat Format() const override { return contents_.Format; }
  // Starts from the first frame of the file.
  bool Start() override;
  bool Stop() override;
  bool Started() const override { return started_; }
  uint64_t Frames() const override;
  Error LastError() const override { return error_; }
  size_t Read(std::span<uint8_t> out) override;
  size_t Available() const override;
  // Every frame of the file was taken.
  bool AtEnd() const { return position_ >= contents_.Frames.size(); }

 private:
  WavContents contents_;
  size_t position_ = 0;
  bool started_ = false;
  Error error_ = Error::None;
};

class WavFileSink final : public PcmSink {
 public:
  WavFileSink(std::string path, PcmFormat format);

  PcmFormat Format() const override { return format_; }
  // Starts an empty recording; an invalid format fails.
  bool Start() override;
  // Writes the file (a temporary file renamed over the old one, so a failed
  // write leaves the old file as it was).
  bool Stop() override;
  bool Started() const override { return started_; }
  uint64_t Frames() const override;
  Error LastError() const override { return error_; }
  bool Write(std::span<const uint8_t> frames) override;
  size_t FreeSpace() const override;
  size_t Pending() const override { return 0; }

 private:
  std::string path_;
  PcmFormat format_;
  std::string frames_;
  bool started_ = false;
  Error error_ = Error::None;
};

}  // namespace audio
