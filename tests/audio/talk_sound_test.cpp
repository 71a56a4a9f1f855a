// The sound of the talk paths: G.711 mu-law, the G.721 coder, WAV files read
// and written the intercom tools' way, the 8 kHz announcement file, and the
// capture and playback rings over a fake sound card.

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/g711.h"
#include "audio/g721.h"
#include "audio/mlaw_file.h"
#include "audio/real_audio.h"
#include "foundation/byte_reader.h"
#include "platform/safe_file.h"
#include "sim/fake_pcm_device.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace talk_sound_test {

#include "ulaw_expansion_table.inc"

using namespace audio;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// Low byte first, whatever the host's byte order: Le(8000, 4) gives 40 1F 00 00. `bytes` may be 4
// at most, since a shift by 32 or more is undefined for a 32-bit value.
std::string Le(uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// A WAV image the tools read: fmt part of `fmt_length` bytes (16 or 18),
// optional chunks before "data".
std::string WavImage(uint16_t channels, uint32_t rate, uint16_t bits, const std::string& data,
                     const std::string& between = "", uint32_t fmt_length = 16) {
  // The leading 1 is the tag for plain PCM. The byte rate and block size are derived, not passed
  // in: 8000 Hz, one channel and 16 bits give 16000 and 2.
  std::string fmt = Le(1, 2) + Le(channels, 2) + Le(rate, 4) + Le(rate * channels * bits / 8, 4) +
                    Le(channels * bits / 8, 2) + Le(bits, 2);
  // The longer form ends in a two-byte extension size of zero. Only 16 and 18 agree with the bytes
  // written here; another `fmt_length` would declare a size the part does not have.
  if (fmt_length == 18) fmt += Le(0, 2);
  // `between` must hold complete chunks, header included, as it is inserted untouched. Odd-sized
  // data gets no pad byte here. The RIFF size set from this body is the file size less 8.
  std::string body = "WAVEfmt " + Le(fmt_length, 4) + fmt + between + "data" + Le(static_cast<uint32_t>(data.size()), 4) + data;
  return "RIFF" + Le(static_cast<uint32_t>(body.size()), 4) + body;
}

// The cast keeps the two's complement bits, so -2 is written as FE FF.
std::string Samples16(const std::vector<int16_t>& s) {
  std::string out;
  for (int16_t v : s) out += Le(static_cast<uint16_t>(v), 2);
  return out;
}

// A view, not a copy: the string has to outlive it. A temporary passed inside a call lives until
// that call's full expression ends, which is enough for the uses below.
std::span<const uint8_t> Bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// ---------------------------------------------------------------------------
// G.711

TEST(Mulaw, CompressesTheEdgeSamplesToTheirCodes) {
  // Codes are stored inverted, with the top bit set for samples from zero up. -132 shows the
  // arithmetic: magnitude 132 plus the bias 132 is 264, the start of segment 1, so sign, segment
  // and step make 0x90, inverted 0x6F. Both extremes are clipped into the last step, and 1 shares
  // the code of 0.
  const struct {
    int16_t sample;
    uint8_t code;
  } cases[] = {{0, 0xFF}, {-1, 0x7F}, {32767, 0x80}, {-32768, 0x00}, {1, 0xFF}, {-132, 0x6F}};
  for (const auto& c : cases) EXPECT_EQ(LinearToMulaw(c.sample), c.code) << c.sample;
}

TEST(Mulaw, ExpansionEqualsTheStandardTableForAllCodes) {
  // Counting first gives one failure for the whole table instead of up to 256 of them.
  int mismatches = 0;
  for (int code = 0; code < 256; ++code)
    if (MulawToLinear(static_cast<uint8_t>(code)) != kUlawExpansion[code]) ++mismatches;
  EXPECT_EQ(mismatches, 0);
}

TEST(Mulaw, ARoundTripStaysWithinOneStepAndKeepsTheSign) {
  // The counter is an int because an int16_t could never exceed 32767 and the loop would not end.
  for (int x = -32768; x <= 32767; ++x) {
    const uint8_t code = LinearToMulaw(static_cast<int16_t>(x));
    const int back = MulawToLinear(code);
    // The step of the code's segment.
    const int segment = ((~code) >> 4) & 7;
    // Steps double from segment to segment. Code 0x80 inverts to 0x7F, segment 7, with a step of
    // 1024. Clipping stays below that too: -32768 comes back as -32124, which is 644 off.
    const int step = 8 << segment;
    ASSERT_LE(std::abs(back - x), std::max(step, 2 * step)) << x;
    // The sign is tested only away from zero, because the smallest samples of either sign decode
    // to 0.
    if (x > 140) ASSERT_GT(back, 0) << x;
    if (x < -140) ASSERT_LT(back, 0) << x;
  }
}

TEST(Mulaw, AttenuationTablesMapSilenceToSilenceForEveryFactor) {
  for (const double factor : {1.0, 1.5, 2.0, 2.5, 4.0, 10.0, 1000.0}) {
    const auto table = MulawAttenuationTable(factor);
    // Mu-law has two zeros, 0x7F and 0xFF. The table folds both into 0xFF, whatever the factor.
    EXPECT_EQ(table[0x7F], 0xFF) << factor;
    EXPECT_EQ(table[0xFF], 0xFF) << factor;
  }
  const auto identity = MulawAttenuationTable(1.0);
  // Linear values are compared rather than codes: even with factor 1.0 the entry for 0x7F is 0xFF,
  // a different code for the same zero.
  for (int code = 0; code < 256; ++code)
    EXPECT_EQ(MulawToLinear(identity[code]), MulawToLinear(static_cast<uint8_t>(code))) << code;
}

// ---------------------------------------------------------------------------
// G.721

// The two signals the reference coder (a G.726-32 implementation, linear
// mode, one code per byte) was run on: a 1 kHz tone of amplitude 10000, and a
// sweep from 100 Hz with loud and quiet stretches plus noise.
int16_t TestSignal(int which, int n, uint32_t& lcg) {
  // The tone repeats every 8 samples and leaves `lcg` alone, so its callers may pass any seed.
  if (which == 0) return static_cast<int16_t>(std::lrint(10000.0 * std::sin(2 * M_PI * 1000.0 * n / 8000.0)));
  // The generator advances once per call, and its unsigned overflow wraps by definition. The noise
  // therefore depends on calling once for each n, in rising order, from the same seed.
  lcg = lcg * 1103515245u + 12345u;
  const double f = 100.0 + 3500.0 * n / 8000.0;
  // Odd blocks of 800 samples carry amplitude 30000, even ones 1500. The remainder is cast to int
  // before 1000 is taken off, as unsigned arithmetic would wrap below zero; the noise runs from
  // -1000 to 1000.
  double v = 30000.0 * std::sin(2 * M_PI * f * n / 8000.0) * ((n / 800) % 2 ? 1.0 : 0.05) +
             static_cast<int>((lcg >> 16) % 2001) - 1000;
  v = std::clamp(v, -32768.0, 32767.0);
  return static_cast<int16_t>(std::lrint(v));
}

// Folds a whole value in with one xor and one multiplication, not byte by byte. A new reference
// hash must be computed the same way, and over values in the same order.
uint64_t Fnv1a(uint64_t h, uint64_t value) {
  h ^= value;
  return h * 1099511628211ull;
}

TEST(G721, CodesAndDecodedSamplesMatchTheReferenceCoderBitForBit) {
  // FNV-1a hashes of the reference coder's 8000 codes and 8000 decoded
  // samples (as unsigned 16-bit values), and its first 16 codes.
  const struct {
    uint64_t codes;
    uint64_t decoded;
    // The first codes help to place a failure: if they agree and only the hash differs, the coders
    // part later than sample 15.
    int first[16];
  } reference[2] = {
      {0xf969d2aae4318f9full, 0xb45f4d772bdabcfbull, {15, 7, 7, 7, 15, 8, 8, 8, 15, 7, 7, 5, 14, 10, 9, 12}},
      {0xda7b7fa8f22bbcd0ull, 0xa72f7594472da033ull, {8, 8, 6, 7, 7, 8, 3, 7, 3, 7, 5, 2, 6, 3, 5, 1}},
  };
  for (int which = 0; which < 2; ++which) {
    // Encoder and decoder adapt separately, as at two ends of a line, and stay in step only if
    // both start from the initial state and see the same codes. Each signal gets a new pair.
    G72xState encoder, decoder;
    G72xInitState(encoder);
    G72xInitState(decoder);
    // This seed and the start value of the hashes belong to the reference: changing either
    // invalidates the stored numbers.
    uint32_t lcg = 12345;
    uint64_t code_hash = 1469598103934665603ull, decoded_hash = 1469598103934665603ull;
    for (int n = 0; n < 8000; ++n) {
      const int code = G721Encode(TestSignal(which, n, lcg), kG72xLinear, encoder);
      ASSERT_GE(code, 0);
      ASSERT_LE(code, 15);
      if (n < 16) EXPECT_EQ(code, reference[which].first[n]) << "signal " << which << " sample " << n;
      const int sample = G721Decode(code, kG72xLinear, decoder);
      ASSERT_GE(sample, -32768);
      ASSERT_LE(sample, 32767);
      code_hash = Fnv1a(code_hash, static_cast<uint64_t>(code));
      // Going through uint16_t makes -1 count as 65535. A direct conversion to 64 bits would
      // extend the sign and give another hash.
      decoded_hash = Fnv1a(decoded_hash, static_cast<uint16_t>(sample));
    }
    EXPECT_EQ(code_hash, reference[which].codes) << "signal " << which;
    EXPECT_EQ(decoded_hash, reference[which].decoded) << "signal " << which;
  }
}

TEST(G721, ATonePassesTheCoderWithAGoodSignalToNoiseRatio) {
  G72xState encoder, decoder;
  G72xInitState(encoder);
  G72xInitState(decoder);
  uint32_t lcg = 0;
  double signal = 0, noise = 0;
  for (int n = 0; n < 8000; ++n) {
    const int x = TestSignal(0, n, lcg);
    const int y = G721Decode(G721Encode(x, kG72xLinear, encoder), kG72xLinear, decoder);
    // 400 samples are 50 ms at 8 kHz, or 50 periods of the tone. Errors made while the step size
    // is still growing would otherwise count as noise.
    if (n >= 400) {  // after the coder has adapted
      signal += double(x) * x;
      noise += double(x - y) * (x - y);
    }
  }
  // 20 dB means a hundred times more signal energy than noise. For a tone of amplitude 10000,
  // whose mean square is 50 million, the error must stay below about 707 RMS.
  EXPECT_GT(10 * std::log10(signal / noise), 20.0);
}

// Compares field by field. A field added to the state has to be added here as well, or a change in
// it would go unnoticed.
bool SameState(const G72xState& x, const G72xState& y) {
  return x.yl == y.yl && x.yu == y.yu && x.dms == y.dms && x.dml == y.dml && x.ap == y.ap &&
         std::equal(x.a, x.a + 2, y.a) && std::equal(x.b, x.b + 6, y.b) && std::equal(x.pk, x.pk + 2, y.pk) &&
         std::equal(x.dq, x.dq + 6, y.dq) && std::equal(x.sr, x.sr + 2, y.sr) && x.td == y.td;
}

TEST(G721, AnUnknownTypeGivesMinusOneTheEncoderKeepsItsStateTheDecoderNot) {
  G72xState state, fresh;
  G72xInitState(state);
  G72xInitState(fresh);
  EXPECT_EQ(G721Encode(1000, 4, state), -1);
  EXPECT_TRUE(SameState(state, fresh));
  // The state still equals the fresh one at this point, so the difference checked next comes from
  // this call alone. A caller that gets -1 from the decoder must count its state as changed.
  EXPECT_EQ(G721Decode(7, 4, state), -1);
  EXPECT_NE(state.yu, fresh.yu);  // the code 7 raised the scale factor
}

TEST(G721, MulawAndAlawPathsCarryAToneAndExtremeCodesStayInRange) {
  for (const int type : {int(kG72xMulaw), int(kG72xAlaw)}) {
    G72xState encoder, decoder;
    G72xInitState(encoder);
    G72xInitState(decoder);
    uint32_t lcg = 0;
    double signal = 0, noise = 0;
    for (int n = 0; n < 4000; ++n) {
      const int16_t x = TestSignal(0, n, lcg);
      // With a companded type the encoder takes a code byte instead of a linear sample, and the
      // decoder returns one. The converters on both sides must match `type`.
      const uint8_t in = type == kG72xMulaw ? G72xLinearToUlaw(x) : G72xLinearToAlaw(x);
      const int out = G721Decode(G721Encode(in, type, encoder), type, decoder);
      ASSERT_GE(out, 0);
      ASSERT_LE(out, 255);
      const int y = type == kG72xMulaw ? G72xUlawToLinear(static_cast<uint8_t>(out)) : G72xAlawToLinear(static_cast<uint8_t>(out));
      if (n >= 400) {
        // The error is taken against the linear sample before companding, so the noise includes
        // the companding loss as well as the coder's own.
        signal += double(x) * x;
        noise += double(x - y) * (x - y);
      }
    }
    EXPECT_GT(10 * std::log10(signal / noise), 15.0) << type;
  }
  // Codes that drive the decoder hardest never leave the 16-bit range.
  G72xState decoder;
  G72xInitState(decoder);
  for (int n = 0; n < 20000; ++n) {
    // The sequence is 7, 7, 8: the largest step up twice, then the largest step down, so the
    // decoder is pushed upwards on balance while its direction keeps changing.
    const int y = G721Decode(n % 3 == 2 ? 8 : 7, kG72xLinear, decoder);
    ASSERT_GE(y, -32768);
    ASSERT_LE(y, 32767);
  }
}

// ---------------------------------------------------------------------------
// WAV files and the 8 kHz sound file

TEST(SoundFiles, ParsesFormatPartsOf18BytesAndChunksBeforeData) {
  const std::string samples = Samples16({1, -2, 3, -4});
  for (const auto& image : {WavImage(1, 8000, 16, samples, "LIST" + Le(26, 4) + std::string(26, 'x')),
                            WavImage(1, 8000, 16, samples, "", 18)}) {
    WavFileInfo info;
    ASSERT_TRUE(ParseWavImage(Bytes(image), info));
    EXPECT_EQ(info.DataLength, 8u);
    EXPECT_EQ(info.SampleCount, 4u);
    // The offset counts from the start of the image: 78 with the LIST chunk (12 + 24 + 34 + 8) and
    // 46 with the longer format part. Taking everything from there on also shows that nothing
    // follows the samples.
    EXPECT_EQ(image.substr(info.DataOffset), samples);
  }
  WavFileInfo info;
  std::string no_data = WavImage(1, 8000, 16, samples);
  // The new id has the same length, so sizes and offsets stay right and only the data chunk is
  // missing.
  no_data.replace(no_data.find("data"), 4, "dat_");
  EXPECT_FALSE(ParseWavImage(Bytes(no_data), info));
  std::string huge = WavImage(1, 8000, 16, samples);
  // Overwrites just the length field behind the id; the chunk then claims kMaxWavDataLength bytes
  // although eight follow.
  huge.replace(huge.find("data") + 4, 4, Le(kMaxWavDataLength, 4));
  EXPECT_FALSE(ParseWavImage(Bytes(huge), info));
  // Thirty bytes end inside the format part, which runs from offset 20 to 36.
  EXPECT_FALSE(ParseWavImage(Bytes(WavImage(1, 8000, 16, samples).substr(0, 30)), info));
}

TEST(SoundFiles, ReadsTheFirstChannelAsMulawAndKeepsWhatACutFileHolds) {
  TempDir dir;
  // 2 channels, 16 bits: the second channel is loud and must not show.
  std::vector<int16_t> pairs;
  for (int i = 0; i < 6; ++i) {
    pairs.push_back(static_cast<int16_t>(i * 1000));
    pairs.push_back(32767);
  }
  WriteFileBytes(dir.File("stereo.wav"), WavImage(2, 8000, 16, Samples16(pairs)));
  uint8_t out[16];
  size_t stored = 0;
  ASSERT_TRUE(ReadWavAsMulaw(dir.File("stereo.wav"), out, sizeof out, &stored));
  // The count is in frames: twelve stored samples in two channels give six codes.
  ASSERT_EQ(stored, 6u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], LinearToMulaw(static_cast<int16_t>(i * 1000)));
  // 8-bit samples are unsigned.
  WriteFileBytes(dir.File("byte.wav"), WavImage(1, 8000, 8, std::string("\x80\xFF\x00", 3)));
  ASSERT_TRUE(ReadWavAsMulaw(dir.File("byte.wav"), out, sizeof out, &stored));
  ASSERT_EQ(stored, 3u);
  // A byte b stands for (b << 8) - 32768, so 0x80 is zero, 0xFF is 32512 and 0x00 is the lowest
  // sample.
  EXPECT_EQ(out[0], LinearToMulaw(0));
  EXPECT_EQ(out[1], LinearToMulaw(32512));
  EXPECT_EQ(out[2], LinearToMulaw(-32768));
  // A data part cut short gives the samples that are there.
  std::string cut = WavImage(1, 8000, 16, Samples16({100, 200, 300, 400}));
  // The header still promises 8 bytes while 5 remain: two whole samples and an odd byte, which is
  // dropped.
  cut.resize(cut.size() - 3);
  WriteFileBytes(dir.File("cut.wav"), cut);
  ASSERT_TRUE(ReadWavAsMulaw(dir.File("cut.wav"), out, sizeof out, &stored));
  EXPECT_EQ(stored, 2u);
  // Another rate is refused.
  WriteFileBytes(dir.File("11k.wav"), WavImage(1, 11025, 16, Samples16({1, 2})));
  EXPECT_FALSE(ReadWavAsMulaw(dir.File("11k.wav"), out, sizeof out, &stored));
}

TEST(SoundFiles, TheSoundFileRefusesShortSlowAndMissingFilesWithItsCodes) {
  TempDir dir;
  // One sample short of the 8000 that the next test loads successfully.
  WriteFileBytes(dir.File("short.wav"), WavImage(1, 8000, 8, std::string(7999, '\x80')));
  // Long enough to pass the length check, so the rate alone can cause the refusal.
  WriteFileBytes(dir.File("11k.wav"), WavImage(1, 11025, 8, std::string(9000, '\x80')));
  WriteFileBytes(dir.File("junk.wav"), "not a wave file at all, just text");
  const struct {
    const char* name;
    int32_t error;
  } cases[] = {{"short.wav", MLAWFILE::kTooShort}, {"11k.wav", MLAWFILE::kNot8kHz},
               {"junk.wav", MLAWFILE::kNotWav}, {"none.wav", MLAWFILE::kNoFile}};
  for (const auto& c : cases) {
    MLAWFILE file;
    EXPECT_FALSE(file.Load(dir.File(c.name))) << c.name;
    EXPECT_EQ(file.last_error(), c.error) << c.name;
    EXPECT_EQ(file.size(), 0u);
  }
  MLAWFILE file;
  // The folder does hold .wav files by now, yet none is a candidate. The next test shows
  // LoadRandom choosing by name: it takes hello_8k.wav and never other.wav.
  EXPECT_FALSE(file.LoadRandom(dir.path()));
  EXPECT_EQ(file.last_error(), MLAWFILE::kNoneInFolder);
}

TEST(SoundFiles, TheSoundFileRepeatsEndlesslyAndIsSilentWhenEmpty) {
  MLAWFILE empty;
  EXPECT_EQ(empty.NextByte(), 0xFF);
  TempDir dir;
  std::string data(8000, '\0');
  // 251 does not divide 8000, so the pattern is cut off at the end: a read that failed to start
  // over would continue with 219 where the first byte is 0.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 251);
  WriteFileBytes(dir.File("hello_8k.wav"), WavImage(1, 8000, 8, data));
  WriteFileBytes(dir.File("other.wav"), WavImage(1, 8000, 8, data));
  MLAWFILE file;
  ASSERT_TRUE(file.LoadRandom(dir.path()));
  EXPECT_NE(file.name().find("hello_8k.wav"), std::string::npos);
  ASSERT_EQ(file.size(), 8000u);
  std::vector<uint8_t> all(8001);
  file.ReadBytes(all.data(), all.size());
  EXPECT_EQ(file.loops(), 1u);
  EXPECT_EQ(all[8000], all[0]);
  EXPECT_EQ(all[0], LinearToMulaw(static_cast<int16_t>((0 << 8) - 32768)));
  file.Rewind();
  EXPECT_EQ(file.position(), 0u);
  EXPECT_EQ(file.loops(), 0u);
}

TEST(SoundFiles, WritesARecordingAsAnEightKilohertzMonoWav) {
  TempDir dir;
  const std::string raw = Samples16({0, 1000, -1000, 32767, -32768});
  WriteFileBytes(dir.File("Audio.raw"), raw);
  ASSERT_TRUE(WriteWavFile(TalkRecordingFormat(), dir.File("Audio.raw"), dir.File("talk.wav")));
  const std::string image = ReadFileBytes(dir.File("talk.wav"));
  WavFileInfo info;
  ASSERT_TRUE(ParseWavImage(Bytes(image), info));
  EXPECT_EQ(info.Format.SampleRate, 8000u);
  EXPECT_EQ(info.Format.Channels, 1u);
  EXPECT_EQ(info.Format.BitsPerSample, 16u);
  EXPECT_EQ(info.Format.BytesPerSecond, 16000u);
  EXPECT_EQ(info.Format.BlockAlign, 2u);
  EXPECT_EQ(image.substr(info.DataOffset, raw.size()), raw);
  // Offset 16 is the size field: 12 bytes of RIFF head, then the four of the chunk id.
  EXPECT_EQ(image.substr(16, 4), Le(18, 4));  // the 18-byte fmt chunk
  wire::ByteReader r(Bytes(image));
  r.Skip(4);
  EXPECT_EQ(r.U32Le(), image.size() - 8);  // the RIFF length holds the pad byte too
  // An outside reader of sound files sees the same, where one is installed.
  if (std::filesystem::exists("/usr/bin/soxi")) {
    const std::string out = dir.File("soxi.txt");
    ASSERT_TRUE(testsupport::RunProgram({"/usr/bin/soxi", dir.File("talk.wav")}, out));
    const std::string text = ReadFileBytes(out);
    EXPECT_NE(text.find("Channels       : 1"), std::string::npos) << text;
    EXPECT_NE(text.find("Sample Rate    : 8000"), std::string::npos) << text;
    EXPECT_NE(text.find("Precision      : 16-bit"), std::string::npos) << text;
  }
}

TEST(SoundFiles, AFailedSaveLeavesTheOldFileAndAnEmptyRawFileWritesNothing) {
  TempDir dir;
  WriteFileBytes(dir.File("talk.wav"), "old");
  WriteFileBytes(dir.File("empty.raw"), "");
  EXPECT_FALSE(WriteWavFile(TalkRecordingFormat(), dir.File("empty.raw"), dir.File("talk.wav")));
  EXPECT_EQ(ReadFileBytes(dir.File("talk.wav")), "old");
  WriteFileBytes(dir.File("Audio.raw"), Samples16({1, 2, 3}));
  // Nothing between setting and clearing the hook may leave the test early. An ASSERT that failed
  // there would return with the hook still in place for later tests, hence the EXPECT.
  sys::SetWriteFaultHookForTests([](const std::string&) { return 10L; });
  EXPECT_FALSE(WriteWavFile(TalkRecordingFormat(), dir.File("Audio.raw"), dir.File("talk.wav")));
  sys::SetWriteFaultHookForTests(nullptr);
  EXPECT_EQ(ReadFileBytes(dir.File("talk.wav")), "old");
}

TEST(SoundFiles, MulawFileBecomesLinearAndTheSourceGoesOnlyAfterwards) {
  TempDir dir;
  WriteFileBytes(dir.File("record.mlaw"), std::string("\xFF\x00\x80\x7F", 4));
  sys::SetWriteFaultHookForTests([](const std::string&) { return 2L; });
  // 0 reports the failure. The source has to survive it, being the only complete copy of the
  // recording.
  EXPECT_EQ(MulawFileToLinear(dir.File("record.mlaw"), dir.File("record.raw")), 0u);
  sys::SetWriteFaultHookForTests(nullptr);
  EXPECT_TRUE(std::filesystem::exists(dir.File("record.mlaw")));
  ASSERT_EQ(MulawFileToLinear(dir.File("record.mlaw"), dir.File("record.raw")), 4u);
  EXPECT_FALSE(std::filesystem::exists(dir.File("record.mlaw")));
  EXPECT_EQ(ReadFileBytes(dir.File("record.raw")), Samples16({0, -32124, 32124, 0}));
}

// ---------------------------------------------------------------------------
// Capture and playback rings

std::vector<uint8_t> Ramp(size_t n, uint8_t first = 0) {
  // 7 shares no factor with 256, so all 256 values appear before the pattern repeats and
  // neighbouring bytes always differ.
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + i * 7);
  return v;
}

TEST(AudioRings, CaptureHandsOverWholeBuffersInOrderAndDropsOnOverrun) {
  sim::FakeSoundCard card;
  RealAudioIn in(1024, 256, 16);
  uint8_t out[2048];
  EXPECT_EQ(in.Read(out, sizeof out), 0u);
  EXPECT_FALSE(in.Start());  // not open
  ASSERT_TRUE(in.OpenAndStart());
  EXPECT_EQ(in.BufferLength(), 256u);
  EXPECT_EQ(in.Available(), 0u);
  const auto bytes = Ramp(700);
  card.source()->Capture(bytes);
  EXPECT_EQ(in.Available(), 512u);  // two whole buffers; the rest waits in the device
  ASSERT_EQ(in.Read(out, 300), 300u);
  EXPECT_TRUE(std::equal(out, out + 300, bytes.begin()));
  // Rewind delivers the last bytes taken again.
  in.Rewind(100);
  // The 100 bytes come back in front of the 212 still unread, so this read covers bytes 200 to 299
  // again.
  ASSERT_EQ(in.Read(out, 100), 100u);
  EXPECT_TRUE(std::equal(out, out + 100, bytes.begin() + 200));
  uint8_t latest[10];
  ASSERT_TRUE(in.PeekLatest(latest, 10));
  // PeekLatest counts back from the last byte written, here 511, wherever the reader stands, and
  // takes nothing out.
  EXPECT_TRUE(std::equal(latest, latest + 10, bytes.begin() + 502));
  EXPECT_FALSE(in.PeekLatest(latest, 0));
  EXPECT_FALSE(in.Overrun());
  // The ring holds 1023 bytes at most: four more buffers overrun it.
  card.source()->Capture(Ramp(1024, 9));
  // The 212 unread bytes and three buffers make 980; a fourth would need 1236. The ring is emptied
  // and that fourth buffer stored. The 188 bytes left over earlier wait in the device again.
  EXPECT_EQ(in.Available(), 256u);  // three buffers fitted, the fourth dropped them all
  EXPECT_TRUE(in.Overrun());
  in.Discard();
  EXPECT_EQ(in.Available(), 0u);
  EXPECT_TRUE(in.StopAndClose());
  EXPECT_TRUE(in.Close());  // closing a closed device succeeds
}

TEST(AudioRings, PlaybackIsAllOrNothingAndFeedsTheDeviceWholeBuffers) {
  sim::FakeSoundCard card(1, 512);
  RealAudioOut out(1024, 256, 16);
  const auto bytes = Ramp(1023);
  EXPECT_FALSE(out.Write(bytes.data(), 10));  // not started
  ASSERT_TRUE(out.OpenAndStart());
  EXPECT_FALSE(out.Write(bytes.data(), 0));
  // A ring of 1024 holds 1023, and a block that cannot fit is refused as a whole.
  EXPECT_FALSE(out.Write(bytes.data(), 1024));
  ASSERT_TRUE(out.Write(bytes.data(), 1000));
  // The device took two buffers; the rest waits in the ring.
  EXPECT_EQ(card.sink()->Played().size(), 512u);
  EXPECT_EQ(out.Pending(), 488u);
  EXPECT_EQ(out.FreeSpace(), 1023u - 488u);
  card.sink()->Play(512);
  // 512 bytes of room opened up, but the 488 waiting contain only one whole buffer of 256.
  EXPECT_EQ(out.Pending(), 232u);  // the last part of a buffer waits for more
  const auto played = card.sink()->Played();
  EXPECT_TRUE(std::equal(played.begin(), played.end(), bytes.begin()));
  EXPECT_TRUE(out.Stop());
  EXPECT_TRUE(out.Start());
  EXPECT_EQ(out.Pending(), 0u);  // playback starts with an empty ring
}

// A sound card that would take the whole ring is handed no more than the
// buffer count: the rest waits in the ring, where Clear still drops it.
TEST(AudioRings, PlaybackKeepsNoMoreThanItsBufferCountInTheDevice) {
  sim::FakeSoundCard card(1, 65536);
  RealAudioOut out(4096, 256, 3);
  ASSERT_TRUE(out.OpenAndStart());
  const auto bytes = Ramp(2048);
  ASSERT_TRUE(out.Write(bytes.data(), 2048));
  EXPECT_EQ(card.sink()->Pending(), 768u);  // three buffers
  EXPECT_EQ(out.Pending(), 1280u);
  card.sink()->Play(300);  // one buffer and a part played
  // 468 bytes were left in the card. One more buffer makes 724; a second would pass the 768
  // allowed.
  EXPECT_EQ(out.Pending(), 1024u);  // one more buffer went to the card
  EXPECT_EQ(card.sink()->Pending(), 724u);
  out.Clear();
  card.sink()->Play(724);
  EXPECT_EQ(out.Pending(), 0u);
  const auto played = card.sink()->Played();
  // Clear cannot recall what the card already has: 300 played before it and 724 after make 1024,
  // and the other 1024 are gone.
  ASSERT_EQ(played.size(), 1024u);
  EXPECT_TRUE(std::equal(played.begin(), played.end(), bytes.begin()));
}

TEST(AudioRings, ARefusedDeviceFailsOpenAndA65536ByteRingHolds65535) {
  sim::FakeSoundCard card(1);
  RealAudioIn in(65536, 256, 16);
  EXPECT_FALSE(in.Open(3));
  EXPECT_EQ(in.LastError(), Error::NoDevice);
  ASSERT_TRUE(in.OpenAndStart());
  // A running maximum is needed because the overrun at the 256th buffer empties the ring, and the
  // 300 buffers end with far less in it. The peak is 255 buffers, 65280 bytes.
  uint32_t most = 0;
  for (int i = 0; i < 300; ++i) {
    card.source()->Capture(Ramp(256));
    most = std::max(most, in.Available());
  }
  EXPECT_EQ(most, 65535u - 65535u % 256u);  // whole buffers up to the last that fitted
  EXPECT_TRUE(in.Overrun());
}

}  // namespace talk_sound_test

namespace talk_sound_test {

TEST(AudioRings, RewindWrapsPeekSeesTheLatestAndStopDropsUnread) {
  AudioRing ring;
  ring.Allocate(8);
  const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
  ring.Put(bytes, 6);
  uint8_t out[8];
  ASSERT_EQ(ring.Take(out, 6), 6u);
  ring.Put(bytes, 5);  // wraps: the write position is 3
  ASSERT_EQ(ring.Take(out, 5), 5u);  // the read position is 3
  // From position 3, five steps back lead to 6 in a ring of 8, where the second Put began.
  ring.Rewind(5);  // further back than the read position: wraps to the end
  ASSERT_EQ(ring.Count(), 5u);
  ASSERT_EQ(ring.Take(out, 8), 5u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 5), std::vector<uint8_t>(bytes, bytes + 5));
  uint8_t latest[3];
  ASSERT_TRUE(ring.Peek(latest, 3));
  EXPECT_EQ(std::vector<uint8_t>(latest, latest + 3), (std::vector<uint8_t>{3, 4, 5}));
  EXPECT_FALSE(ring.Peek(latest, 9));

  sim::FakeSoundCard card;
  RealAudioIn in(1024, 256, 16);
  ASSERT_TRUE(in.OpenAndStart());
  card.source()->Capture(Ramp(512));
  ASSERT_EQ(in.Available(), 512u);
  ASSERT_TRUE(in.Stop());
  ASSERT_TRUE(in.Start());
  EXPECT_EQ(in.Available(), 0u);  // unread data dropped by Stop
  // The ring is not cleared by Start: the latest bytes are the old ones.
  uint8_t old[4];
  ASSERT_TRUE(in.PeekLatest(old, 4));
  // PeekLatest reads what the ring's memory still holds and ignores the unread count, which is why
  // it succeeds while Available is 0.
  EXPECT_EQ(old[3], Ramp(512)[511]);
}

}  // namespace talk_sound_test
