// The audio test window on a fake sound card: recording from the chosen
// input into audioin.dat and playing it back, playing a WAV file whose
// samples follow other chunks, and the messages of files it cannot play.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_file_read.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "intercom/ui/test_audio_form.h"
#include "sim/fake_pcm_device.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace test_audio_form_gui_test {

std::string Le(uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

class TestAudioWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    saved_ini_ = ParamsIni;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ParamsIni = ini_.get();
    DataFolder = dir_.path();
    ini_->WriteString("FormTestAudio", "AudioOutDevice", "SECOND OUT");
  }
  void TearDown() override { ParamsIni = saved_ini_; }
  std::unique_ptr<TFormTestAudio> Open() {
    auto form = std::make_unique<TFormTestAudio>(nullptr, std::vector<std::string>{"Mic", ""},
                                                 std::vector<std::string>{"First out", "", "Second out"});
    form->show();
    return form;
  }

  testsupport::ScopedDataFolder saved_folders_;
  testsupport::TempDir dir_;
  sim::FakeSoundCard card_{2, 1 << 20};
  TFastIniFile* saved_ini_ = nullptr;
  std::unique_ptr<TFastIniFile> ini_;
};

TEST_F(TestAudioWindowTest, RecordsTheMicrophoneAndPlaysTheRecordingBack) {
  auto form = Open();
  EXPECT_EQ(form->ComboBoxIn->count(), 1) << "devices without a name are left out";
  EXPECT_EQ(form->ComboBoxOut->currentText().toStdString(), "Second out") << "the stored device, any case";
  EXPECT_FALSE(form->BtnPlayMic->isEnabled());
  form->StartRecording();
  ASSERT_TRUE(form->Recording());
  EXPECT_EQ(form->BtnMic->text().toStdString(), "Стоп");
  std::vector<uint8_t> sound(20000);
  for (size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<uint8_t>(i * 13);
  card_.source()->Capture(sound);
  form->Timer1Timer();
  EXPECT_EQ(form->RecordedBytes(), 16384u);
  EXPECT_EQ(form->StatusText(1), "Записано: 16384");
  form->StopRecording();
  EXPECT_TRUE(form->BtnPlayMic->isEnabled());
  const std::string recorded = testsupport::ReadFileBytes(form->RecordingFile());
  ASSERT_EQ(recorded.size(), 16384u);
  EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), sound.begin(),
                         [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
  form->PlayRecording();
  ASSERT_TRUE(form->Playing());
  EXPECT_EQ(form->StatusText(0), "Воспроизведение: 44100, 1, 16");
  EXPECT_EQ(form->BtnPlayFile->text().toStdString(), "Стоп");
  // The card holds no more than the playback's buffer count: the rest
  // follows from the ring as the loudspeaker plays.
  for (int i = 0; i < 10 && form->Playing(); ++i) {
    EXPECT_LE(card_.sink()->Pending(), 16u * 256u);
    card_.sink()->Play(1 << 20);
    form->Timer1Timer();
  }
  EXPECT_FALSE(form->Playing()) << "all handed over and nothing pending: playback stops";
  EXPECT_EQ(card_.PlayedByAll().size(), 16384u);
  EXPECT_FALSE(testsupport::Screenshot(*form, "intercom_audio_test_window").empty());
  form->close();
  EXPECT_EQ(ParamsIni->ReadString("FormTestAudio", "AudioInDevice", ""), "Mic");
}

TEST_F(TestAudioWindowTest, PlaysOnlyTheSamplesOfAFileAndNamesFilesItCannotPlay) {
  auto form = Open();
  std::string samples;
  for (int i = 0; i < 300; ++i) samples += Le(static_cast<uint16_t>(i * 100), 2);
  const std::string fmt = Le(1, 2) + Le(1, 2) + Le(22050, 4) + Le(44100, 4) + Le(2, 2) + Le(16, 2);
  const std::string list = "LIST" + Le(10, 4) + "INFOabcdef";
  const std::string body = "WAVEfmt " + Le(16, 4) + fmt + list + "data" + Le(600, 4) + samples;
  testsupport::WriteFileBytes(dir_.File("tone.wav"), "RIFF" + Le(static_cast<uint32_t>(body.size()), 4) + body);
  form->EditFn->setText(QString::fromStdString(dir_.File("tone.wav")));
  form->PlayFile();
  ASSERT_TRUE(form->Playing());
  EXPECT_EQ(form->StatusText(0), "Воспроизведение: 22050, 1, 16");
  form->Timer1Timer();
  EXPECT_TRUE(form->Playing()) << "the last part of a buffer keeps it running";
  const auto played = card_.PlayedByAll();
  // Whole 256-byte buffers go out; the last part of one waits in the ring.
  ASSERT_EQ(played.size(), 512u);
  EXPECT_TRUE(std::equal(played.begin(), played.end(), samples.begin(),
                         [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }));
  form->StopPlayback();
  EXPECT_EQ(form->BtnPlayFile->text().toStdString(), "Воспроизведение");

  testsupport::WriteFileBytes(dir_.File("junk.wav"), "RIFF....not a wave");
  form->EditFn->setText(QString::fromStdString(dir_.File("junk.wav")));
  form->PlayFile();
  EXPECT_FALSE(form->Playing());
  EXPECT_EQ(form->StatusText(0), "Ошибка файла: " + dir_.File("junk.wav"));
  const std::string empty_body = "WAVEfmt " + Le(16, 4) + fmt + "data" + Le(0, 4);
  testsupport::WriteFileBytes(dir_.File("empty.wav"), "RIFF" + Le(static_cast<uint32_t>(empty_body.size()), 4) + empty_body);
  form->EditFn->setText(QString::fromStdString(dir_.File("empty.wav")));
  form->PlayFile();
  EXPECT_EQ(form->StatusText(0), "Нет аудио в файле: " + dir_.File("empty.wav"));
  // A recording shorter than one piece leaves no file; playing it does nothing.
  form->StartRecording();
  card_.source()->Capture(std::vector<uint8_t>(1000, 1));
  form->Timer1Timer();
  form->StopRecording();
  EXPECT_FALSE(std::filesystem::exists(form->RecordingFile()));
  form->PlayRecording();
  EXPECT_FALSE(form->Playing());
}

// The recording is read as long as it is when it is played, never past the
// read limit: a longer file is refused with its name before it is read.
TEST_F(TestAudioWindowTest, ARecordingBeyondTheReadLimitIsRefusedUnread) {
  auto form = Open();
  const std::string name = form->RecordingFile();
  testsupport::WriteFileBytes(name, "");
  // A sparse file: its size costs no disk.
  std::filesystem::resize_file(name, audio::kMaxSoundRead + 2);
  form->PlayRecording();
  EXPECT_FALSE(form->Playing());
  EXPECT_EQ(form->StatusText(0), "Недостаточно памяти для файла:" + name);
  // At the limit it plays.
  std::filesystem::resize_file(name, 4096);
  form->PlayRecording();
  EXPECT_TRUE(form->Playing());
  EXPECT_EQ(form->StatusText(0), "Воспроизведение: 44100, 1, 16");
  form->StopPlayback();
}

// A WAV file is read only up to its samples: a file far beyond the read
// limit whose data part is small plays that part.
TEST_F(TestAudioWindowTest, AWaveFileIsReadOnlyForItsSamples) {
  auto form = Open();
  std::string samples;
  for (int i = 0; i < 256; ++i) samples += Le(static_cast<uint16_t>(i * 7), 2);
  const std::string fmt = Le(1, 2) + Le(1, 2) + Le(8000, 4) + Le(16000, 4) + Le(2, 2) + Le(16, 2);
  const std::string body = "WAVEfmt " + Le(16, 4) + fmt + "data" + Le(512, 4) + samples;
  const std::string name = dir_.File("long.wav");
  testsupport::WriteFileBytes(name, "RIFF" + Le(static_cast<uint32_t>(body.size()), 4) + body);
  std::filesystem::resize_file(name, 3 * audio::kMaxSoundRead);
  form->EditFn->setText(QString::fromStdString(name));
  form->PlayFile();
  ASSERT_TRUE(form->Playing()) << form->StatusText(0);
  form->Timer1Timer();
  const auto played = card_.PlayedByAll();
  ASSERT_EQ(played.size(), 512u);
  EXPECT_TRUE(std::equal(played.begin(), played.end(), samples.begin(),
                         [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }));
  form->StopPlayback();
}

// When the output device cannot start, neither the file's sound nor the
// recording stays in memory, and the buttons stay as they were.
TEST_F(TestAudioWindowTest, ASoundThatCannotStartIsNotKept) {
  auto form = Open();
  const size_t empty = std::string().capacity();
  const std::string samples(1 << 20, '\x01');
  const std::string fmt = Le(1, 2) + Le(1, 2) + Le(8000, 4) + Le(16000, 4) + Le(2, 2) + Le(16, 2);
  const std::string body = "WAVEfmt " + Le(16, 4) + fmt + "data" + Le(static_cast<uint32_t>(samples.size()), 4) + samples;
  const std::string wav = dir_.File("big.wav");
  testsupport::WriteFileBytes(wav, "RIFF" + Le(static_cast<uint32_t>(body.size()), 4) + body);
  testsupport::WriteFileBytes(form->RecordingFile(), samples);
  // The chosen output is the card's second device; this card has one only.
  ASSERT_EQ(form->ComboBoxOut->currentIndex(), 1);
  sim::FakeSoundCard one_output{1, 1 << 20};
  struct Case {
    const char* name;
    void (TFormTestAudio::*play)();
  } cases[] = {{"file", &TFormTestAudio::PlayFile}, {"recording", &TFormTestAudio::PlayRecording}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form->EditFn->setText(QString::fromStdString(wav));
    (form.get()->*c.play)();
    EXPECT_FALSE(form->Playing());
    EXPECT_EQ(form->BtnPlayFile->text().toStdString(), "Воспроизведение");
    EXPECT_LE(form->SoundBufferBytes(), empty);
  }
}

}  // namespace test_audio_form_gui_test
