// PCM formats, WAV files read and written, files as the audio seam's
// source and sink, and the queue between a device and its owner.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "audio/pcm.h"
#include "audio/pcm_queue.h"
#include "audio/wav_file.h"
#include "foundation/byte_writer.h"
#include "platform/safe_file.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using audio::PcmFormat;

// Only a view: the string must live as long as the span is used.
std::span<const uint8_t> Bytes(const std::string& s) {
  return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// `frames` frames whose bytes count up from `first`, so that any lost,
// doubled or shifted byte shows.
std::string Ramp(const PcmFormat& f, size_t frames, uint8_t first = 0) {
  // The length follows from the format: 333 frames of 16-bit stereo are 1332 bytes.
  std::string s(frames * f.FrameBytes(), '\0');
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(first + i * 7);
  return s;
}

// A RIFF chunk: id, little-endian size, body, pad byte when odd.
std::string Chunk(const char* id, const std::string& body) {
  std::string c(id, 4);
  const uint32_t n = static_cast<uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) c += static_cast<char>((n >> (8 * i)) & 0xFF);
  c += body;
  // The size field was written before this and leaves the pad out. "INFOabc" declares 7 bytes but
  // takes up 16 with head and pad.
  if (body.size() % 2) c += '\0';
  return c;
}

std::string Le(uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// A `block_align` of 0 means the true frame size. Another value goes into the header as it is, and
// into the byte rate, which is how the table below builds a format that contradicts itself.
std::string FmtBody(uint16_t tag, const PcmFormat& f, uint16_t block_align = 0) {
  const uint16_t align = block_align ? block_align : static_cast<uint16_t>(f.FrameBytes());
  return Le(tag, 2) + Le(f.Channels, 2) + Le(f.SampleRate, 4) + Le(f.SampleRate * align, 4) + Le(align, 2) +
         Le(f.BitsPerSample, 2);
}

// The size counts the four letters of "WAVE" and the chunks, but not the eight bytes in front.
std::string Riff(const std::string& chunks) { return "RIFF" + Le(static_cast<uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks; }

// There is no way round a missing interpreter: the test that runs it fails then, it is not
// skipped.
const char* kPython = "/usr/bin/python3";

}  // namespace

TEST(PcmFormat, FrameSizeAndValidity) {
  struct Case {
    PcmFormat f;
    uint32_t frame;
    bool valid;
  };
  // FrameBytes gives an answer for invalid formats too: 12 bits round up to 2 bytes, and nine
  // channels make 18. The rows also mark the limits, with 8 channels accepted and 9 not.
  const Case cases[] = {
      {{8000, 1, 16}, 2, true},    {{44100, 2, 16}, 4, true},  {{11025, 2, 8}, 2, true},
      {{48000, 8, 32}, 32, true},  {{0, 1, 16}, 2, false},     {{8000, 0, 16}, 0, false},
      {{8000, 9, 16}, 18, false},  {{8000, 1, 12}, 2, false},  {{384001, 1, 16}, 2, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.f.FrameBytes(), c.frame) << c.f.SampleRate << "/" << c.f.Channels << "/" << c.f.BitsPerSample;
    EXPECT_EQ(c.f.Valid(), c.valid) << c.f.SampleRate << "/" << c.f.Channels << "/" << c.f.BitsPerSample;
  }
  const PcmFormat talk;
  EXPECT_EQ(talk, (PcmFormat{8000, 1, 16})) << "the talks' format by default";
}

TEST(PcmErrors, EveryErrorHasItsOwnText) {
  using audio::Error;
  // The list is kept by hand, so a new error code is checked only once it is added here.
  const Error errors[] = {Error::NoDevice, Error::FormatNotSupported, Error::DeviceFailed, Error::Overrun,
                          Error::FileOpen, Error::FileFormat,         Error::FileWrite};
  EXPECT_EQ(audio::ErrorText(Error::None), "");
  std::vector<std::string> texts;
  for (const Error e : errors) {
    const std::string t = audio::ErrorText(e);
    EXPECT_FALSE(t.empty());
    // Each text is compared with those before it, which covers every pair once.
    for (const std::string& other : texts) EXPECT_NE(t, other);
    texts.push_back(t);
  }
}

TEST(WavImage, RoundTripOfEachFormat) {
  for (const PcmFormat& f : {PcmFormat{8000, 1, 16}, PcmFormat{11025, 2, 8}, PcmFormat{44100, 2, 32},
                             PcmFormat{8000, 1, 8}}) {
    // An odd number of frames makes the 8-bit mono case 101 bytes long, so it needs a pad byte: 44
    // + 101 + 1 gives a file of 146.
    const std::string frames = Ramp(f, 101);
    const std::string image = audio::WavImage(f, Bytes(frames));
    EXPECT_EQ(image.size() % 2, 0u);
    EXPECT_EQ(image.substr(0, 4), "RIFF");
    // The RIFF size includes the pad byte, whereas the data size checked below does not. A reader
    // relying on the data size gets back exactly the frames.
    EXPECT_EQ(image.substr(4, 4), Le(static_cast<uint32_t>(image.size() - 8), 4));
    EXPECT_EQ(image.substr(12, 24), Chunk("fmt ", FmtBody(1, f)));
    EXPECT_EQ(image.substr(36, 8), "data" + Le(static_cast<uint32_t>(frames.size()), 4));
    const std::optional<audio::WavContents> back = audio::ParseWav(Bytes(image));
    ASSERT_TRUE(back) << f.BitsPerSample;
    EXPECT_EQ(back->Format, f);
    EXPECT_EQ(back->Frames, frames);
  }
}

TEST(WavImage, FilesOfOtherWritersAndBrokenFiles) {
  const PcmFormat mono{8000, 1, 16};
  const PcmFormat stereo8{22050, 2, 8};
  const std::string data = Ramp(mono, 10);
  // An 18-byte format part, a LIST chunk of odd length before the data, the
  // extensible format with the PCM sub-format.
  const std::string extensible = FmtBody(0xFFFE, mono) + Le(22, 2) + Le(16, 2) + Le(4, 4) + Le(1, 2) +
                                 std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  // `format` and `frames` are looked at only where `ok` is true; the refused rows leave them
  // empty.
  struct Case {
    const char* what;
    std::string image;
    bool ok;
    PcmFormat format;
    std::string frames;
  };
  // The extensible format part is 40 bytes: the usual 16, a two-byte count and the 22 bytes it
  // announces. Damaged data is cut down to whole frames, not refused: "abcde" in two-byte frames
  // gives "abcd" though 1000 bytes were promised, and "abc" gives "ab", with neither the odd byte
  // nor the pad.
  const Case cases[] = {
      {"plain", Riff(Chunk("fmt ", FmtBody(1, mono)) + Chunk("data", data)), true, mono, data},
      {"18-byte format", Riff(Chunk("fmt ", FmtBody(1, mono) + Le(0, 2)) + Chunk("data", data)), true, mono, data},
      {"LIST before data", Riff(Chunk("fmt ", FmtBody(1, mono)) + Chunk("LIST", "INFOabc") + Chunk("data", data)),
       true, mono, data},
      {"extensible", Riff(Chunk("fmt ", extensible) + Chunk("data", data)), true, mono, data},
      {"data cut short", Riff(Chunk("fmt ", FmtBody(1, stereo8)) + "data" + Le(1000, 4) + "abcde"), true, stereo8,
       "abcd"},
      {"half a frame", Riff(Chunk("fmt ", FmtBody(1, mono)) + Chunk("data", "abc")), true, mono, "ab"},
      {"no data", Riff(Chunk("fmt ", FmtBody(1, mono))), false, {}, ""},
      {"data before format", Riff(Chunk("data", data) + Chunk("fmt ", FmtBody(1, mono))), false, {}, ""},
      {"float samples", Riff(Chunk("fmt ", FmtBody(3, PcmFormat{8000, 1, 32})) + Chunk("data", data)), false, {}, ""},
      {"block size wrong", Riff(Chunk("fmt ", FmtBody(1, mono, 4)) + Chunk("data", data)), false, {}, ""},
      {"12-bit samples", Riff(Chunk("fmt ", FmtBody(1, PcmFormat{8000, 1, 12})) + Chunk("data", data)), false, {}, ""},
      {"format cut short", Riff(Chunk("fmt ", FmtBody(1, mono).substr(0, 10)) + Chunk("data", data)), false, {}, ""},
      {"chunk past the end", Riff(Chunk("fmt ", FmtBody(1, mono)) + "LIST" + Le(0xFFFFFFF0u, 4) + "xx"), false, {}, ""},
      {"not RIFF", "RIFX" + Riff(Chunk("fmt ", FmtBody(1, mono)) + Chunk("data", data)).substr(4), false, {}, ""},
      {"only the head", Riff("").substr(0, 10), false, {}, ""},
      {"empty", "", false, {}, ""},
  };
  for (const Case& c : cases) {
    const std::optional<audio::WavContents> got = audio::ParseWav(Bytes(c.image));
    // An ASSERT, because the lines after it rely on the result being there or not as the row says.
    ASSERT_EQ(got.has_value(), c.ok) << c.what;
    if (!got) continue;
    EXPECT_EQ(got->Format, c.format) << c.what;
    EXPECT_EQ(got->Frames, c.frames) << c.what;
  }
}

// Python's own wave module reads what the sink wrote and writes what the
// source reads.
TEST(WavFiles, AgreeWithAnotherReaderAndWriter) {
  testsupport::TempDir dir;
  const PcmFormat f{11025, 2, 16};
  const std::string frames = Ramp(f, 333, 5);
  audio::WavFileSink sink(dir.File("out.wav"), f);
  ASSERT_TRUE(sink.Start());
  ASSERT_TRUE(sink.Write(Bytes(frames)));
  ASSERT_TRUE(sink.Stop());
  // With -c the script's own arguments start at argv[1], so their order must match the call below:
  // the file to read, the text and raw output, and the file to write.
  const std::string script =
      "import sys, wave\n"
      "w = wave.open(sys.argv[1], 'rb')\n"
      "open(sys.argv[2], 'w').write('%d %d %d %d' % (w.getnchannels(), w.getsampwidth(), w.getframerate(), "
      "w.getnframes()))\n"
      "open(sys.argv[3], 'wb').write(w.readframes(w.getnframes()))\n"
      "o = wave.open(sys.argv[4], 'wb')\n"
      "o.setnchannels(1); o.setsampwidth(1); o.setframerate(8000)\n"
      "o.writeframes(bytes(range(256)) * 3)\n"
      "o.close()\n";
  ASSERT_TRUE(testsupport::RunProgram({kPython, "-c", script, dir.File("out.wav"), dir.File("info.txt"),
                                       dir.File("frames.raw"), dir.File("in.wav")},
                                      dir.File("python.txt")))
      << testsupport::ReadFileBytes(dir.File("python.txt"));
  // Channels, bytes per sample, rate and frames, in the order the script prints them.
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("info.txt")), "2 2 11025 333");
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("frames.raw")), frames);

  audio::WavFileSource source(dir.File("in.wav"));
  EXPECT_EQ(source.LastError(), audio::Error::None);
  EXPECT_EQ(source.Format(), (PcmFormat{8000, 1, 8}));
  ASSERT_TRUE(source.Start());
  // Larger than the 768 bytes in the file, so the read has to stop at the end of the data and
  // return the true count.
  std::string taken(2000, '\0');
  const size_t n = source.Read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(taken.data()), taken.size()));
  ASSERT_EQ(n, 768u);
  std::string expected;
  for (int i = 0; i < 3; ++i)
    for (int b = 0; b < 256; ++b) expected += static_cast<char>(b);
  EXPECT_EQ(taken.substr(0, n), expected);
}

TEST(WavFileSource, GivesWholeFramesAndCountsThem) {
  testsupport::TempDir dir;
  const PcmFormat f{8000, 2, 16};
  const std::string frames = Ramp(f, 50);
  testsupport::WriteFileBytes(dir.File("in.wav"), audio::WavImage(f, Bytes(frames)));
  audio::WavFileSource source(dir.File("in.wav"));
  uint8_t block[10];
  EXPECT_EQ(source.Read(block), 0u) << "nothing before Start";
  ASSERT_TRUE(source.Start());
  EXPECT_EQ(source.Available(), frames.size());
  std::string taken;
  while (!source.AtEnd()) {
    // The 200 bytes make exactly 25 reads of 8. With a frame count that is odd the last read would
    // be shorter and the check below would fail.
    const size_t n = source.Read(block);  // 10 bytes: two whole frames
    ASSERT_EQ(n, 8u);
    taken.append(reinterpret_cast<const char*>(block), n);
    EXPECT_EQ(source.Frames(), taken.size() / 4);
  }
  EXPECT_EQ(taken, frames);
  EXPECT_EQ(source.Frames(), 50u);
  EXPECT_EQ(source.Read(block), 0u);
  uint8_t small[3];
  // Starting again resets the frame count as well as the position; otherwise the last check would
  // see 50.
  ASSERT_TRUE(source.Start());  // again from the first frame
  EXPECT_EQ(source.Read(small), 0u) << "no room for one frame";
  EXPECT_EQ(source.Frames(), 0u);

  for (const auto& [name, bytes, error] :
       {std::tuple<std::string, std::string, audio::Error>{"missing.wav", "", audio::Error::FileOpen},
        {"text.wav", "not a sound", audio::Error::FileFormat}}) {
    // Empty bytes mean that the file is not created at all, which gives the FileOpen case.
    if (!bytes.empty()) testsupport::WriteFileBytes(dir.File(name), bytes);
    audio::WavFileSource broken(dir.File(name));
    // The error is already there after construction, before Start is tried.
    EXPECT_EQ(broken.LastError(), error) << name;
    EXPECT_FALSE(broken.ErrorTextOfLast().empty());
    EXPECT_FALSE(broken.Start()) << name;
    EXPECT_EQ(broken.Read(block), 0u);
  }
}

TEST(WavFileSink, TakesWholeFramesAllOrNothing) {
  testsupport::TempDir dir;
  const PcmFormat f{8000, 1, 16};
  audio::WavFileSink sink(dir.File("rec.wav"), f);
  const std::string frames = Ramp(f, 8);
  EXPECT_FALSE(sink.Write(Bytes(frames))) << "nothing before Start";
  EXPECT_EQ(sink.FreeSpace(), 0u);
  ASSERT_TRUE(sink.Start());
  EXPECT_GT(sink.FreeSpace(), frames.size());
  EXPECT_TRUE(sink.Write(Bytes(frames)));
  EXPECT_FALSE(sink.Write(Bytes(frames).first(3))) << "half a frame";
  EXPECT_FALSE(sink.Write({}));
  // The two refused writes in between added nothing to the count.
  EXPECT_EQ(sink.Frames(), 8u);
  EXPECT_EQ(sink.Pending(), 0u);
  ASSERT_TRUE(sink.Stop());
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("rec.wav")), audio::WavImage(f, Bytes(frames)));

  audio::WavFileSink bad_format(dir.File("bad.wav"), PcmFormat{8000, 1, 12});
  // A format that cannot be written is reported at Start, before any sound could be recorded and
  // lost.
  EXPECT_FALSE(bad_format.Start());
  EXPECT_EQ(bad_format.LastError(), audio::Error::FormatNotSupported);
}

// A recording whose file cannot be written says so and leaves the file that
// was there as it was.
TEST(WavFileSink, AFailedWriteKeepsTheOldFile) {
  testsupport::TempDir dir;
  const PcmFormat f{8000, 1, 16};
  testsupport::WriteFileBytes(dir.File("rec.wav"), "old recording");
  audio::WavFileSink sink(dir.File("rec.wav"), f);
  ASSERT_TRUE(sink.Start());
  ASSERT_TRUE(sink.Write(Bytes(Ramp(f, 100))));
  // The failure is put into the rename, the step that would replace the old file; until then the
  // new recording does not touch it.
  sys::SetRenameHookForTests([](const char*, const char*) {
    errno = ENOSPC;
    return -1;
  });
  // The result is kept in a variable so that the hook is cleared before anything is checked, and a
  // failure cannot leave it set for later tests.
  const bool stopped = sink.Stop();
  sys::SetRenameHookForTests(nullptr);
  EXPECT_FALSE(stopped);
  EXPECT_EQ(sink.LastError(), audio::Error::FileWrite);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("rec.wav")), "old recording");

  audio::WavFileSink nowhere(dir.File("no-such-folder/rec.wav"), f);
  // Start and the writes do not show that the file cannot be created. Only Stop does, so its
  // result must be checked before a recording counts as saved.
  ASSERT_TRUE(nowhere.Start());
  EXPECT_FALSE(nowhere.Stop());
  EXPECT_EQ(nowhere.LastError(), audio::Error::FileWrite);
}

// WAV in, through the seam in blocks as a talk moves them, WAV out.
TEST(WavFiles, FromASourceToASinkInBlocks) {
  testsupport::TempDir dir;
  const PcmFormat f{8000, 1, 16};
  const std::string frames = Ramp(f, 1000, 3);
  testsupport::WriteFileBytes(dir.File("in.wav"), audio::WavImage(f, Bytes(frames)));
  audio::WavFileSource in(dir.File("in.wav"));
  audio::WavFileSink out(dir.File("out.wav"), in.Format());
  audio::PcmSource& source = in;
  audio::PcmSink& sink = out;
  ASSERT_TRUE(source.Start());
  ASSERT_TRUE(sink.Start());
  // The 2000 bytes come as seven full blocks and one of 208. A read of 0 ends the loop, so no
  // empty block reaches the sink, which would refuse it.
  uint8_t block[256];  // 128 samples, 16 ms
  while (const size_t n = source.Read(block)) ASSERT_TRUE(sink.Write(std::span<const uint8_t>(block, n)));
  EXPECT_EQ(source.Frames(), 1000u);
  EXPECT_EQ(sink.Frames(), 1000u);
  ASSERT_TRUE(sink.Stop());
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("out.wav")), testsupport::ReadFileBytes(dir.File("in.wav")));
}

TEST(PcmQueue, BoundedWholeFrames) {
  audio::PcmQueue q(4, 18);  // 4 frames
  // 18 bytes are rounded down to whole frames of 4.
  EXPECT_EQ(q.Capacity(), 16u);
  const std::string a = "AAAABBBBCCCC", d = "DDDDEEEE";
  EXPECT_TRUE(q.Write(Bytes(a)));
  EXPECT_FALSE(q.Write(Bytes(d))) << "does not fit: nothing written";
  EXPECT_FALSE(q.Write(Bytes(d).first(2))) << "half a frame";
  EXPECT_EQ(q.Size(), 12u);
  EXPECT_EQ(q.FreeSpace(), 4u);
  // A device's frames always go in, the oldest giving way.
  EXPECT_EQ(q.Store(Bytes(d)), 4u);
  std::string out(7, '\0');
  auto span = [](std::string& s) { return std::span<uint8_t>(reinterpret_cast<uint8_t*>(s.data()), s.size()); };
  EXPECT_EQ(q.Read(span(out)), 4u) << "one whole frame fits into 7 bytes";
  EXPECT_EQ(out.substr(0, 4), "BBBB");
  std::string rest(16, '\0');
  EXPECT_EQ(q.Read(span(rest)), 12u);
  EXPECT_EQ(rest.substr(0, 12), "CCCCDDDDEEEE");
  // 22 bytes reach an empty queue: the trailing 66 is no whole frame, and of the other five frames
  // only four fit, so 1111 is dropped too.
  EXPECT_EQ(q.Store(Bytes("1111222233334444555566")), 4u + 2u) << "the oldest frame and the odd half frame";
  EXPECT_EQ(q.Read(span(rest)), 16u);
  EXPECT_EQ(rest, "2222333344445555");
  EXPECT_EQ(audio::PcmQueue(4, 2).Capacity(), 4u) << "at least one frame";
}

// A device thread stores while the owner reads: the frames come out whole
// and in order.
TEST(PcmQueue, ADeviceThreadAndItsOwner) {
  audio::PcmQueue q(2, 4096);
  // Must be a multiple of the 32 frames in a block, as 20000 is (625 blocks): each block is stored
  // whole, so a partly filled last one would carry stray bytes. It must also fit the 16-bit
  // counter.
  constexpr uint16_t kFrames = 20000;
  std::atomic<bool> done{false};
  std::thread device([&] {
    uint16_t n = 0;
    while (n < kFrames) {
      uint8_t block[64];
      for (int i = 0; i < 32 && n < kFrames; ++i, ++n) std::memcpy(block + 2 * i, &n, 2);
      while (q.FreeSpace() < sizeof block) std::this_thread::yield();  // no loss wanted here
      // This thread is the only one that adds, so the room seen by the wait above can only grow
      // before the store.
      ASSERT_EQ(q.Store(block), 0u);
    }
    done = true;
  });
  uint16_t expected = 0;
  // 25 frames, while the device stores 32 at a time, so the reads keep crossing the borders
  // between blocks.
  uint8_t out[50];
  while (expected < kFrames) {
    const size_t n = q.Read(out);
    ASSERT_EQ(n % 2, 0u);
    for (size_t i = 0; i < n; i += 2) {
      uint16_t v;
      std::memcpy(&v, out + i, 2);
      ASSERT_EQ(v, expected++);
    }
    // An empty read alone does not mean the end, as the device may just be slower. Once `done` is
    // set nothing more is stored, and Size then catches frames that came in after the read.
    if (n == 0 && done && q.Size() == 0) break;
  }
  // The thread uses the queue and the flag by reference, so it must have ended before they go out
  // of scope.
  device.join();
  EXPECT_EQ(expected, kFrames);
}
