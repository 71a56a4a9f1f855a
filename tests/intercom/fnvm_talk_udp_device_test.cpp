// A talk through an FNV-M controller reached over UDP (the FNV-ME kind: the
// stream's bytes travel as datagrams) against the controller's stream
// simulator on a loopback UDP port, with a fake sound card.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "audio/g711.h"
#include "controllers/fnv_m_connection.h"
#include "controllers/udp_connection.h"
#include "intercom/fnvm_talk.h"
#include "sim/controller_sim.h"
#include "sim/fake_pcm_device.h"
#include "sim/fnvm_stream_sim.h"
#include "support/event_pump.h"
#include "support/loopback_peers.h"
#include "support/temp_dir.h"

namespace fnvm_talk_udp_device_test {

using Clock = std::chrono::steady_clock;

template <typename F>
bool WaitFor(F done) {
  return testsupport::WaitUntil([&] { return static_cast<bool>(done()); });
}

TEST(FnvmTalkUdp, ConnectsListensPlaysEscapedAudioAndCarriesLineCommands) {
  sim::FnvmStreamSim unit;
  unit.SetLineResults(0x12, 0x34);
  // An empty reply from the simulator becomes no datagram at all, not one of zero length; any
  // other reply goes back whole as a single datagram.
  testsupport::LoopbackUdpPeer peer([&](const testsupport::Bytes& datagram) -> std::vector<testsupport::Bytes> {
    const auto answer = unit.Feed(datagram);
    if (answer.empty()) return {};
    return {answer};
  });
  sim::FakeSoundCard card(1, 1 << 20);
  testsupport::TempDir dir;
  TFNV_MConnection connection(
      "0", controllers::MakeNetworkTextPort("127.0.0.1," + std::to_string(peer.port()) + ",1000",
                                            controllers::NetworkTextForm::kPortTimeout));
  ASSERT_TRUE(connection.Open());
  // The talk holds a pointer to the connection, so it is declared after it and destroyed before
  // it.
  intercom::TFnvmAudioThread talk(&connection, 7, 1);
  talk.AutoSwitch = false;
  talk.SetRecordingFolder(dir.path());
  talk.Resume();
  ASSERT_TRUE(WaitFor([&] { return talk.Listening(); }));
  // The last byte is the sum of the four before it, cut to eight bits: 0xFE + 1 + 7 + 1 = 0x107,
  // sent as 0x07.
  EXPECT_EQ(unit.Frames()[0].bytes, (std::vector<uint8_t>{0xFE, 1, 7, 1, static_cast<uint8_t>(0xFE + 1 + 7 + 1)}));
  // The unit's audio, one datagram per 256 bytes, with a 0x1B among it.
  std::vector<uint8_t> audio(3072, 0xFF);
  audio[5] = 0x1B;
  for (size_t at = 0; at < audio.size(); at += 256) {
    const std::vector<uint8_t> piece(audio.begin() + at, audio.begin() + at + 256);
    // The peer knows where to send only from a datagram it has received, so the wait for
    // Listening() must come first.
    ASSERT_TRUE(peer.SendToLastSender(sim::FnvmStreamSim::UnitAudio(piece)));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Each mu-law byte becomes a 16-bit sample, so 512 played bytes are 256 samples. Byte 5 of the
  // audio, the 0x1B, is then at played[10] and played[11], low byte first.
  ASSERT_TRUE(WaitFor([&] { return card.PlayedByAll().size() >= 512; }));
  const auto played = card.PlayedByAll();
  EXPECT_EQ(static_cast<int16_t>(played[10] | (played[11] << 8)), audio::MulawToLinear(0x1B));
  EXPECT_EQ(static_cast<int16_t>(played[0] | (played[1] << 8)), 0);
  ASSERT_TRUE(talk.QueueLineCommand(7, 8, 1));
  ASSERT_TRUE(WaitFor([&] { return talk.AnswerReady(); }));
  EXPECT_EQ(talk.Answer()[3], 0x12);
  // The worker has to be finished before the simulator's mode is read, as the stop is part of how
  // the talk ends.
  talk.TerminateAndWait();
  EXPECT_EQ(unit.CurrentMode(), sim::FnvmStreamSim::Mode::kStopped);
}

}  // namespace fnvm_talk_udp_device_test
