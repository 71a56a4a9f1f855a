// The sound stream jobs of the talk-unit worker on a pseudo-terminal
// against the simulated ВТИ: a PC sound file played through the controller
// (sent unchanged) and through a list of panels (0x1B doubled, 1 to 53
// panels), SD playback, and the recording of a streamed talk into a WAV
// file.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/g711.h"
#include "audio/mlaw_file.h"
#include "intercom/talk_playback.h"
#include "intercom/vti_thread.h"
#include "link/serial_log.h"
#include "platform/safe_file.h"
#include "platform/ticks.h"
#include "sim/vti_sim.h"
#include "support/event_pump.h"
#include "support/vti_line_test.h"
#include "locked_vti_window.h"

namespace {

using intercom::ThreadVti;
using sim::VtiSim;

constexpr int kPlaybackCom = 48;

class StreamWindow final : public testsupport::LockedVtiWindow {
 public:
  void ShowDetail(const std::string& text) override { detail = text; }
  void OnPlaybackState(int code) override { states.push_back(code); }
  void ShowRecordLevel(int level) override { levels.push_back(level); }

  template <class T>
  T Get(const T& field) {
    std::lock_guard<std::mutex> lock(mutex_);
    return field;
  }
  bool Has(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& m : messages)
      if (m == text) return true;
    return false;
  }

  std::string detail;
  std::vector<int> states;
  std::vector<int> levels;
};

template <class Pred>
bool WaitPlayback(Pred pred) {
  return testsupport::WaitUntil(pred);
}

// A 16-bit 8 kHz WAV file whose samples turn back into exactly these mu-law
// bytes.
std::string SoundFile(const testsupport::TempDir& dir, const std::vector<uint8_t>& mulaw) {
  std::string linear;
  for (uint8_t m : mulaw) {
    const int16_t s = audio::MulawToLinear(m);
    linear.push_back(static_cast<char>(s & 0xFF));
    linear.push_back(static_cast<char>((s >> 8) & 0xFF));
  }
  const std::string raw = dir.File("tone.raw");
  const std::string wav = dir.File("tone_8k.wav");
  EXPECT_TRUE(sys::WriteFileAtomically(raw, linear));
  EXPECT_TRUE(audio::WriteWavFile(audio::TalkRecordingFormat(), raw, wav));
  return wav;
}

class TalkPlaybackTest : public testsupport::VtiLineTest<kPlaybackCom> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(VtiLineTest::SetUp());
    worker_ = std::make_unique<ThreadVti>(300, kPlaybackCom);
    worker_->connection = &connection_;
    worker_->window = &window_;
    worker_->log = &log_;
    worker_->retries = 2;
    worker_->sound_file = &sound_;
    worker_->work_dir = dir_.path();
    ASSERT_TRUE(connection_.AdapterOpen(kPlaybackCom, 11, 0, 0, 0));
  }
  void TearDown() override {
    worker_->Terminate();
    if (runner_.joinable()) runner_.join();
    worker_.reset();
    pty_.StopPeer();
  }
  void Run(const intercom::VTI_TASK& task) {
    worker_->tasks.Add(task);
    RunQueued();
  }
  void RunQueued() { runner_ = std::thread([this] { worker_->RunTasks(); }); }
  void Finish() {
    if (runner_.joinable()) runner_.join();
  }
  std::vector<uint8_t> Stream() {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    return vti_.stream;
  }
  bool Streaming() {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    return vti_.stream_command != 0;
  }
  std::vector<std::vector<uint8_t>> Heard() {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    return vti_.heard;
  }
  void Load(const std::vector<uint8_t>& mulaw) { ASSERT_TRUE(sound_.Load(SoundFile(dir_, mulaw))); }

  SERIAL_LOG log_{dir_.File("Vti.log")};
  StreamWindow window_;
  audio::MLAWFILE sound_;
  std::unique_ptr<ThreadVti> worker_;
  std::thread runner_;
};

intercom::VTI_TASK Job(uint8_t code) {
  intercom::VTI_TASK task;
  task.code = code;
  return task;
}

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = i % 7 == 0 ? 0x1B : static_cast<uint8_t>(0x20 + i % 90);
  return bytes;
}

TEST_F(TalkPlaybackTest, FilePlaybackSendsTheFileUnchangedBlockByBlock) {
  const std::vector<uint8_t> file = Pattern(4100);
  Load(file);
  Run(Job(37));
  ASSERT_TRUE(WaitPlayback([&] { return Streaming(); }));
  ASSERT_TRUE(WaitPlayback([&] { return window_.Get(window_.states).size() == 1; }));
  EXPECT_EQ(window_.Get(window_.states)[0], 1);
  size_t requests = 0;
  for (size_t want = 256;; want += 256) {
    want = std::min<size_t>(want, file.size());
    ASSERT_TRUE(pty_.SendFromPeer({0x40}));  // a low fill changes nothing here
    ++requests;
    ASSERT_TRUE(WaitPlayback([&] { return Stream().size() == want; })) << Stream().size();
    if (want == file.size()) break;
  }
  // The file has ended: the next request byte ends the playback.
  ASSERT_TRUE(pty_.SendFromPeer({0x90}));
  Finish();
  EXPECT_EQ(Stream(), file);
  EXPECT_TRUE(window_.Has("EOF"));
  EXPECT_TRUE(window_.Has("Воспроизведение завершено"));
  EXPECT_EQ(window_.Get(window_.states), (std::vector<int>{1, 2}));
  EXPECT_EQ(worker_->chart.TakeAll().size(), requests);
}

TEST_F(TalkPlaybackTest, ListPlaybackDoublesEscapeBytesAndStopsOnTheAnnouncementKey) {
  const std::vector<uint8_t> file = Pattern(4000);
  Load(file);
  worker_->playback_list[0] = 2;
  worker_->playback_list[1] = 3;
  worker_->playback_list[2] = 5;
  Run(Job(38));
  ASSERT_TRUE(WaitPlayback([&] { return Streaming(); }));
  // The fill requests follow once the worker has taken the answer: the
  // simulator streams before its answer is on the line.
  ASSERT_TRUE(WaitPlayback([&] { return window_.Get(window_.states).size() == 1; }));
  EXPECT_EQ(window_.Get(window_.states)[0], 3);
  std::vector<uint8_t> doubled;
  auto expect_block = [&](size_t from, size_t n) {
    for (size_t i = from; i < from + n; ++i) {
      doubled.push_back(file[i]);
      if (file[i] == 0x1B) doubled.push_back(0x1B);
    }
  };
  // A middle fill: 256 bytes.
  ASSERT_TRUE(pty_.SendFromPeer({0x90}));
  expect_block(0, 256);
  ASSERT_TRUE(WaitPlayback([&] { return Stream().size() == doubled.size(); }));
  // More than half a second later a low fill asks for 320 bytes, and a
  // high fill right after it is served with the plain 256.
  sys::Sleep(550);
  ASSERT_TRUE(pty_.SendFromPeer({0x40}));
  expect_block(256, 320);
  ASSERT_TRUE(WaitPlayback([&] { return Stream().size() == doubled.size(); })) << Stream().size();
  ASSERT_TRUE(pty_.SendFromPeer({0xC8}));
  expect_block(576, 256);
  ASSERT_TRUE(WaitPlayback([&] { return Stream().size() == doubled.size(); })) << Stream().size();
  sys::Sleep(550);
  ASSERT_TRUE(pty_.SendFromPeer({0xC8}));
  expect_block(832, 192);
  ASSERT_TRUE(WaitPlayback([&] { return Stream().size() == doubled.size(); })) << Stream().size();
  worker_->playback_control = 2;
  ASSERT_TRUE(WaitPlayback([&] { return Stream().size() == doubled.size() + 2; }));
  ASSERT_TRUE(pty_.SendFromPeer({0xFF}));
  Finish();
  std::vector<uint8_t> expected = doubled;
  expected.insert(expected.end(), {0x1B, 0x5A});
  EXPECT_EQ(Stream(), expected);
  EXPECT_TRUE(window_.Has("Команда: 02"));
  EXPECT_TRUE(window_.Has("Нажата кнопка Оповещение"));
  EXPECT_FALSE(window_.Has("EOF"));
  EXPECT_EQ(window_.Get(window_.states), (std::vector<int>{3, 4}));
  const auto heard = Heard();
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back(), (std::vector<uint8_t>{0xDB, 2, 3, 5, static_cast<uint8_t>(0x100 - ((0xDB + 2 + 3 + 5) & 0xFF))}));
}

TEST_F(TalkPlaybackTest, ListOf54PanelsIsNotPlayedAnd53GoInOneRequest) {
  Load(Pattern(4000));
  worker_->playback_list[0] = 54;
  for (int i = 1; i <= 64; ++i) worker_->playback_list[i] = static_cast<uint8_t>(i);
  Run(Job(38));
  Finish();
  EXPECT_TRUE(Heard().empty());
  EXPECT_TRUE(window_.Get(window_.states).empty());

  {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    vti_.stream_busy = true;
  }
  worker_->playback_list[0] = 53;
  Run(Job(38));
  Finish();
  const auto heard = Heard();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].size(), 56u);
  EXPECT_EQ(heard[0][1], 53);
  EXPECT_EQ(heard[0][54], 53);
  EXPECT_TRUE(window_.Has("ВТИ занят !.."));
  EXPECT_TRUE(window_.Get(window_.states).empty());
}

TEST_F(TalkPlaybackTest, SdPlaybackTexts) {
  struct Case {
    uint16_t number;
    uint8_t flags;
    uint8_t result;
    const char* detail;
    const char* message;
  } cases[] = {
      {99, 0xE0, 1, "Запущено воспроизведение...", "Началось воспроизведение SD-файла номер: 99"},
      {12, 0x40, 1, "Запущено воспроизведение...", "Началось воспроизведение записи номер: 12"},
      {0, 0xE0, 1, "Воспроизведение остановлено...", "Воспроизведение остановлено..."},
      {317, 0xC0, 0, "Не удалось запустить воспроизведение", nullptr},
  };
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> lock(vti_.mutex);
      vti_.sd_result = c.result;
    }
    worker_->tasks.AddPlayback(c.number, c.flags);
    RunQueued();
    Finish();
    EXPECT_EQ(window_.Get(window_.detail), c.detail) << c.number;
    if (c.message) EXPECT_TRUE(window_.Has(c.message)) << c.message;
  }
  std::lock_guard<std::mutex> lock(vti_.mutex);
  ASSERT_EQ(vti_.sd_plays.size(), 4u);
  EXPECT_EQ(vti_.sd_plays[0], (std::pair<uint16_t, uint8_t>{99, 0xE0}));
}

TEST_F(TalkPlaybackTest, RecordingBecomesOneWavFile) {
  worker_->now = [] { return std::time_t{1700000000}; };
  Run(Job(18));
  // The unit streams once the worker has taken its answer: the simulator
  // turns to streaming before its answer is on the line, and talk sent then
  // could come ahead of the answer.
  ASSERT_TRUE(WaitPlayback([&] { return window_.Get(window_.levels).size() == 1; }));
  std::vector<uint8_t> talk(4000);
  for (size_t i = 0; i < talk.size(); ++i) talk[i] = static_cast<uint8_t>(i * 13);
  ASSERT_TRUE(pty_.SendFromPeer(std::vector<uint8_t>(talk.begin(), talk.begin() + 2000)));
  // The second half follows once the first is recorded: two pieces, and no
  // pause the worker could take for the end of the talk.
  ASSERT_TRUE(WaitPlayback([&] { return window_.Get(window_.levels).size() >= 2; }));
  ASSERT_TRUE(pty_.SendFromPeer(std::vector<uint8_t>(talk.begin() + 2000, talk.end())));
  Finish();
  EXPECT_TRUE(window_.Has("Запись разговора c ПУ по адресу: 7"));
  EXPECT_TRUE(window_.Has("Запись разговора завершена"));
  const auto levels = window_.Get(window_.levels);
  ASSERT_GE(levels.size(), 3u);
  EXPECT_EQ(levels.front(), 0);
  EXPECT_EQ(levels.back(), -1);
  EXPECT_EQ(worker_->recording.bytes, 4000u);
  const std::string wav = dir_.File(intercom::VtiRecordingName(7, 1700000000));
  EXPECT_EQ(worker_->recording.LastWav(), wav);
  audio::WavFileInfo info;
  ASSERT_TRUE(audio::ParseWavFile(wav, info));
  EXPECT_EQ(info.DataLength, 8000u);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("sound.raw")));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("audio.raw")));
}

// A unit that never stops sending: the recording ends at the raw file's
// bound with a message naming the file and the unit, and what came within
// the bound becomes the WAV file. The talk before stands as a sparse file.
TEST_F(TalkPlaybackTest, ATalkThatNeverEndsStopsAtTheRecordingsBound) {
  worker_->now = [] { return std::time_t{1700000000}; };
  Run(Job(18));
  ASSERT_TRUE(WaitPlayback([&] { return window_.Get(window_.levels).size() == 1; }));
  const std::string raw = dir_.File("sound.raw");
  constexpr uint64_t kRoomLeft = 5000;
  std::filesystem::resize_file(raw, intercom::kTalkRecordingLimit - kRoomLeft);
  std::atomic<bool> ended{false};
  std::thread unit([&] {
    // A write the worker has not made room for within its second is only
    // tried again: the unit never stops.
    const std::vector<uint8_t> talk(1000, 0x2A);
    while (!ended.load()) pty_.SendFromPeer(talk);
  });
  const bool stopped = WaitPlayback([&] {
    const auto levels = window_.Get(window_.levels);
    return !levels.empty() && levels.back() == -1;
  });
  ended = true;
  unit.join();
  ASSERT_TRUE(stopped) << "the recording did not end";
  Finish();
  EXPECT_TRUE(window_.Has(intercom::TalkRecordingFullText(raw, 7)));
  EXPECT_EQ(intercom::TalkRecordingFullText(raw, 7),
            "Запись разговора с ПУ по адресу 7 остановлена: файл " + raw + " достиг предела 31 МБ");
  EXPECT_LE(worker_->recording.bytes, kRoomLeft);
  const std::string wav = dir_.File(intercom::VtiRecordingName(7, 1700000000));
  audio::WavFileInfo info;
  ASSERT_TRUE(audio::ParseWavFile(wav, info));
  EXPECT_LE(info.DataLength, 2 * intercom::kTalkRecordingLimit);
  EXPECT_GT(info.DataLength, 2 * (intercom::kTalkRecordingLimit - kRoomLeft));
  EXPECT_FALSE(std::filesystem::exists(raw));
}

TEST_F(TalkPlaybackTest, SilentRecordingLeavesNoWav) {
  const uint64_t start = sys::GetTickCount64();
  Run(Job(18));
  Finish();
  EXPECT_GE(sys::GetTickCount64() - start, 500u);
  EXPECT_EQ(window_.Get(window_.levels), (std::vector<int>{0, -1}));
  EXPECT_TRUE(std::filesystem::exists(dir_.File("sound.raw")));
  EXPECT_EQ(std::filesystem::file_size(dir_.File("sound.raw")), 0u);
  int wavs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    if (entry.path().extension() == ".wav") ++wavs;
  EXPECT_EQ(wavs, 0);
  EXPECT_TRUE(worker_->recording.LastWav().empty());
}

TEST(TalkPlaybackTextsTest, FailedWavWriteKeepsTheRawTalk) {
  testsupport::TempDir dir;
  const std::string raw = dir.File("sound.raw");
  const std::string wav = dir.File("talk.wav");
  ASSERT_TRUE(sys::WriteFileAtomically(raw, std::string(1600, '\x55')));
  sys::SetWriteFaultHookForTests([&](const std::string& path) { return path == wav ? 100L : -1L; });
  EXPECT_FALSE(intercom::ConvertTalkRecording(raw, wav));
  sys::SetWriteFaultHookForTests(nullptr);
  EXPECT_FALSE(std::filesystem::exists(wav));
  ASSERT_TRUE(std::filesystem::exists(raw));
  EXPECT_EQ(std::filesystem::file_size(raw), 1600u);
  EXPECT_FALSE(std::filesystem::exists(dir.File("audio.raw")));
  // Once it can be written, the raw file goes.
  EXPECT_TRUE(intercom::ConvertTalkRecording(raw, wav));
  EXPECT_FALSE(std::filesystem::exists(raw));
  audio::WavFileInfo info;
  ASSERT_TRUE(audio::ParseWavFile(wav, info));
  EXPECT_EQ(info.DataLength, 3200u);
}

TEST(TalkPlaybackTextsTest, LevelAndNames) {
  const std::vector<uint8_t> silence(80, 0xFF);
  EXPECT_EQ(intercom::VtiRecordLevel(silence), 0);
  const std::vector<uint8_t> loud(80, 0x00);  // -32124
  EXPECT_EQ(intercom::VtiRecordLevel(loud), 255);
  const std::vector<uint8_t> mid(10, 0xBF);  // 1x0111111 ... small positive level
  EXPECT_EQ(intercom::VtiRecordLevel(mid), std::abs(audio::MulawToLinear(0xBF)) / 64);
  EXPECT_EQ(intercom::VtiRecordingName(12, 0).substr(0, 8), "ПУ_12 ");
}

}  // namespace
