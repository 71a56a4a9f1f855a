/*
 * Turns WAV images into PCM frames and back, and offers both through the source and sink
 * interfaces. A source parses its whole file in the constructor and then hands out frames from
 * memory, moving a byte position that Start sets back to zero. A sink gathers frames in memory
 * after Start, and Stop builds the image and writes the file. Both cut their sizes to the format's
 * frame size, so Read and Write move whole frames only.
 */
#include "audio/wav_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "foundation/byte_reader.h"
#include "foundation/byte_writer.h"
#include "platform/safe_file.h"

namespace audio {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The RIFF size field is 32 bits: the header and chunk heads take 36 bytes.
constexpr size_t kMaxDataBytes = 0xFFFFFFFFu - 36u - 1u;

bool IsTag(std::span<const uint8_t> bytes, const char* tag) {
  return bytes.size() == 4 && std::memcmp(bytes.data(), tag, 4) == 0;
}

// The "fmt " chunk's body: the format, or empty when it is not PCM, not
// valid, or its block size disagrees with it.
std::optional<PcmFormat> ReadFormat(std::span<const uint8_t> body) {
  wire::ByteReader r(body);
  const uint16_t tag = r.U16Le();
  PcmFormat format;
  format.Channels = r.U16Le();
  format.SampleRate = r.U32Le();
  const uint32_t bytes_per_second = r.U32Le();
  const uint16_t block_align = r.U16Le();
  format.BitsPerSample = r.U16Le();
  // One check covers the 16 bytes of fields above, so a shorter body is refused before any of its
  // values is used.
  if (!r.ok()) return std::nullopt;
  if (tag == kFormatExtensible) {
    // cbSize, valid bits, channel mask, then the sub-format GUID whose first
    // two bytes are the format tag.
    r.Skip(2 + 2 + 4);
    if (r.U16Le() != kFormatPcm || !r.ok()) return std::nullopt;
  } else if (tag != kFormatPcm) {
    return std::nullopt;
  }
  // The derived fields must agree with the others: 8000 Hz, 16 bits and one channel make a 2-byte
  // frame, so the block size must be 2 and the bytes per second 16000. ParseWav later divides by
  // the frame size of a format that passed here.
  if (!format.Valid() || block_align != format.FrameBytes() ||
      bytes_per_second != format.SampleRate * format.FrameBytes())
    return std::nullopt;
  return format;
}

}  // namespace

std::optional<WavContents> ParseWav(std::span<const uint8_t> image) {
  wire::ByteReader r(image);
  const std::span<const uint8_t> riff = r.Take(4);
  r.Skip(4);  // the RIFF size: the chunks themselves say how long they are
  const std::span<const uint8_t> wave = r.Take(4);
  if (!r.ok() || !IsTag(riff, "RIFF") || !IsTag(wave, "WAVE")) return std::nullopt;
  std::optional<PcmFormat> format;
  while (r.remaining() >= 8) {
    const std::span<const uint8_t> id = r.Take(4);
    const uint32_t size = r.U32Le();
    if (IsTag(id, "data")) {
      if (!format) return std::nullopt;
      const size_t present = std::min<size_t>(size, r.remaining());
      // With a size field of 1000, 501 bytes left and 2-byte frames, present is 501 and whole is
      // 500.
      const size_t whole = present - present % format->FrameBytes();
      const std::span<const uint8_t> data = r.Take(whole);
      WavContents contents;
      contents.Format = *format;
      contents.Frames.assign(reinterpret_cast<const char*>(data.data()), data.size());
      return contents;
    }
    const std::span<const uint8_t> body = r.Take(size);
    // Unlike the data chunk, any other chunk must be there in full, or the image is refused.
    if (!r.ok()) return std::nullopt;
    if (IsTag(id, "fmt ")) {
      format = ReadFormat(body);
      if (!format) return std::nullopt;
    }
    if (size % 2 != 0 && r.remaining() > 0) r.Skip(1);  // chunks are padded to an even length
  }
  return std::nullopt;
}

std::string WavImage(const PcmFormat& format, std::span<const uint8_t> frames) {
  const size_t data = std::min(frames.size(), kMaxDataBytes);
  // For 3 data bytes padded is 4, the image has 48 bytes and the RIFF size is 40, while the data
  // chunk's own size field stays 3. The pad byte is a zero left from filling the string.
  const size_t padded = data + data % 2;
  std::string image(44 + padded, '\0');
  wire::ByteWriter w(reinterpret_cast<uint8_t*>(image.data()), image.size());
  const auto tag = [&w](const char* t) { w.PutBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(t), 4)); };
  tag("RIFF");
  w.PutU32Le(static_cast<uint32_t>(36 + padded));
  tag("WAVE");
  tag("fmt ");
  w.PutU32Le(16);
  w.PutU16Le(kFormatPcm);
  w.PutU16Le(format.Channels);
  w.PutU32Le(format.SampleRate);
  w.PutU32Le(format.SampleRate * format.FrameBytes());
  w.PutU16Le(static_cast<uint16_t>(format.FrameBytes()));
  w.PutU16Le(format.BitsPerSample);
  tag("data");
  w.PutU32Le(static_cast<uint32_t>(data));
  w.PutBytes(frames.first(data));
  return image;
}

WavFileSource::WavFileSource(const std::string& path) {
  std::string image;
  if (!sys::ReadWholeFile(path, sys::kSoundFileLimit, image)) {
    error_ = Error::FileOpen;
    return;
  }
  std::optional<WavContents> contents =
      ParseWav(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(image.data()), image.size()));
  if (!contents) {
    error_ = Error::FileFormat;
    return;
  }
  contents_ = std::move(*contents);
}

bool WavFileSource::Start() {
  if (error_ == Error::FileOpen || error_ == Error::FileFormat) return false;
  position_ = 0;
  started_ = true;
  return true;
}

bool WavFileSource::Stop() {
  started_ = false;
  return true;
}

uint64_t WavFileSource::Frames() const { return position_ / contents_.Format.FrameBytes(); }

size_t WavFileSource::Read(std::span<uint8_t> out) {
  if (!started_) return 0;
  const size_t frame = contents_.Format.FrameBytes();
  size_t n = std::min(out.size(), contents_.Frames.size() - position_);
  // A request for 5 bytes with 2-byte frames takes 4; one smaller than a frame takes 0 even when
  // frames are left.
  n -= n % frame;
  std::memcpy(out.data(), contents_.Frames.data() + position_, n);
  position_ += n;
  return n;
}

size_t WavFileSource::Available() const { return started_ ? contents_.Frames.size() - position_ : 0; }

WavFileSink::WavFileSink(std::string path, PcmFormat format) : path_(std::move(path)), format_(format) {}

bool WavFileSink::Start() {
  if (!format_.Valid()) {
    error_ = Error::FormatNotSupported;
    return false;
  }
  frames_.clear();
  error_ = Error::None;
  started_ = true;
  return true;
}

bool WavFileSink::Stop() {
  if (!started_) return true;
  // Cleared before the write, so a second Stop returns true without writing again, also after a
  // failed write.
  started_ = false;
  const std::string image =
      WavImage(format_, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(frames_.data()), frames_.size()));
  if (!sys::WriteFileAtomically(path_, image)) {
    error_ = Error::FileWrite;
    return false;
  }
  return true;
}

uint64_t WavFileSink::Frames() const { return format_.Valid() ? frames_.size() / format_.FrameBytes() : 0; }

bool WavFileSink::Write(std::span<const uint8_t> frames) {
  // started_ comes first because Start sets it only for a valid format, so the division by the
  // frame size rests on a checked one. A refused write adds nothing.
  if (!started_ || frames.empty() || frames.size() % format_.FrameBytes() != 0 || frames.size() > FreeSpace())
    return false;
  frames_.append(reinterpret_cast<const char*>(frames.data()), frames.size());
  return true;
}

size_t WavFileSink::FreeSpace() const {
  if (!started_) return 0;
  // frames_ cannot outgrow kMaxDataBytes, since Write takes no more than this room, so the
  // subtraction does not wrap.
  const size_t room = kMaxDataBytes - frames_.size();
  return room - room % format_.FrameBytes();
}

}  // namespace audio
