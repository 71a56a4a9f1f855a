#pragma once
// The audio seam: PCM frames come in from a source (a microphone, a file)
// and go out to a sink (a loudspeaker, a file). Core code talks, records and
// plays only through these interfaces; the sound card's implementation is
// in audio/multimedia (Qt Multimedia), the file one in audio/wav_file.h,
// which the tests use.
//
// A frame is one sample of every channel; samples are little-endian signed
// integers (8-bit ones unsigned, as in WAV files). A stream is used from one
// thread of its owner (a window's timer or a talk thread); an
// implementation with a device thread of its own guards what it shares.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace audio {

struct PcmFormat {
  uint32_t SampleRate = 8000;  // frames per second
  uint16_t Channels = 1;
  uint16_t BitsPerSample = 16;

  // Bytes of one frame: channels x whole bytes per sample.
  uint32_t FrameBytes() const { return Channels * ((BitsPerSample + 7u) / 8u); }
  // A rate of 1..384000 Hz, 1..8 channels and 8, 16 or 32 bits.
  bool Valid() const;
  bool operator==(const PcmFormat&) const = default;
};

enum class Error {
  None,
  NoDevice,            // no sound device of that direction
  FormatNotSupported,  // the device or file does not take the format
  DeviceFailed,        // the device stopped with an error
  Overrun,             // captured frames were lost: the owner read too late
  FileOpen,            // the file cannot be opened or read
  FileFormat,          // not a PCM WAV file this program reads
  FileWrite,           // the file cannot be written
};

// The operator's text of an error ("" for None).
std::string ErrorText(Error error);

class PcmStream {
 public:
  virtual ~PcmStream() = default;

  virtual PcmFormat Format() const = 0;
  // Starts capturing or playing; false with LastError set when it cannot.
  virtual bool Start() = 0;
  // Stops; frames not yet taken or played are dropped. False with LastError
  // set when stopping failed (a file sink could not write its file).
  virtual bool Stop() = 0;
  virtual bool Started() const = 0;
  // The clock: frames captured or played since Start.
  virtual uint64_t Frames() const = 0;
  virtual Error LastError() const = 0;
  std::string ErrorTextOfLast() const { return ErrorText(LastError()); }
};

class PcmSource : public PcmStream {
 public:
  // Takes captured frames, oldest first: as many whole frames as fit into
  // `out`; the number of bytes taken (0 when none are there).
  virtual size_t Read(std::span<uint8_t> out) = 0;
  // Bytes of captured frames not yet taken.
  virtual size_t Available() const = 0;
};

class PcmSink : public PcmStream {
 public:
  // Queues frames for playing, all or nothing: false (nothing queued) when
  // the bytes are not whole frames, are none, or do not fit.
  virtual bool Write(std::span<const uint8_t> frames) = 0;
  // Bytes that Write can take now.
  virtual size_t FreeSpace() const = 0;
  // Bytes written and not yet played.
  virtual size_t Pending() const = 0;
};

}  // namespace audio
