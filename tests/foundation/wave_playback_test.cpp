#include "foundation/sound/wave_playback.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdint>
#include <string>
#include <thread>
#include <sys/stat.h>

#include "foundation/program_globals.h"
#include "platform/ticks.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"

namespace {

void PutLe(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// An 8 kHz, 16-bit mono PCM tone of `samples` in a RIFF/WAVE file.
std::string ToneWave(uint32_t samples = 800) {
  std::string data;
  for (uint32_t i = 0; i < samples; ++i) PutLe(data, (i / 8) % 2 ? 0x2000u : 0xE000u, 2);
  std::string wav = "RIFF";
  PutLe(wav, 36 + static_cast<uint32_t>(data.size()), 4);
  wav += "WAVEfmt ";
  PutLe(wav, 16, 4);
  PutLe(wav, 1, 2);      // PCM
  PutLe(wav, 1, 2);      // mono
  PutLe(wav, 8000, 4);   // sample rate
  PutLe(wav, 16000, 4);  // byte rate
  PutLe(wav, 2, 2);      // block align
  PutLe(wav, 16, 2);     // bits per sample
  wav += "data";
  PutLe(wav, static_cast<uint32_t>(data.size()), 4);
  return wav + data;
}

class WavePlayback : public ::testing::Test {
 protected:
  void SetUp() override {
    ProgramFolder = dir_.path();
  }

  testsupport::ScopedDataFolder folders_;
  testsupport::TempDir dir_;
};

TEST_F(WavePlayback, FindsTheFileInTheDocumentedOrder) {
  const std::string wave = ToneWave();
  EXPECT_EQ(foundation::FindWaveFile("Run.wav"), "");
  EXPECT_EQ(foundation::FindWaveFile(""), "");

  testsupport::WriteFileBytes(dir_.File("Run.wav"), wave);
  EXPECT_EQ(foundation::FindWaveFile("Run.wav"), dir_.File("Run.wav"));

  ASSERT_EQ(::mkdir(dir_.File("Wave").c_str(), 0755), 0);
  testsupport::WriteFileBytes(dir_.File("Wave/Run.wav"), wave);
  EXPECT_EQ(foundation::FindWaveFile("Run.wav"), dir_.File("Wave/Run.wav"));

  // A name that is itself an existing file wins.
  testsupport::TempDir elsewhere;
  testsupport::WriteFileBytes(elsewhere.File("Attention.wav"), wave);
  EXPECT_EQ(foundation::FindWaveFile(elsewhere.File("Attention.wav")), elsewhere.File("Attention.wav"));

  // A folder of that name is not a sound.
  ASSERT_EQ(::mkdir(dir_.File("Wave/End.wav").c_str(), 0755), 0);
  EXPECT_EQ(foundation::FindWaveFile("End.wav"), "");
}

TEST_F(WavePlayback, MissingFileIsSilentAndValidFileIsAccepted) {
  testsupport::EnsureApp();
  const WavePlaybackState before = foundation::WavePlaybackStatus();
  PlayWaveFile("Nowhere.wav");
  QCoreApplication::processEvents();
  EXPECT_EQ(foundation::WavePlaybackStatus(), before);

  ASSERT_EQ(::mkdir(dir_.File("Wave").c_str(), 0755), 0);
  testsupport::WriteFileBytes(dir_.File("Wave/Run.wav"), ToneWave());
  const uint64_t start = sys::GetTickCount64();
  PlayWaveFile("Run.wav");  // returns at once, sound card or not
  EXPECT_LT(sys::GetTickCount64() - start, 5000u);
  while (foundation::WavePlaybackStatus() == WavePlaybackState::Loading && sys::GetTickCount64() - start < 30000) {
    QCoreApplication::processEvents();
    sys::Sleep(10);
  }
  EXPECT_EQ(foundation::WavePlaybackStatus(), WavePlaybackState::Ready);
}

// The stop ends the sound, asked for on the application thread or on
// another one (where it follows that thread's start).
TEST_F(WavePlayback, StopEndsTheSoundFromAnyThread) {
  testsupport::EnsureApp();
  ASSERT_EQ(::mkdir(dir_.File("Wave").c_str(), 0755), 0);
  testsupport::WriteFileBytes(dir_.File("Wave/Run.wav"), ToneWave(80000));  // ten seconds
  PlayWaveFile("Run.wav");
  ASSERT_TRUE(foundation::WavePlaying());
  StopWaveFile();
  EXPECT_FALSE(foundation::WavePlaying());

  std::thread([] { PlayWaveFile("Run.wav"); }).join();
  QCoreApplication::processEvents();
  ASSERT_TRUE(foundation::WavePlaying());
  std::thread([] { StopWaveFile(); }).join();
  QCoreApplication::processEvents();
  EXPECT_FALSE(foundation::WavePlaying());

  std::thread([] {
    PlayWaveFile("Run.wav");
    StopWaveFile();
  }).join();
  QCoreApplication::processEvents();
  EXPECT_FALSE(foundation::WavePlaying());
}

}  // namespace
