#pragma once
// Sound files of the talk paths: WAV files read the way the intercom units'
// tools read them (the first 16 format bytes and the first "data" found
// after them), 8 kHz sound files as mu-law bytes that repeat endlessly
// (the announcement a talk sends in place of the microphone), raw mu-law
// files turned into raw linear ones and raw linear files wrapped into PCM
// WAV files. Nothing here shows a message: results and error codes only.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace audio {

// The 16 format bytes of a WAV file.
struct WavFormatBytes {
  uint16_t FormatTag = 1;
  uint16_t Channels = 1;
  uint32_t SampleRate = 8000;
  uint32_t BytesPerSecond = 16000;
  uint16_t BlockAlign = 2;
  uint16_t BitsPerSample = 16;
};

struct WavFileInfo {
  WavFormatBytes Format;
  uint32_t DataLength = 0;   // bytes of the "data" part as the file states it
  uint32_t SampleCount = 0;  // DataLength, halved for 2 channels and for 16 bits
  size_t DataOffset = 0;     // where the samples begin
};

// Data lengths from this on are refused (64 MiB).
inline constexpr uint32_t kMaxWavDataLength = 64u << 20;

// Parses a WAV image: "RIFF", a size, "WAVEfmt ", a format length, the 16
// format bytes, then anything up to the first "data", its 32-bit length.
// False for a short or foreign image, no "data", or a length of 64 MiB or
// more.
bool ParseWavImage(std::span<const uint8_t> image, WavFileInfo& info);
// The same for the first kWavHeadBytes of a file (the samples are not read).
bool ParseWavFile(const std::string& name, WavFileInfo& info);

// mu-law bytes of the first channel of an 8000 Hz file (8-bit or 16-bit
// samples), at most `maximum`; false unless the file parses, its data length
// is not 0 and its rate is 8000 Hz. A data part cut short gives what is
// there; `stored` receives the count.
bool ReadWavAsMulaw(const std::string& name, uint8_t* buffer, size_t maximum, size_t* stored = nullptr);

// Converts a raw mu-law file into a raw linear one (16-bit little-endian,
// one sample per byte), written whole through a safe save, and deletes the
// source only then; the number of samples, 0 on failure.
size_t MulawFileToLinear(const std::string& source, const std::string& target);

// Wraps a raw file into a PCM WAV file: "RIFF"/"WAVE", an 18-byte "fmt "
// chunk (extra-byte count 0) and "data" with the raw bytes unchanged. An
// empty or unreadable raw file, or a failed save, leaves no new WAV file
// (an old one stays as it was).
bool WriteWavFile(const WavFormatBytes& format, const std::string& raw_file, const std::string& wav_file);
// The format of every recording the talk paths write.
WavFormatBytes TalkRecordingFormat();

// An 8 kHz sound file as mu-law bytes.
class MLAWFILE {
 public:
  enum ErrorCode : int32_t {
    kNoError = 0,
    kNoFile = 1,
    kNotWav = 2,
    kTooShort = 3,
    kNot8kHz = 4,
    kNoMemory = 6,
    kReadFailed = 7,
    kNoneInFolder = 10,
  };

  bool Load(const std::string& name);
  // A random "*_8k.wav" of the folder.
  bool LoadRandom(const std::string& folder);
  // The next byte, looping to the start (and counting a loop) at the end;
  // 0xFF (mu-law silence) when nothing is loaded.
  uint8_t NextByte();
  void ReadBytes(uint8_t* buffer, size_t n);
  void Rewind() {
    position_ = 0;
    loops_ = 0;
  }
  void Clear();

  size_t size() const { return samples_.size(); }
  size_t position() const { return position_; }
  uint32_t loops() const { return loops_; }
  const std::string& name() const { return name_; }
  int32_t last_error() const { return error_; }

 private:
  std::vector<uint8_t> samples_;
  size_t position_ = 0;
  uint32_t loops_ = 0;
  std::string name_;
  int32_t error_ = kNoError;
};

}  // namespace audio
