// The send path: routes, the retransmitter envelope, the CRC, server lines,
// periodic packets and the receiver's frequency.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "radio/packet_format.h"
#include "radio/radio_requests.h"
#include "radio/send_path.h"

namespace {

// Sends packets through a RadioSendPath whose receiver and server clients are in-memory fakes. The
// route decides the way: a local one leads to the receiver found by its source number, which
// records raw bytes, and a server one to the client of that name, which records a text line.
// SendPathBench joins these through callbacks, with a Sleep that only counts, so waiting loops end
// at once. A test sets the fakes' counters and flags before a call, then reads what was recorded,
// shown or marked.
class FakeTdveSender final : public radio::TdveSender {
 public:
  explicit FakeTdveSender(uint8_t index) : index_(index) {}
  uint8_t ReceiverIndex() const override { return index_; }
  bool PacketWaiting() const override { return waiting_for > 0 ? (--waiting_for, true) : false; }
  bool Send(std::span<const uint8_t> packet, uint8_t channel) override {
    sent.emplace_back(packet.begin(), packet.end());
    channels.push_back(channel);
    return !periodic_running;
  }
  bool StartPeriodic(std::span<const uint8_t> packet, uint8_t, uint16_t period, uint16_t wake) override {
    if (periodic_refusals > 0) {
      --periodic_refusals;
      return false;
    }
    periodic.assign(packet.begin(), packet.end());
    period_word = period;
    wake_word = wake;
    return true;
  }
  bool IsPaused() const override { return false; }
  void SetPauseRequest(bool on) override { pause_request = on; }
  bool PauseAcknowledged() const override { return pause_request && acknowledges; }
  void SetLineAddress(uint8_t a) override { line_address = a; }
  bool BlockCommand(uint8_t data, uint8_t command) override {
    commands.emplace_back(command, data);
    return fail_commands == 0 || --fail_commands == 0 ? true : false;
  }

  mutable int waiting_for = 0;
  // Tries of StartPeriodic refused before one is taken (a periodic packet
  // still running, or being stopped).
  int periodic_refusals = 0;
  bool periodic_running = false;
  bool pause_request = false;
  bool acknowledges = true;
  int fail_commands = 0;
  uint8_t line_address = 0;
  uint16_t period_word = 0, wake_word = 0;
  std::vector<std::vector<uint8_t>> sent;
  std::vector<uint8_t> channels;
  std::vector<uint8_t> periodic;
  std::vector<std::pair<uint8_t, uint8_t>> commands;

 private:
  uint8_t index_;
};

// A refused line is not recorded, whereas the receiver fake records a packet even when it refuses
// it; after a refusal, check the result, status or marks rather than the receiver's sent list.
class FakeRadioClient final : public radio::RadioClientSender {
 public:
  FakeRadioClient(std::string name, bool full) : name_(std::move(name)), full_(full) {}
  std::string EntryName() const override { return name_; }
  bool HasFullAccess() const override { return full_; }
  bool QueueSend(std::string_view line) override {
    if (!takes) return false;
    lines.emplace_back(line);
    return true;
  }
  bool takes = true;
  std::vector<std::string> lines;

 private:
  std::string name_;
  bool full_;
};

// The callbacks point at the fakes beside them, so the bench must not be moved or copied. The path
// is declared last and thus destroyed first, while the fakes still exist.
struct SendPathBench {
  FakeTdveSender main{2};
  FakeRadioClient full{"srv", true};
  FakeRadioClient read_only{"ro", false};
  std::map<uint32_t, uint8_t> zones;
  std::vector<std::pair<uint8_t, uint32_t>> marks;
  std::vector<std::string> log;
  int naps = 0;
  radio::RadioSendPath path;

  SendPathBench() {
    // With a countdown above zero the path refuses every send, so tests of anything else need it
    // at zero first.
    path.busy_countdown = 0;
    // Must match the one number FindReceiver knows, or default routes would find no receiver.
    path.default_source = 2;
    // Reaches the receiver as the channel of a default-route send, which is why tests expect 5
    // there.
    path.line_address = 5;
    path.FindReceiver = [this](uint8_t s) -> radio::TdveSender* { return s == 2 ? &main : nullptr; };
    path.FindClient = [this](std::string_view n) -> radio::RadioClientSender* {
      if (n == "srv") return &full;
      if (n == "ro") return &read_only;
      return nullptr;
    };
    // Looks before indexing, since operator[] would create the entry; 0 means no tile, and the
    // envelope then carries 255.
    path.RetransZoneOf = [this](const BLOCK_ID& id) { return zones.count(id.Value()) ? zones[id.Value()] : 0; };
    path.MarkGraph = [this](uint8_t v, uint32_t m) { marks.emplace_back(v, m); };
    // Counts the waits instead of waiting, so naps tells how often a loop went round.
    path.Sleep = [this](int) { ++naps; };
  }
};

// Names must be shorter than their fields: strncpy pads a short one with zeros, but the last byte
// of each field is never written here.
TTDVE ServerRoute(const char* server, const char* tdve) {
  TTDVE r;
  r.Source = radio::kServerSource;
  std::strncpy(r.ServerName, server, sizeof r.ServerName - 1);
  std::strncpy(r.TdveName, tdve, sizeof r.TdveName - 1);
  return r;
}

}  // namespace

TEST(RadioSendPath, NothingLeavesWhileTheBusyCountdownRuns) {
  SendPathBench b;
  b.path.busy_countdown = 30;
  std::vector<uint8_t> p = {4, 'y', 0, 0};
  EXPECT_FALSE(b.path.SendPacket(b.path.DefaultSendInfo(), p, 4, radio::ClearRetransAddr()));
  EXPECT_FALSE(b.path.SendPacket(ServerRoute("srv", "T1"), p, 4, radio::ClearRetransAddr()));
  EXPECT_FALSE(b.path.StartPeriodicPacket(b.path.DefaultSendInfo(), p, 0xE14D));
  EXPECT_TRUE(b.main.sent.empty());
  EXPECT_TRUE(b.full.lines.empty());
}

TEST(RadioSendPath, RetransmitterEnvelopeTakesTheTileZoneElse255) {
  for (const bool with_tile : {true, false}) {
    SendPathBench b;
    if (with_tile) b.zones[5 + (21u << 16)] = 3;
    std::vector<uint8_t> p(13, 0x11);
    p[0] = 13;
    // Zone 0 leaves the choice to the tile, and the empty route falls back to the default
    // receiver.
    ASSERT_TRUE(b.path.SendPacket(TTDVE{}, p, 13, radio::MakeRetransAddr(5 + (21u << 16), 0)));
    ASSERT_EQ(b.main.sent.size(), 1u);
    const auto& out = b.main.sent[0];
    // The envelope adds 12 bytes to the 13 of the inner packet.
    ASSERT_EQ(out.size(), 25u);
    EXPECT_EQ(out[0], 25);
    EXPECT_EQ(out[1], 'r');
    // The id 5 + (21 << 16) goes low byte first as 5, 0, 0x15, and stands in the envelope twice,
    // at bytes 2 and 6.
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 2, out.begin() + 5), (std::vector<uint8_t>{5, 0, 0x15}));
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 6, out.begin() + 9), (std::vector<uint8_t>{5, 0, 0x15}));
    EXPECT_EQ(out[9], with_tile ? 3 : 255);
    EXPECT_TRUE(radio::CheckPacketCrc(out));
    EXPECT_EQ(b.main.channels[0], 5);  // the default route's line address
    EXPECT_EQ(b.marks.size(), 3u);
  }
}

TEST(RadioSendPath, UnwrappedPacketGetsItsCrcInTheCallersBuffer) {
  SendPathBench b;
  // The length 6 counts the CRC, so the final 0x00 only reserves its place and is overwritten in p
  // itself.
  std::vector<uint8_t> p = {6, 'y', 1, 2, 3, 0x00};
  ASSERT_TRUE(b.path.SendPacket(b.path.DefaultSendInfo(), p, 6, radio::ClearRetransAddr()));
  EXPECT_TRUE(radio::CheckPacketCrc(p));
  EXPECT_EQ(b.main.sent[0], p);
}

TEST(RadioSendPath, BusyReceiverIsWaitedForAboutASecondThenGivenUp) {
  SendPathBench b;
  std::vector<uint8_t> p = {4, 'y', 0, 0};
  // The fake answers busy 50 times and then free, which costs one nap per busy answer.
  b.main.waiting_for = 50;
  EXPECT_TRUE(b.path.SendPacket(b.path.DefaultSendInfo(), p, 4, radio::ClearRetransAddr()));
  EXPECT_EQ(b.naps, 50);
  b.naps = 0;
  b.main.waiting_for = 1000;
  EXPECT_FALSE(b.path.SendPacket(b.path.DefaultSendInfo(), p, 4, radio::ClearRetransAddr()));
  // The wait is bounded: after 201 naps the path gives up although the fake would still report
  // busy.
  EXPECT_EQ(b.naps, 201);
  // No receiver for the route's site.
  TTDVE other;
  other.Source = 7;
  other.Address = 3;
  EXPECT_FALSE(b.path.SendPacket(other, p, 4, radio::ClearRetransAddr()));
}

TEST(RadioSendPath, ServerRouteSendsTextOnlyWithFullAccess) {
  SendPathBench b;
  std::vector<uint8_t> p = {4, 'y', 0xAB, 0x01};
  // The retransmitter address adds no envelope on a server route: the line holds just the four
  // bytes of p in hex, 0x79 being 'y'.
  ASSERT_TRUE(b.path.SendPacket(ServerRoute("srv", "Этаж2"), p, 4, radio::MakeRetransAddr(5, 1)));
  ASSERT_EQ(b.full.lines.size(), 1u);
  EXPECT_EQ(b.full.lines[0], "TDVE=Этаж2,SEND=0479AB01\r\n");
  EXPECT_TRUE(b.main.sent.empty());
  // The client without full access is found but gets no line; the name "none" finds no client at
  // all.
  EXPECT_FALSE(b.path.SendPacket(ServerRoute("ro", "T"), p, 4, radio::ClearRetransAddr()));
  EXPECT_TRUE(b.read_only.lines.empty());
  EXPECT_FALSE(b.path.SendPacket(ServerRoute("none", "T"), p, 4, radio::ClearRetransAddr()));
}

TEST(RadioSendPath, SendLinesOfServerClients) {
  SendPathBench b;
  // Unsigned 'y': sent with its CRC set here.
  EXPECT_TRUE(b.path.HandleServerSendLine("TDVE=x,SEND=087900000000010000\r\n"));
  ASSERT_EQ(b.main.sent.size(), 1u);
  // The line carries nine bytes, but the first one gives a length of 8, so the last is dropped.
  EXPECT_EQ(b.main.sent[0].size(), 8u);
  EXPECT_TRUE(radio::CheckPacketCrc(b.main.sent[0]));

  // A signed request is sent only with the workbench's password.
  radio::RequestArea signed_other{};
  // The same request is built twice and differs only in the password that signs it, so the
  // password alone decides the result.
  radio::BuildEpromReadPacket(signed_other, 300, 6, 10, "11111111");
  const std::string other_line = "SEND=" + radio::PacketHexDigits(std::span(signed_other.data(), 13));
  EXPECT_FALSE(b.path.HandleServerSendLine(other_line));
  radio::RequestArea signed_ours{};
  radio::BuildEpromReadPacket(signed_ours, 300, 6, 10, b.path.password);
  EXPECT_TRUE(b.path.HandleServerSendLine("SEND=" + radio::PacketHexDigits(std::span(signed_ours.data(), 13))));
  // One 'y' and our own request; the one signed with the other password added nothing.
  EXPECT_EQ(b.main.sent.size(), 2u);

  // In turn: no SEND key, no digits, a lone length byte, and a length of 0x20 (32) with only three
  // bytes behind it.
  for (const char* bad : {"no send here", "SEND=", "SEND=01", "SEND=207900"}) {
    EXPECT_FALSE(b.path.HandleServerSendLine(bad)) << bad;
  }
}

TEST(RadioSendPath, PeriodicWordsFollowFirmwareAndWakeMenu) {
  SendPathBench b;
  const std::vector<uint8_t> p = {5, 0, 1, 0, 10};
  b.path.first_wake_frequency = true;
  ASSERT_TRUE(b.path.StartPeriodicPacket(TTDVE{}, p, radio::PeriodicPeriodWord(5)));
  EXPECT_EQ(b.main.period_word, 0xE140);
  EXPECT_EQ(b.main.wake_word, 0);
  b.path.first_wake_frequency = false;
  ASSERT_TRUE(b.path.StartPeriodicPacket(TTDVE{}, p, radio::PeriodicPeriodWord(4)));
  EXPECT_EQ(b.main.period_word, 0xE14D);
  // The same word that ReceiverFrequencyWord gives for 434.32; with first_wake_frequency set the
  // wake word was 0.
  EXPECT_EQ(b.main.wake_word, 1728);
}

// A periodic packet asked for just after the last one was stopped goes once
// the receiver lets go of its slot; one the receiver never takes is told
// as not sent, not shown as running.
TEST(RadioSendPath, PeriodicPacketWaitsForTheStoppedOneElseIsToldNotSent) {
  const std::vector<uint8_t> p = {5, 0, 1, 0, 10};
  // Three refusals end within the wait, so the fourth try is taken; 1000 outlast it and force the
  // failure branch.
  for (const int refusals : {3, 1000}) {
    SendPathBench b;
    std::vector<std::string> status;
    b.path.ShowStatus = [&](const std::string& text) { status.push_back(text); };
    b.path.LogLine = [&](const std::string& text) { b.log.push_back(text); };
    b.main.periodic_refusals = refusals;
    const bool started = b.path.StartPeriodicPacket(TTDVE{}, p, radio::PeriodicPeriodWord(5));
    if (refusals == 3) {
      EXPECT_TRUE(started);
      EXPECT_EQ(b.main.periodic, p);
      EXPECT_EQ(status, std::vector<std::string>{"Пакет успешно послан..."});
    } else {
      EXPECT_FALSE(started);
      // The fake stores a periodic packet only when it takes it, so empty means that no try got
      // through.
      EXPECT_TRUE(b.main.periodic.empty());
      EXPECT_EQ(status, std::vector<std::string>{"Не удается послать периодический пакет..."});
      EXPECT_LE(b.naps, 201) << "about a second of waiting, not for ever";
    }
  }
}

// A packet the receiver does not take (its periodic packet runs) or the
// server client cannot queue (not connected) is told as not sent, with no
// mark on the graph.
TEST(RadioSendPath, APacketNotTakenIsToldNotSent) {
  for (const bool by_server : {false, true}) {
    SendPathBench b;
    std::vector<std::string> status;
    b.path.ShowStatus = [&](const std::string& text) { status.push_back(text); };
    b.path.LogLine = [&](const std::string& text) { b.log.push_back(text); };
    // Both refusals are set in either round, but only the one on the chosen route matters.
    b.main.periodic_running = true;
    b.full.takes = false;
    std::vector<uint8_t> p = {4, 'y', 0, 0};
    const TTDVE route = by_server ? ServerRoute("srv", "T1") : b.path.DefaultSendInfo();
    EXPECT_FALSE(b.path.SendPacket(route, p, 4, radio::ClearRetransAddr())) << by_server;
    EXPECT_EQ(status, std::vector<std::string>{"Не удается послать пакет..."}) << by_server;
    EXPECT_TRUE(b.marks.empty()) << by_server;
    // Lifting the refusals and sending the same packet again shows that a failed send leaves
    // nothing behind that blocks the next.
    b.main.periodic_running = false;
    b.full.takes = true;
    EXPECT_TRUE(b.path.SendPacket(route, p, 4, radio::ClearRetransAddr())) << by_server;
    EXPECT_FALSE(b.marks.empty()) << by_server;
  }
}

TEST(RadioSendPath, ReceiverFrequencyWordsAndTheirWrite) {
  // Both words fit 400 steps per MHz counted from 430: 3.92 * 400 = 1568 and 4.32 * 400 = 1728.
  EXPECT_EQ(radio::ReceiverFrequencyWord(433.92), 1568);
  EXPECT_EQ(radio::ReceiverFrequencyWord(434.32), 1728);
  SendPathBench b;
  ASSERT_TRUE(b.path.SetReceiverFrequency(b.path.DefaultSendInfo(), 433.92));
  // The word 1568 is 0x0620: command 57 carries the low byte 0x20, 58 the high byte 0x06, and 59
  // follows with 0x06. The fake stores the command first, though BlockCommand takes the data
  // first.
  EXPECT_EQ(b.main.commands, (std::vector<std::pair<uint8_t, uint8_t>>{{57, 0x20}, {58, 0x06}, {59, 0x06}}));
  EXPECT_EQ(b.main.line_address, 5);
  EXPECT_FALSE(b.main.pause_request);
  b.main.commands.clear();
  // This frequency is refused before any command goes out, so the receiver keeps its old setting.
  EXPECT_FALSE(b.path.SetReceiverFrequency(b.path.DefaultSendInfo(), 430.0));
  EXPECT_TRUE(b.main.commands.empty());
  // A receiver that never pauses: the write fails after 1000 checks.
  b.main.acknowledges = false;
  b.naps = 0;
  EXPECT_FALSE(b.path.SetReceiverFrequency(b.path.DefaultSendInfo(), 433.92));
  EXPECT_EQ(b.naps, 1000);
  // The pause request is withdrawn after a failure too; left on, it would go on asking the
  // receiver to pause.
  EXPECT_FALSE(b.main.pause_request);
}

TEST(RadioSendPath, GasSensorRequestAndStreamPacketGoAtOnceThroughTheDefaultTdve) {
  SendPathBench b;
  ASSERT_TRUE(b.path.SendDynamentRequest(0, 0));
  ASSERT_EQ(b.main.sent.size(), 1u);
  EXPECT_EQ(b.main.channels[0], 5);
  // The reference points into sent and may dangle after the next send, as a growing vector moves
  // its elements; later packets are therefore read through sent again.
  const std::vector<uint8_t>& y = b.main.sent[0];
  ASSERT_EQ(y.size(), 8u);
  EXPECT_EQ(y[1], 'y');
  EXPECT_EQ(y[6], 0);
  EXPECT_EQ(y[7], radio::Crc8Maxim(y, 7));
  ASSERT_TRUE(b.path.SendDynamentRequest(300 + (21u << 16), 3));
  // 300 is 0x012C, so byte 2 holds 0x2C; the year 21 is in byte 4 and the second argument in byte
  // 6.
  EXPECT_EQ(b.main.sent[1][2], 300 & 0xFF);
  EXPECT_EQ(b.main.sent[1][4], 21);
  EXPECT_EQ(b.main.sent[1][6], 3);

  // Forty data bytes: only the first 34 go, signed with the password.
  std::vector<uint8_t> data(40);
  // Each byte holds its position counted from 1, so the value read at the end tells how many were
  // copied.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + 1);
  ASSERT_TRUE(b.path.SendStreamPacket(7 + (22u << 16), 0x42, data));
  const std::vector<uint8_t>& x = b.main.sent[2];
  ASSERT_EQ(x.size(), 46u);
  EXPECT_EQ(x[0], 46);
  EXPECT_EQ(x[1], 'x');
  EXPECT_EQ(x[10], 0x42);
  EXPECT_EQ(x[11], 1);
  // Data starts at byte 11, so byte 44 is the 34th and last; with the closing byte 45 the packet
  // is 46 long.
  EXPECT_EQ(x[44], 34);
  EXPECT_TRUE(radio::CheckPacketSignature(x, b.path.password));
  EXPECT_EQ(b.main.sent.size(), 3u);

  // Nothing while sending waits for the start-up ticks.
  b.path.busy_countdown = 3;
  EXPECT_FALSE(b.path.SendDynamentRequest(0, 0));
}
