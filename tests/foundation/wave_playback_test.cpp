/*
 * Checks where a sound file is looked for by its name, and how the playback status follows start
 * and stop requests. The fixture makes a temporary folder the program folder, and the tests put
 * generated tones there. Requests made on another thread are followed by a join and a run of the
 * event loop before the status is read, because the application thread has to get its turn to act
 * on them.
 */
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
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "tone_wave.h"

namespace {

using testsupport::ToneWave;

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

  // The same name is looked up after each new file: first the copy in the program folder is found,
  // then the one in its Wave subfolder takes precedence over it.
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
  // An earlier test in the same process may have left any status behind, so the test compares with
  // the status before the call and not with a fixed one.
  const WavePlaybackState before = foundation::WavePlaybackStatus();
  PlayWaveFile("Nowhere.wav");
  QCoreApplication::processEvents();
  EXPECT_EQ(foundation::WavePlaybackStatus(), before);

  ASSERT_EQ(::mkdir(dir_.File("Wave").c_str(), 0755), 0);
  testsupport::WriteFileBytes(dir_.File("Wave/Run.wav"), ToneWave());
  const uint64_t start = sys::GetTickCount64();
  PlayWaveFile("Run.wav");  // returns at once, sound card or not
  EXPECT_LT(sys::GetTickCount64() - start, 5000u);
  // Waits for the status to leave Loading, whatever it becomes; the next line tells success from
  // failure.
  testsupport::PumpEventsUntil([] { return foundation::WavePlaybackStatus() != WavePlaybackState::Loading; });
  EXPECT_EQ(foundation::WavePlaybackStatus(), WavePlaybackState::Ready);
}

// The stop ends the sound, asked for on the application thread or on
// another one (where it follows that thread's start).
TEST_F(WavePlayback, StopEndsTheSoundFromAnyThread) {
  testsupport::EnsureApp();
  ASSERT_EQ(::mkdir(dir_.File("Wave").c_str(), 0755), 0);
  // The tone is long enough not to run out during the test, so a false WavePlaying() comes from
  // the stop.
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

  // Both requests are made before the application thread handles events. Were they carried out in
  // the other order, the sound would still be playing at the check.
  std::thread([] {
    PlayWaveFile("Run.wav");
    StopWaveFile();
  }).join();
  QCoreApplication::processEvents();
  EXPECT_FALSE(foundation::WavePlaying());
}

}  // namespace
