/*
 * Reads WAV headers and samples, converts raw mu-law and linear files, and keeps one 8 kHz sound
 * in memory as a looping mu-law stream. ParseWavImage is the only header parser: ParseWavFile
 * gives it a file's first bytes, ReadWavAsMulaw the whole file. MLAWFILE::Load uses both, first
 * for checks that need only the header and then for the samples, which NextByte hands out one by
 * one. Output files are built complete in memory before they go to WriteFileAtomically.
 */
#include "audio/mlaw_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "audio/g711.h"
#include "audio/sound_file_read.h"
#include "foundation/byte_reader.h"
#include "platform/safe_file.h"

namespace audio {
namespace {

// The size test comes first, so a short or empty span fails before memcmp reads n bytes from it.
bool Matches(std::span<const uint8_t> bytes, const char* text) {
  const size_t n = std::strlen(text);
  return bytes.size() == n && std::memcmp(bytes.data(), text, n) == 0;
}

// The whole file in one read into a buffer of its size (sound files run to
// tens of megabytes).
bool ReadImage(const std::string& name, std::string& image) {
  return sys::ReadWholeFile(name, sys::kSoundFileLimit, image);
}

std::span<const uint8_t> AsBytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

void PutU16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

// `info` is reset at once and filled only after the last check, so a false return leaves the
// default values in it.
bool ParseWavImage(std::span<const uint8_t> image, WavFileInfo& info) {
  info = WavFileInfo{};
  wire::ByteReader r(image);
  const auto riff = r.Take(4);
  r.Skip(4);
  const auto wave_fmt = r.Take(8);
  // The format length is skipped unused: format bytes past the first 16 are passed over by the
  // search for "data" below.
  r.Skip(4);
  WavFormatBytes f;
  f.FormatTag = r.U16Le();
  f.Channels = r.U16Le();
  f.SampleRate = r.U32Le();
  f.BytesPerSecond = r.U32Le();
  f.BlockAlign = r.U16Le();
  f.BitsPerSample = r.U16Le();
  // One ok() test here covers all the header reads above, so the fields are not used before it.
  if (!r.ok() || !Matches(riff, "RIFF") || !Matches(wave_fmt, "WAVEfmt ")) return false;
  // Byte by byte, keeping the last four, up to "data".
  uint32_t last4 = 0;
  constexpr uint32_t kData = 'd' | ('a' << 8) | ('t' << 16) | (static_cast<uint32_t>('a') << 24);
  size_t taken = 0;
  while (true) {
    const uint8_t b = r.U8();
    if (!r.ok()) return false;
    // New bytes enter at the top and move down, so after four of them the oldest is the low byte,
    // the order kData is built in. The search goes byte by byte because it does not follow chunk
    // lengths or alignment.
    last4 = (last4 >> 8) | (static_cast<uint32_t>(b) << 24);
    if (++taken >= 4 && last4 == kData) break;
  }
  const uint32_t length = r.U32Le();
  if (!r.ok() || length >= kMaxWavDataLength) return false;
  info.Format = f;
  info.DataLength = length;
  // 32000 bytes of 16-bit stereo are halved twice and give 8000 samples per channel.
  uint32_t count = length;
  if (f.Channels == 2) count /= 2;
  if (f.BitsPerSample == 16) count /= 2;
  info.SampleCount = count;
  // With a 16-byte format part and "data" right behind it this is 44; the 18-byte format part that
  // WriteWavFile writes makes it 46.
  info.DataOffset = r.position();
  return true;
}

bool ParseWavFile(const std::string& name, WavFileInfo& info) {
  info = WavFileInfo{};
  // The format and the chunks before "data" lie in the file's head; the
  // samples are not read here.
  std::string head;
  if (ReadSoundBytes(name, 0, kWavHeadBytes, head) != SoundRead::kRead) return false;
  return ParseWavImage(AsBytes(head), info);
}

bool ReadWavAsMulaw(const std::string& name, uint8_t* buffer, size_t maximum, size_t* stored) {
  if (stored) *stored = 0;
  std::string image;
  WavFileInfo info;
  if (!ReadImage(name, image) || !ParseWavImage(AsBytes(image), info)) return false;
  if (info.DataLength == 0 || info.Format.SampleRate != 8000) return false;
  // The parser read the length field just before DataOffset, so the offset lies within the image
  // and the subtraction cannot wrap.
  const size_t available = image.size() - info.DataOffset;
  const bool wide = info.Format.BitsPerSample == 16;
  // Bytes from one sample of the first channel to the next: 4 for 16-bit stereo, 1 for 8-bit mono.
  const size_t frame = (wide ? 2u : 1u) * (info.Format.Channels == 2 ? 2u : 1u);
  // The whole samples that are there (a data part cut short gives fewer).
  const size_t samples = std::min({std::min<size_t>(available, info.DataLength) / frame, maximum});
  wire::ByteReader r(AsBytes(image).subspan(info.DataOffset));
  const std::span<const uint8_t> data = r.Take(samples * frame);
  size_t n = 0;
  // Without a buffer nothing is converted: the call still returns true, and `stored` becomes 0.
  if (buffer && r.ok()) {
    for (; n < samples; ++n) {
      const uint8_t* at = data.data() + n * frame;
      // 8-bit samples are unsigned with their middle at 128, so 0 becomes -32768, 128 becomes 0
      // and 255 becomes 32512. Only the frame's first sample is read, which leaves out the second
      // channel.
      const int32_t x = wide ? static_cast<int16_t>(at[0] | (at[1] << 8)) : (static_cast<int32_t>(at[0]) << 8) - 32768;
      buffer[n] = LinearToMulaw(static_cast<int16_t>(x));
    }
  }
  if (stored) *stored = n;
  return true;
}

size_t MulawFileToLinear(const std::string& source, const std::string& target) {
  std::string bytes;
  if (!ReadImage(source, bytes) || bytes.empty()) return 0;
  std::string linear;
  linear.reserve(bytes.size() * 2);
  for (const char c : bytes) PutU16(linear, static_cast<uint16_t>(MulawToLinear(static_cast<uint8_t>(c))));
  if (!sys::WriteFileAtomically(target, linear)) return 0;
  // The source goes only after the target has been saved, so a failed save loses no sound.
  std::remove(source.c_str());
  return bytes.size();
}

WavFormatBytes TalkRecordingFormat() { return WavFormatBytes{1, 1, 8000, 16000, 2, 16}; }

bool WriteWavFile(const WavFormatBytes& format, const std::string& raw_file, const std::string& wav_file) {
  std::string raw;
  if (!ReadImage(raw_file, raw) || raw.empty()) return false;
  // The size fields add at most 39 bytes to the raw size (38 and a pad byte), so the margin of 64
  // keeps the 32-bit sums from wrapping.
  if (raw.size() > 0xFFFFFFFFu - 64) return false;
  std::string image;
  image.reserve(raw.size() + 64);
  image += "RIFF";
  const uint32_t data_chunk = static_cast<uint32_t>(raw.size()) + (raw.size() & 1u);
  // The RIFF size leaves out its own 8-byte head but counts the pad byte: 5 raw bytes give 4 + 26
  // + 14 = 44, while the data length below stays 5.
  PutU32(image, 4 + (8 + 18) + (8 + data_chunk));
  image += "WAVEfmt ";
  PutU32(image, 18);
  PutU16(image, format.FormatTag);
  PutU16(image, format.Channels);
  PutU32(image, format.SampleRate);
  PutU32(image, format.BytesPerSecond);
  PutU16(image, format.BlockAlign);
  PutU16(image, format.BitsPerSample);
  PutU16(image, 0);  // no extra format bytes
  image += "data";
  PutU32(image, static_cast<uint32_t>(raw.size()));
  image += raw;
  if (raw.size() & 1u) image.push_back('\0');  // chunks end on an even byte
  return sys::WriteFileAtomically(wav_file, image);
}

bool MLAWFILE::Load(const std::string& name) {
  std::error_code ec;
  if (!std::filesystem::exists(name, ec)) {
    error_ = kNoFile;
    return false;
  }
  WavFileInfo info;
  if (!ParseWavFile(name, info)) {
    error_ = kNotWav;
    return false;
  }
  // The limit is in bytes: one second of 8-bit mono, but half a second of 16-bit mono.
  if (info.DataLength < 8000) {
    error_ = kTooShort;
    return false;
  }
  if (info.Format.SampleRate != 8000) {
    error_ = kNot8kHz;
    return false;
  }
  // The checks above leave an earlier sound loaded; from here on it is gone, and a failed read
  // leaves the object empty. Clear also resets error_, so it has to run before kReadFailed is set.
  Clear();
  std::vector<uint8_t> samples(info.SampleCount);
  size_t stored = 0;
  if (!ReadWavAsMulaw(name, samples.data(), samples.size(), &stored) || stored == 0) {
    error_ = kReadFailed;
    return false;
  }
  // A data part cut short stores fewer samples than the header promised; without the resize the
  // zero bytes left over would be played in each loop.
  samples.resize(stored);
  samples_ = std::move(samples);
  name_ = name;
  return true;
}

bool MLAWFILE::LoadRandom(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // A folder error ends the scan, and the names found until then still take part in the choice.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    // The length test keeps size() - 7 from wrapping on short names. The comparison is
    // case-sensitive.
    if (file.size() >= 7 && file.compare(file.size() - 7, 7, "_8k.wav") == 0) names.push_back(file);
  }
  if (names.empty()) {
    error_ = kNoneInFolder;
    return false;
  }
  std::random_device seed;
  std::mt19937 random(seed());
  const std::string chosen = names[std::uniform_int_distribution<size_t>(0, names.size() - 1)(random)];
  return Load((std::filesystem::path(folder) / chosen).string());
}

uint8_t MLAWFILE::NextByte() {
  if (samples_.empty()) return 0xFF;
  // The wrap waits for the next request: after the last byte position() equals size(), and loops_
  // grows only when another byte is asked for.
  if (position_ >= samples_.size()) {
    position_ = 0;
    ++loops_;
  }
  return samples_[position_++];
}

void MLAWFILE::ReadBytes(uint8_t* buffer, size_t n) {
  for (size_t i = 0; i < n; ++i) buffer[i] = NextByte();
}

void MLAWFILE::Clear() {
  samples_.clear();
  samples_.shrink_to_fit();
  position_ = 0;
  loops_ = 0;
  name_.clear();
  error_ = kNoError;
}

}  // namespace audio
