// The talk between a panel and the dispatch server through the simulated
// ВТИ on a pseudo-terminal and the dispatch server simulator's UDP side:
// the status lines, packets out and in, lost and late packets, the jitter
// buffer, and the recording.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "intercom/central_dispatch.h"
#include "intercom/remote_talk.h"
#include "intercom/vti_thread.h"
#include "link/serial_log.h"
#include "platform/ticks.h"
#include "audio/g711.h"
#include "sim/cdp_server_sim.h"
#include "sim/fake_pcm_device.h"
#include "sim/vti_sim.h"
#include "support/vti_line_test.h"
#include "locked_vti_window.h"
#include "support/event_pump.h"

namespace {

using intercom::ThreadVti;

constexpr int kServerTalkCom = 49;

class ServerTalkWindow final : public testsupport::LockedVtiWindow {
 public:
  void PostCdpLine(const std::string& line) override {
    lines.push_back(line);
    if (on_line) on_line(line);
  }
  bool CdpWindowOpen() override { return cdp_open; }

  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines;
  }
  size_t Count(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const auto& m : messages)
      if (m.rfind(prefix, 0) == 0) ++n;
    return n;
  }
  bool HasLine(const std::string& line) {
    for (const auto& l : Lines())
      if (l == line) return true;
    return false;
  }

  std::vector<std::string> lines;
  bool cdp_open = true;
  // What the dispatch server does as it reads a status line.
  std::function<void(const std::string&)> on_line;
};

template <class Pred>
bool WaitTalk(Pred pred) {
  return testsupport::WaitUntil(pred);
}

class ServerTalkTest : public testsupport::VtiLineTest<kServerTalkCom> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(VtiLineTest::SetUp());
    ASSERT_TRUE(server_.ok());
    worker_ = std::make_unique<ThreadVti>(300, kServerTalkCom);
    worker_->connection = &connection_;
    worker_->window = &window_;
    worker_->log = &log_;
    worker_->retries = 2;
    worker_->work_dir = dir_.path();
    intercom::VtiTalkSettings settings;
    settings.server = "127.0.0.1";
    settings.udp_port = server_.UdpPort();
    settings.packet_size = 256;
    settings.jitter = 400 * 8 / 8;  // 400 samples: held back as 768
    worker_->talk.SetSettings(settings);
    ASSERT_TRUE(connection_.AdapterOpen(kServerTalkCom, 11, 0, 0, 0));
  }
  void TearDown() override {
    worker_->Terminate();
    if (runner_.joinable()) runner_.join();
    worker_.reset();
    pty_.StopPeer();
    intercom::FastKeepAlive = false;
  }
  void Start(uint8_t address) {
    worker_->tasks.AddTaskAt(40, address);
    runner_ = std::thread([this] { worker_->RunTasks(); });
  }
  void Finish() {
    if (runner_.joinable()) runner_.join();
  }
  size_t StreamSize() {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    return vti_.stream.size();
  }
  std::vector<uint8_t> Stream() {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    return vti_.stream;
  }

  sim::CdpServerSim server_;
  SERIAL_LOG log_{dir_.File("Vti.log")};
  ServerTalkWindow window_;
  std::unique_ptr<ThreadVti> worker_;
  std::thread runner_;
};

std::vector<uint8_t> Audio(size_t n, uint8_t seed) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(0x30 + (i * 7 + seed) % 0x50);  // no 0x1B, no 0xFF
  return bytes;
}

TEST_F(ServerTalkTest, StatusLinesPacketsJitterAndRecording) {
  {
    auto settings = worker_->talk.Settings();
    settings.save = true;
    worker_->talk.SetSettings(settings);
  }
  Start(5);
  ASSERT_TRUE(WaitTalk([&] { return window_.HasLine("201 OK"); }));
  EXPECT_TRUE(intercom::FastKeepAlive.load());
  // The panel speaks: 256 bytes become packet 0.
  ASSERT_TRUE(pty_.SendFromPeer(Audio(256, 1)));
  ASSERT_TRUE(server_.WaitForDatagrams(1, testsupport::kHungTestMs));
  const auto sent = server_.Datagrams();
  ASSERT_EQ(sent[0].size(), 258u);
  EXPECT_EQ(sent[0][0], 0);
  EXPECT_EQ(sent[0][1], 0);
  EXPECT_EQ(std::vector<uint8_t>(sent[0].begin() + 2, sent[0].end()), Audio(256, 1));

  // "ESC to PU": the server speaks; packets 0, 1, 3.
  ASSERT_TRUE(pty_.SendFromPeer({0x1B, 0x00}));
  ASSERT_TRUE(WaitTalk([&] { return window_.HasLine("203 OK"); }));
  const size_t before = StreamSize();
  ASSERT_TRUE(server_.SendPacket(0, Audio(256, 10)));
  ASSERT_TRUE(server_.SendPacket(1, Audio(256, 11)));
  ASSERT_TRUE(WaitTalk([&] { return worker_->talk.received->Count == 2; }));
  // The unit asks for a block: nothing plays before 768 bytes are held.
  ASSERT_TRUE(pty_.SendFromPeer({0x90}));
  sys::Sleep(200);
  EXPECT_EQ(StreamSize(), before);
  ASSERT_TRUE(server_.SendPacket(3, Audio(256, 13)));
  ASSERT_TRUE(WaitTalk([&] { return StreamSize() == before + 256; }));
  const auto stream = Stream();
  EXPECT_EQ(std::vector<uint8_t>(stream.begin() + static_cast<long>(before), stream.end()), Audio(256, 10));
  EXPECT_EQ(window_.Count("Номер пакета:"), 1u);
  EXPECT_EQ(worker_->talk.received->LostCount, 1u);
  EXPECT_EQ(worker_->talk.received->LateCount, 0u);

  // "ESC from PU", then "ESC to PU" again: 0, 2, 1 give one lost, one late.
  ASSERT_TRUE(pty_.SendFromPeer({0x1B, 0x01}));
  ASSERT_TRUE(WaitTalk([&] { return window_.HasLine("204 OK"); }));
  ASSERT_TRUE(pty_.SendFromPeer({0x1B, 0x00}));
  ASSERT_TRUE(WaitTalk([&] {
    size_t n = 0;
    for (const auto& l : window_.Lines()) n += l == "203 OK";
    return n == 2;
  }));
  for (uint16_t number : {0, 2, 1}) ASSERT_TRUE(server_.SendPacket(number, Audio(256, 20)));
  ASSERT_TRUE(WaitTalk([&] { return worker_->talk.received->Count == 3; }));
  EXPECT_EQ(worker_->talk.received->LostCount, 1u);
  EXPECT_EQ(worker_->talk.received->LateCount, 1u);

  // The controller ends the talk.
  ASSERT_TRUE(pty_.SendFromPeer({0x1B, 0x02}));
  Finish();
  const auto lines = window_.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "201 OK");
  EXPECT_EQ(lines.back(), "205 OK");
  EXPECT_FALSE(intercom::FastKeepAlive.load());
  int wavs = 0, raws = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("Rec_", 0) == 0 && entry.path().extension() == ".wav") ++wavs;
    if (entry.path().extension() == ".raw") ++raws;
  }
  EXPECT_EQ(wavs, 1);
  EXPECT_EQ(raws, 0);
  EXPECT_FALSE(worker_->talk.last_wav.empty());
}

// The server starts speaking the moment it reads "203 OK": its first
// packets are already in the socket when the worker goes on, and none of
// them is purged or counted away.
TEST_F(ServerTalkTest, AServerThatSpeaksOnTheDirectionStatusLosesNoPacket) {
  window_.on_line = [this](const std::string& line) {
    if (line != "203 OK") return;
    EXPECT_TRUE(server_.SendPacket(0, Audio(256, 30)));
    EXPECT_TRUE(server_.SendPacket(1, Audio(256, 31)));
  };
  Start(5);
  ASSERT_TRUE(WaitTalk([&] { return window_.HasLine("201 OK"); }));
  // The panel speaks first: the server learns from its packet where to send.
  ASSERT_TRUE(pty_.SendFromPeer(Audio(256, 1)));
  ASSERT_TRUE(server_.WaitForDatagrams(1, testsupport::kHungTestMs));
  ASSERT_TRUE(pty_.SendFromPeer({0x1B, 0x00}));
  ASSERT_TRUE(WaitTalk([&] { return worker_->talk.received->Count == 2; }))
      << "received " << worker_->talk.received->Count;
  EXPECT_EQ(worker_->talk.received->LostCount, 0u);
  EXPECT_EQ(worker_->talk.received->LateCount, 0u);
  ASSERT_TRUE(pty_.SendFromPeer({0x1B, 0x02}));
  Finish();
  EXPECT_EQ(window_.Lines().back(), "205 OK");
}

TEST_F(ServerTalkTest, RefusalsBeforeTheTalk) {
  window_.cdp_open = false;
  Start(5);
  Finish();
  EXPECT_EQ(window_.Lines(), (std::vector<std::string>{"401 Busy"}));
  {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    vti_.stream_busy = true;
  }
  window_.cdp_open = true;
  window_.lines.clear();
  auto settings = worker_->talk.Settings();
  settings.codec = 1;
  worker_->talk.SetSettings(settings);
  Start(5);
  Finish();
  EXPECT_EQ(window_.Lines(), (std::vector<std::string>{"402 Busy"}));
  EXPECT_EQ(window_.Count("ВТИ занят !.."), 1u);
  {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    vti_.fault = sim::VtiSim::Fault::kSilent;
  }
  window_.lines.clear();
  Start(5);
  Finish();
  EXPECT_EQ(window_.Lines(), (std::vector<std::string>{"402 VTI"}));
}

TEST_F(ServerTalkTest, G726PacketsCarryTwoSamplesAByteAndRequestsSteerTheTalk) {
  auto settings = worker_->talk.Settings();
  settings.codec = 1;
  worker_->talk.SetSettings(settings);
  Start(5);
  ASSERT_TRUE(WaitTalk([&] { return window_.HasLine("202 OK"); }));
  ASSERT_TRUE(pty_.SendFromPeer(Audio(512, 3)));
  ASSERT_TRUE(server_.WaitForDatagrams(1, testsupport::kHungTestMs));
  EXPECT_EQ(server_.Datagrams()[0].size(), 258u);
  // 0x55 while the panel speaks is refused.
  worker_->talk.Request(intercom::kTalkEsc55);
  ASSERT_TRUE(WaitTalk([&] { return window_.HasLine("406 Busy"); }));
  worker_->talk.Request(intercom::kTalkToPanel);
  ASSERT_TRUE(WaitTalk([&] {
    const auto s = Stream();
    return s.size() >= 2 && s[s.size() - 2] == 0x1B && s.back() == 0x00;
  }));
  worker_->talk.stop = true;
  Finish();
  EXPECT_EQ(window_.Lines().back(), "205 OK");
}

TEST(RemoteTalkTextsTest, PacketSizesAndEscReader) {
  EXPECT_EQ(intercom::VtiPacketSize(100), 1024u);
  EXPECT_EQ(intercom::VtiPacketSize(2000), 1024u);
  EXPECT_EQ(intercom::VtiPacketSize(512), 512u);
  EXPECT_EQ(intercom::VtiPacketMs(0, 256), 32);
  EXPECT_EQ(intercom::VtiPacketMs(1, 1024), 256);
  intercom::VtiEscReader reader;
  std::vector<int> out;
  for (uint8_t in : {0x10, 0x1B, 0x1B, 0x1B, 0x01, 0x20}) {
    uint8_t byte = 0;
    int esc = -1;
    if (reader.Take(in, byte, esc)) out.push_back(byte);
    else if (esc >= 0) out.push_back(1000 + esc);
  }
  EXPECT_EQ(out, (std::vector<int>{0x10, 0x1B, 1001, 0x20}));
  intercom::VtiMonitorRing ring;
  ring.Write(std::vector<uint8_t>(3000, 1));
  EXPECT_EQ(ring.Count(), 2047u);
  uint8_t block[256];
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(ring.Read(block, 256));
  EXPECT_EQ(ring.Count(), 255u);
  EXPECT_FALSE(ring.Read(block, 256));
}

}  // namespace

namespace {

// Job 39: the panel's audio to the PC's speaker, the microphone to the panel.
TEST_F(ServerTalkTest, RemoteTalkWithTheSoundCard) {
  sim::FakeSoundCard card(1, 1 << 20);
  worker_->tasks.AddTaskAt(39, 5);
  runner_ = std::thread([this] { worker_->RunTasks(); });
  ASSERT_TRUE(WaitTalk([&] { return window_.Count("Начался разговор") == 1; }));
  // The panel speaks: after 2048 bytes held back the speaker plays.
  ASSERT_TRUE(pty_.SendFromPeer(Audio(2048 + 512, 5)));
  ASSERT_TRUE(WaitTalk([&] { return card.PlayedByAll().size() >= 2 * 512; }))
      << "512 panel samples after the 2048 held back";
  // The microphone is heard while the panel speaks; after "ESC to PU" its
  // last 256 samples go to the panel again, one block a request.
  ASSERT_TRUE(WaitTalk([&] { return card.source() != nullptr; }));
  std::vector<uint8_t> mic(2 * 1024);
  for (size_t i = 0; i < mic.size(); i += 2) mic[i] = 0x40;  // 64
  card.source()->Capture(mic);
  sys::Sleep(100);
  ASSERT_TRUE(pty_.SendFromPeer({0x1B, 0x00}));
  ASSERT_TRUE(WaitTalk([&] { return !worker_->talk.listening.load(); }));
  const size_t before = StreamSize();
  ASSERT_TRUE(pty_.SendFromPeer({0x90}));
  ASSERT_TRUE(WaitTalk([&] { return StreamSize() >= before + 256; }));
  const auto stream = Stream();
  EXPECT_EQ(stream[before], audio::LinearToMulaw(64));
  EXPECT_EQ(stream[before + 255], audio::LinearToMulaw(64));
  ASSERT_TRUE(pty_.SendFromPeer({0x1B, 0x02}));
  Finish();
  EXPECT_EQ(window_.Count("ESC BREAK"), 1u);
  EXPECT_EQ(window_.Count("Разговор завершён"), 1u);
}

// The talk window turns the recording on and off while the talk runs: each
// turn-off leaves one WAV file of what was recorded and no raw file.
TEST_F(ServerTalkTest, RemoteTalkRecordingIsTurnedOnAndOffWhileItRuns) {
  sim::FakeSoundCard card(1, 1 << 20);
  worker_->tasks.AddTaskAt(39, 5);
  runner_ = std::thread([this] { worker_->RunTasks(); });
  ASSERT_TRUE(WaitTalk([&] { return window_.Count("Начался разговор") == 1; }));
  const auto files = [&](const char* extension) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
      if (entry.path().filename().string().rfind("Rec_", 0) == 0 && entry.path().extension() == extension)
        found.push_back(entry.path());
    return found;
  };
  worker_->talk.save = true;
  ASSERT_TRUE(WaitTalk([&] { return files(".raw").size() == 1; }));
  const auto raw = files(".raw").front();
  ASSERT_TRUE(pty_.SendFromPeer(Audio(2048 + 512, 5)));
  ASSERT_TRUE(WaitTalk([&] {
    std::error_code ec;
    return std::filesystem::file_size(raw, ec) == 2048 + 512;
  }));
  worker_->talk.save = false;
  ASSERT_TRUE(WaitTalk([&] { return files(".raw").empty() && files(".wav").size() == 1; }));
  // 16-bit samples after the header (its format chunk of 18 bytes).
  EXPECT_EQ(std::filesystem::file_size(files(".wav").front()), 46u + 2 * (2048 + 512));
  ASSERT_TRUE(pty_.SendFromPeer({0x1B, 0x02}));
  Finish();
  EXPECT_EQ(files(".wav").size(), 1u);
  EXPECT_TRUE(files(".raw").empty());
  EXPECT_EQ(worker_->talk.last_wav, files(".wav").front().string());
}

// A talk that never ends: its recording stops at the raw file's bound (the
// talk before stands as a sparse file), is turned into its WAV file, is told
// once naming the file, and is not begun again by the next pass.
TEST_F(ServerTalkTest, ARecordingStopsAtItsBoundWithOneMessageNamingTheFile) {
  sim::FakeSoundCard card(1, 1 << 20);
  worker_->tasks.AddTaskAt(39, 5);
  runner_ = std::thread([this] { worker_->RunTasks(); });
  ASSERT_TRUE(WaitTalk([&] { return window_.Count("Начался разговор") == 1; }));
  const auto files = [&](const char* extension) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
      if (entry.path().filename().string().rfind("Rec_", 0) == 0 && entry.path().extension() == extension)
        found.push_back(entry.path());
    return found;
  };
  worker_->talk.save = true;
  ASSERT_TRUE(WaitTalk([&] { return files(".raw").size() == 1; }));
  const auto raw = files(".raw").front();
  std::filesystem::resize_file(raw, intercom::kTalkRecordingLimit - 1000);
  ASSERT_TRUE(pty_.SendFromPeer(Audio(2048 + 512, 5)));
  const std::string told = intercom::TalkRecordingFullText(raw.string(), 5);
  ASSERT_TRUE(WaitTalk([&] { return window_.Count(told) == 1 && files(".raw").empty() && files(".wav").size() == 1; }))
      << told;
  EXPECT_FALSE(worker_->talk.save.load());
  // Three blocks of 256 bytes found room; the WAV file holds them.
  EXPECT_EQ(std::filesystem::file_size(files(".wav").front()),
            46u + 2 * (intercom::kTalkRecordingLimit - 1000 + 3 * 256));
  ASSERT_TRUE(pty_.SendFromPeer(Audio(2048, 5)));
  ASSERT_TRUE(pty_.SendFromPeer({0x1B, 0x02}));
  Finish();
  EXPECT_EQ(window_.Count(told), 1u);
  EXPECT_TRUE(files(".raw").empty());
}

// A recording file that cannot be made is reported once and not asked for
// again at every pass of the talk.
TEST_F(ServerTalkTest, ARecordingThatCannotBeMadeIsReportedOnce) {
  {
    auto settings = worker_->talk.Settings();
    settings.save = true;
    worker_->talk.SetSettings(settings);
  }
  worker_->work_dir = dir_.File("no such folder");
  Start(5);
  ASSERT_TRUE(WaitTalk([&] { return window_.HasLine("201 OK"); }));
  EXPECT_FALSE(worker_->talk.save.load());
  ASSERT_TRUE(pty_.SendFromPeer(Audio(512, 3)));
  ASSERT_TRUE(server_.WaitForDatagrams(2, testsupport::kHungTestMs));
  ASSERT_TRUE(pty_.SendFromPeer({0x1B, 0x02}));
  Finish();
  EXPECT_EQ(window_.Count("Не удалось создать файл"), 1u);
}

TEST_F(ServerTalkTest, RemoteTalkWithoutASoundCard) {
  worker_->tasks.AddTaskAt(39, 5);
  runner_ = std::thread([this] { worker_->RunTasks(); });
  Finish();
  EXPECT_EQ(window_.Count("Нет устройства записи звука..."), 1u);
  std::lock_guard<std::mutex> lock(vti_.mutex);
  EXPECT_TRUE(vti_.heard.empty());
}

}  // namespace
