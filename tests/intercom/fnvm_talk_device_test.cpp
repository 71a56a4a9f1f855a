// A talk through an FNV-M controller over a pseudo-terminal against the
// controller's stream simulator, with a fake sound card: connecting and its
// retries, escaped audio both ways, the 1 kHz measure, direction switching,
// line commands and the recording left as a WAV file.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/g711.h"
#include "audio/mlaw_file.h"
#include "controllers/fnv_m_connection.h"
#include "intercom/fnvm_talk.h"
#include "sim/controller_sim.h"
#include "sim/fake_pcm_device.h"
#include "sim/fnvm_stream_sim.h"
#include "support/event_pump.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

namespace fnvm_talk_device_test {

using intercom::TFnvmAudioThread;
using sim::FnvmStreamSim;
using Clock = std::chrono::steady_clock;

constexpr int kTalkCom = 88;

template <typename F>
bool WaitFor(F done) {
  return testsupport::WaitUntil([&] { return static_cast<bool>(done()); });
}

std::vector<uint8_t> MulawTone(size_t n, double amplitude, size_t phase = 0) {
  std::vector<uint8_t> out(n);
  for (size_t i = 0; i < n; ++i)
    out[i] = audio::LinearToMulaw(
        static_cast<int16_t>(std::lrint(amplitude * std::sin(2 * M_PI * 1000.0 * double(i + phase) / 8000.0))));
  return out;
}

struct TalkSite {
  TalkSite() {
    pty.MapAsCom(kTalkCom);
    pty.StartResponder([this](const std::vector<uint8_t>& chunk) { return unit.Feed(chunk); });
    connection = std::make_unique<TFNV_MConnection>(std::to_string(kTalkCom));
    EXPECT_TRUE(connection->Open());
  }
  ~TalkSite() {
    if (talk) talk->TerminateAndWait();
    talk.reset();
  }
  void Start(uint8_t address = 5, uint8_t panel = 2, uint32_t answer_ms = sim::kLoadedMachineAnswerMs) {
    talk = std::make_unique<TFnvmAudioThread>(connection.get(), address, panel);
    talk->SetRecordingFolder(dir.path());
    talk->AutoSwitch = false;
    talk->AnswerMs = answer_ms;
    talk->Resume();
  }
  // Sends the unit's audio in pieces no faster than the talk takes them.
  void SendUnitAudio(const std::vector<uint8_t>& mulaw) {
    for (size_t at = 0; at < mulaw.size(); at += 256) {
      const std::vector<uint8_t> piece(mulaw.begin() + at, mulaw.begin() + std::min(mulaw.size(), at + 256));
      pty.SendFromPeer(FnvmStreamSim::UnitAudio(piece));
      std::this_thread::sleep_for(std::chrono::milliseconds(8));
    }
  }

  sim::FakeSoundCard card{1, 1 << 20};
  testsupport::TempDir dir;
  testsupport::PtyPair pty;
  FnvmStreamSim unit;
  std::unique_ptr<TFNV_MConnection> connection;
  std::unique_ptr<TFnvmAudioThread> talk;
};

TEST(FnvmTalk, FramesCarryTheirChecksumsAndAudioEscapes) {
  EXPECT_EQ(intercom::TalkConnectFrame(1, 5, 2), (std::vector<uint8_t>{0x1B, 0xFE, 1, 5, 2, 0x06}));
  EXPECT_EQ(intercom::TalkConnectFrame(0x10, 0xF0, 3), (std::vector<uint8_t>{0x1B, 0xFE, 0x10, 0xF0, 3, 0x01}));
  EXPECT_EQ(intercom::TalkLineFrame(7, 5, 8, 1), (std::vector<uint8_t>{0x1B, 3, 7, 5, 8, 1, 0x80, 0x98}));
  const uint8_t audio[] = {0x1B, 0x00, 0x1B, 0x1B};
  EXPECT_EQ(intercom::EscapeTalkAudio(audio, 4), (std::vector<uint8_t>{0x1B, 0x1B, 0, 0x1B, 0x1B, 0x1B, 0x1B}));
  // The measure of a calibrated tone lies between the standard thresholds.
  std::vector<int16_t> tone(4000);
  const auto codes = MulawTone(4000, 10000);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = audio::MulawToLinear(codes[i]);
  const int32_t shown = intercom::Shown1kHz(intercom::Measure1kHz(tone.data(), tone.size()));
  EXPECT_GE(shown, 140);
  EXPECT_LE(shown, 280);
  EXPECT_EQ(intercom::Shown1kHz(58982400.0 / 37 * 300), 300);
}

TEST(FnvmTalk, ConnectsListensAndMeasuresTheUnitsTone) {
  TalkSite site;
  std::mutex m;
  std::vector<double> values;
  site.talk = std::make_unique<TFnvmAudioThread>(site.connection.get(), 5, 2);
  site.talk->On1kHz = [&](double v) {
    std::lock_guard g(m);
    values.push_back(v);
  };
  site.talk->Analysis1kHz = true;
  site.talk->AutoSwitch = false;
  site.talk->AnswerMs = sim::kLoadedMachineAnswerMs;
  site.talk->SetRecordingFolder(site.dir.path());
  site.talk->Resume();
  ASSERT_TRUE(WaitFor([&] { return site.unit.CurrentMode() == FnvmStreamSim::Mode::kListening; }));
  ASSERT_TRUE(WaitFor([&] { return site.talk->Listening(); }));
  const auto frames = site.unit.Frames();
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[0].bytes, (std::vector<uint8_t>{0xFE, 1, 5, 2, 0x06}));
  EXPECT_EQ(frames[1].bytes, (std::vector<uint8_t>{0x02, 2}));
  EXPECT_EQ(site.unit.BadChecksums(), 0);
  // 1.5 s of a calibrated 1 kHz tone: a 0.5 s window is measured every 4001 samples.
  site.SendUnitAudio(MulawTone(12000, 10000));
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard g(m);
    return values.size() >= 1;
  }));
  {
    std::lock_guard g(m);
    for (double v : values) {
      EXPECT_GE(intercom::Shown1kHz(v), 140);
      EXPECT_LE(intercom::Shown1kHz(v), 280);
    }
  }
  // The loudspeaker got the tone expanded, in whole blocks.
  ASSERT_TRUE(WaitFor([&] { return site.card.sink()->Played().size() >= 4096; }));
  const auto played = site.card.sink()->Played();
  const auto tone = MulawTone(12000, 10000);
  for (size_t i = 0; i + 1 < 512; i += 2)
    ASSERT_EQ(static_cast<int16_t>(played[i] | (played[i + 1] << 8)), audio::MulawToLinear(tone[i / 2])) << i;
  EXPECT_GT(site.talk->SpeakerLevel(), 0u);
  site.talk->TerminateAndWait();
  EXPECT_EQ(site.unit.CurrentMode(), FnvmStreamSim::Mode::kStopped);
}

TEST(FnvmTalk, AnAnswerForAnotherUnitIsRetriedAfterAbout100Ms) {
  TalkSite site;
  site.unit.SetFault(FnvmStreamSim::Fault::kWrongAddress, 1);
  site.Start();
  ASSERT_TRUE(WaitFor([&] { return site.talk->Connected(); }));
  const auto frames = site.unit.Frames();
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[0].bytes[0], 0xFE);
  EXPECT_EQ(frames[1].bytes[0], 0xFE);
  EXPECT_EQ(frames[1].bytes[1], frames[0].bytes[1] + 1);  // a new sequence number
  EXPECT_GE(frames[1].at - frames[0].at, std::chrono::milliseconds(95));
}

// A unit that answers well after the usual 100 ms (as a simulator does on
// a loaded machine) is connected at the first try and switched when the
// talk is given the time.
TEST(FnvmTalk, AnswersLaterThanUsualAreTakenWithinTheAnswerTime) {
  TalkSite site;
  site.pty.StartResponder([&](const std::vector<uint8_t>& chunk) {
    std::vector<uint8_t> answer = site.unit.Feed(chunk);
    if (!answer.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return answer;
  });
  site.Start();
  ASSERT_TRUE(WaitFor([&] { return site.talk->Listening(); }));
  int connects = 0;
  for (const auto& f : site.unit.Frames()) connects += f.bytes[0] == intercom::kTalkConnect;
  EXPECT_EQ(connects, 1);
  site.talk->SpeakRequest = true;
  ASSERT_TRUE(WaitFor([&] { return !site.talk->SpeakRequest; }));
  EXPECT_FALSE(site.talk->Listening());
  EXPECT_EQ(site.unit.CurrentMode(), FnvmStreamSim::Mode::kSpeaking);
}

TEST(FnvmTalk, AnswersThatAreCutOrGarbledOrMissingKeepItConnecting) {
  for (const auto fault : {FnvmStreamSim::Fault::kSilent, FnvmStreamSim::Fault::kGarbled}) {
    TalkSite site;
    site.unit.SetFault(fault, 2);
    // Each spoilt answer is waited out for the whole answer time; a good one
    // that comes later than that only means one more connect.
    site.Start(5, 2, 300);
    ASSERT_TRUE(WaitFor([&] { return site.talk->Connected(); }));
    const auto frames = site.unit.Frames();
    ASSERT_GE(frames.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frames[i].bytes[0], 0xFE) << i;
  }
  // A listen command answered short leaves the direction as it was.
  TalkSite site;
  site.unit.SetFault(FnvmStreamSim::Fault::kNone);
  site.Start();
  ASSERT_TRUE(WaitFor([&] { return site.talk->Listening(); }));
  site.unit.SetFault(FnvmStreamSim::Fault::kShort, 1);
  site.talk->SpeakRequest = true;
  ASSERT_TRUE(WaitFor([&] { return !site.talk->SpeakRequest; }));
  EXPECT_TRUE(site.talk->Listening());
}

TEST(FnvmTalk, SpeaksTheMicrophoneWithEscapesAndRecordsBothWays) {
  TalkSite site;
  site.Start();
  ASSERT_TRUE(WaitFor([&] { return site.talk->Listening(); }));
  const std::time_t now = std::time(nullptr);
  std::tm start = *std::localtime(&now);
  site.talk->StartRecordingRequest = true;
  ASSERT_TRUE(WaitFor([&] { return site.talk->Recording(); }));
  // The unit sends a 0x1B audio byte among others.
  std::vector<uint8_t> unit_audio(600, 0xFF);
  unit_audio[300] = 0x1B;
  site.SendUnitAudio(unit_audio);
  site.SendUnitAudio(std::vector<uint8_t>(2048, 0xFF));  // past the pre-fill
  ASSERT_TRUE(WaitFor([&] { return site.card.sink()->Played().size() >= 1024; }));
  // Switch to speaking; the microphone hears a sample that compresses to 0x1B.
  site.talk->SpeakRequest = true;
  ASSERT_TRUE(WaitFor([&] { return site.unit.CurrentMode() == FnvmStreamSim::Mode::kSpeaking && !site.talk->Listening(); }));
  const int16_t esc_sample = audio::MulawToLinear(0x1B);
  ASSERT_EQ(audio::LinearToMulaw(esc_sample), 0x1B);
  std::vector<uint8_t> mic;
  for (int i = 0; i < 4096; ++i) {
    const int16_t s = i == 3000 ? esc_sample : static_cast<int16_t>(i % 50);
    mic.push_back(static_cast<uint8_t>(s & 0xFF));
    mic.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
  }
  ASSERT_TRUE(WaitFor([&] { return site.card.source() != nullptr; }));
  site.card.source()->Capture(mic);
  ASSERT_TRUE(WaitFor([&] {
    const auto a = site.unit.Audio();
    return std::find(a.begin(), a.end(), 0x1B) != a.end();
  }));
  // Stop while recording: the recording becomes Audio/dd_mm_yyyy hh_nn_ss.wav.
  site.talk->TerminateAndWait();
  EXPECT_EQ(site.unit.CurrentMode(), FnvmStreamSim::Mode::kStopped);
  const std::string wav = intercom::SaveTalkRecording(site.dir.path(), start);
  ASSERT_FALSE(wav.empty());
  char name[64];
  std::strftime(name, sizeof name, "Audio/%d_%m_%Y %H_%M_%S.wav", &start);
  EXPECT_EQ(wav, (std::filesystem::path(site.dir.path()) / name).string());
  EXPECT_FALSE(std::filesystem::exists(intercom::TalkRawFile(site.dir.path())));
  audio::WavFileInfo info;
  ASSERT_TRUE(audio::ParseWavFile(wav, info));
  EXPECT_EQ(info.Format.SampleRate, 8000u);
  // Both directions: the unit's 0x1B arrived as one sample among the played ones.
  const std::string image = testsupport::ReadFileBytes(wav);
  bool found = false;
  for (size_t i = info.DataOffset; i + 1 < image.size(); i += 2)
    found |= static_cast<int16_t>(uint8_t(image[i]) | (uint8_t(image[i + 1]) << 8)) == esc_sample;
  EXPECT_TRUE(found);
  EXPECT_GE(info.SampleCount, 512u + 2048u);
}

TEST(FnvmTalk, LineCommandsTravelInsideTheStreamOneAtATime) {
  TalkSite site;
  site.unit.SetLineResults(0x34, 0x56);
  site.Start();
  ASSERT_TRUE(WaitFor([&] { return site.talk->Listening(); }));
  site.SendUnitAudio(std::vector<uint8_t>(2100, 0xFF));  // past the pre-fill, so passes run whole
  ASSERT_TRUE(site.talk->QueueLineCommand(5, 8, 1));
  EXPECT_FALSE(site.talk->QueueLineCommand(5, 57, 1));  // one is pending
  ASSERT_TRUE(WaitFor([&] { return site.talk->AnswerReady(); }));
  const auto answer = site.talk->Answer();
  EXPECT_EQ(answer[2], 8);
  EXPECT_EQ(answer[3], 0x34);
  EXPECT_EQ(answer[4], 0x56);
  EXPECT_TRUE(answer[5] & 0xC0);
  int line_frames = 0;
  for (const auto& f : site.unit.Frames()) line_frames += f.bytes[0] == 3;
  EXPECT_EQ(line_frames, 1);
  EXPECT_EQ(site.unit.BadChecksums(), 0);
}

}  // namespace fnvm_talk_device_test

namespace fnvm_talk_device_test {

TEST(FnvmTalk, TheMicrophoneLevelSwitchesTheDirectionBothWaysWhenAutomatic) {
  TalkSite site;
  site.talk = std::make_unique<TFnvmAudioThread>(site.connection.get(), 5, 0);
  site.talk->AutoSwitch = true;
  site.talk->Level = 2000;
  site.talk->Delay = 4000;
  site.talk->ReturnLevel = 100;  // acts as 256
  site.talk->AnswerMs = sim::kLoadedMachineAnswerMs;
  site.talk->SetRecordingFolder(site.dir.path());
  site.talk->Resume();
  ASSERT_TRUE(WaitFor([&] { return site.talk->Listening(); }));
  ASSERT_TRUE(WaitFor([&] { return site.card.source() != nullptr; }));
  // A loud microphone: its level passes 2000 and the talk turns to speaking.
  std::vector<uint8_t> loud;
  for (int i = 0; i < 2048; ++i) {
    const int16_t s = (i % 2) ? 12000 : -12000;
    loud.push_back(static_cast<uint8_t>(s & 0xFF));
    loud.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
  }
  site.card.source()->Capture(loud);
  ASSERT_TRUE(WaitFor([&] { return !site.talk->Listening(); }));
  EXPECT_EQ(site.unit.CurrentMode(), FnvmStreamSim::Mode::kSpeaking);
  EXPECT_GE(site.talk->ReturnLevel.load(), 256u);
  // Silence long enough: back to listening.
  const std::vector<uint8_t> quiet(2048 * 2, 0);
  testsupport::WaitUntil([&] {
    if (site.talk->Listening()) return true;
    site.card.source()->Capture(quiet);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return site.talk->Listening();
  });
  ASSERT_TRUE(WaitFor([&] { return site.talk->Listening(); }));
  EXPECT_EQ(site.unit.CurrentMode(), FnvmStreamSim::Mode::kListening);
  // Automatic switching off: a loud microphone changes nothing.
  site.talk->AutoSwitch = false;
  site.card.source()->Capture(loud);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(site.talk->Listening());
}

}  // namespace fnvm_talk_device_test
