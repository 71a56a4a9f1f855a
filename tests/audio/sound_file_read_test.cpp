// Bounded reads of sound files: by the size the file has when it is opened,
// from an offset, and refused before anything is read beyond the limit.

#include "audio/sound_file_read.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "audio/mlaw_file.h"
#include "support/temp_dir.h"

namespace {

TEST(SoundFileRead, ReadsWhatTheFileHoldsWithinItsBounds) {
  testsupport::TempDir dir;
  const std::string name = dir.File("sound.raw");
  testsupport::WriteFileBytes(name, "0123456789");
  struct Case {
    uint64_t offset;
    uint64_t count;
    const char* expected;
  };
  const Case cases[] = {
      {0, 100, "0123456789"}, {0, 4, "0123"}, {3, 4, "3456"}, {8, 100, "89"}, {10, 5, ""}, {50, 5, ""}, {0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.count));
    std::string out = "old";
    ASSERT_EQ(audio::ReadSoundBytes(name, c.offset, c.count, out), audio::SoundRead::kRead);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(SoundFileRead, RefusesMissingFilesFoldersAndReadsBeyondTheLimit) {
  testsupport::TempDir dir;
  std::string out = "old";
  EXPECT_EQ(audio::ReadSoundBytes(dir.File("none.raw"), 0, 10, out), audio::SoundRead::kCannotOpen);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(audio::ReadSoundBytes(dir.path(), 0, 10, out), audio::SoundRead::kCannotOpen);
  // A sparse file beyond the limit: refused unread, whatever part is asked
  // that would pass the limit; a part within it is read.
  const std::string big = dir.File("big.raw");
  testsupport::WriteFileBytes(big, "RIFF");
  std::filesystem::resize_file(big, audio::kMaxSoundRead + 10);
  EXPECT_EQ(audio::ReadSoundBytes(big, 0, UINT64_MAX, out), audio::SoundRead::kTooLarge);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(audio::ReadSoundBytes(big, 0, audio::kMaxSoundRead + 1, out), audio::SoundRead::kTooLarge);
  ASSERT_EQ(audio::ReadSoundBytes(big, 0, 4, out), audio::SoundRead::kRead);
  EXPECT_EQ(out, "RIFF");
  ASSERT_EQ(audio::ReadSoundBytes(big, 10, UINT64_MAX, out), audio::SoundRead::kRead);
  EXPECT_EQ(out.size(), audio::kMaxSoundRead);
}

// A WAV file's format is taken from its head: a file far larger than any
// read parses without its samples being read.
TEST(SoundFileRead, AWaveFilesFormatComesFromItsHead) {
  testsupport::TempDir dir;
  auto le = [](uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  const std::string fmt = le(1, 2) + le(2, 2) + le(8000, 4) + le(32000, 4) + le(4, 2) + le(16, 2);
  const std::string body = "WAVEfmt " + le(16, 4) + fmt + "data" + le(4000, 4);
  const std::string name = dir.File("huge.wav");
  testsupport::WriteFileBytes(name, "RIFF" + le(static_cast<uint32_t>(body.size()), 4) + body);
  std::filesystem::resize_file(name, 2 * audio::kMaxSoundRead);
  audio::WavFileInfo info;
  ASSERT_TRUE(audio::ParseWavFile(name, info));
  EXPECT_EQ(info.Format.Channels, 2);
  EXPECT_EQ(info.DataLength, 4000u);
  EXPECT_EQ(info.SampleCount, 1000u);
  EXPECT_EQ(info.DataOffset, 44u);
}

}  // namespace
