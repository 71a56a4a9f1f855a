// The multi-stream terminal's lines and its worker on loopback streams.

#include "network/multi_term.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "support/event_pump.h"
#include "support/loopback_peers.h"
#include "support/qt_app.h"

namespace {

TEST(MultiTermLines, DatagramMessageAndPort) {
  const uint8_t bytes[] = {0x41, 0x0D, 0x42};
  const std::array<std::string, 3> lines = network::MultiTermDataLines(2, 75250, bytes);
  EXPECT_EQ(lines[0], "2: 01:15.250 >");
  EXPECT_EQ(lines[1], "  41 0D 42 ");
  EXPECT_EQ(lines[2], "  A     B  ");
  EXPECT_EQ(network::MultiTermDataLines(4, 3600000 + 59999, {})[0], "4: 60:59.999 >");
  // A byte above 127 is its character of code page 1251, one character
  // under its digits like any other.
  const uint8_t cyrillic[] = {0xCF, 0xD3, 0x31, 0xFF, 0x98};
  const std::array<std::string, 3> russian = network::MultiTermDataLines(1, 0, cyrillic);
  EXPECT_EQ(russian[1], "  CF D3 31 FF 98 ");
  EXPECT_EQ(russian[2], "  П  У  1  я  ?  ");  // 0x98 has no character
  EXPECT_EQ(network::MultiTermMessageLine(1, 1234, "Не удалось прочитать len=9"), "1:1234>Не удалось прочитать len=9");
  // Only the bytes that fit the view: a longer datagram says it goes on.
  const uint8_t five[] = {0x30, 0x31, 0x32, 0x33, 0x34};
  const std::array<std::string, 3> cut = network::MultiTermDataLines(1, 0, five, 3);
  EXPECT_EQ(cut[1], "  30 31 32 …");
  EXPECT_EQ(cut[2], "  0  1  2  ");
  EXPECT_EQ(network::MultiTermDataLines(1, 0, five, 5)[1], "  30 31 32 33 34 ");
  EXPECT_EQ(network::MultiTermDroppedText(17), "Пропущено пакетов: 17");
}

// A frame's typed port is a whole number 1..65535 (empty: the default);
// anything else is refused, never read as the default or its leading digits.
TEST(MultiTermPort, ATypedPortIsTakenWholeOrRefused) {
  const struct {
    const char* text;
    std::optional<uint16_t> port;
  } cases[] = {{"", 4001},        {"  ", 4001},          {" 5000 ", 5000},     {"1", 1},
               {"65535", 65535},  {"0", std::nullopt},   {"x1", std::nullopt}, {"5000x", std::nullopt},
               {"70000", std::nullopt}, {"-1", std::nullopt}, {"50 00", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(network::MultiTermPortOf(c.text), c.port) << c.text;
}

TEST(MultiTermThread, StreamsOpenReceiveAndClose) {
  testsupport::EnsureApp();
  testsupport::LoopbackUdpPeer adapter(testsupport::SilentHandler);
  std::vector<std::pair<int, network::StreamState>> states;
  std::vector<std::pair<int, std::vector<uint8_t>>> data;
  network::MultiTermHandlers h;
  h.state = [&](int stream, network::StreamState s) { states.emplace_back(stream, s); };
  h.data = [&](int stream, const std::vector<uint8_t>& bytes) { data.emplace_back(stream, bytes); };
  auto thread = std::make_unique<network::TMultiTermThread>("127.0.0.1", h);
  thread->SetStream(1, "127.0.0.1", adapter.port());
  thread->SetStream(2, "no-such-host.invalid", 4001);
  thread->SetStream(7, "127.0.0.1", adapter.port());  // ignored
  thread->Start();
  // The byte "1" at opening tells the adapter where to send.
  ASSERT_TRUE(adapter.WaitForDatagrams(1, testsupport::kHungTestMs));
  EXPECT_EQ(adapter.Received().front(), testsupport::Bytes({'1'}));
  ASSERT_TRUE(adapter.SendToLastSender({0x41, 0x0D, 0x42}));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !data.empty(); }));
  EXPECT_EQ(data.front().first, 1);
  EXPECT_EQ(data.front().second, (std::vector<uint8_t>{0x41, 0x0D, 0x42}));
  EXPECT_EQ(thread->Counters[1].load(), 1u);
  thread->ResetCounters();
  EXPECT_EQ(thread->Counters[1].load(), 0u);
  thread->TerminateAndWait();
  testsupport::PumpEventsUntil([&] { return states.size() >= 6; });
  const auto has = [&](int stream, network::StreamState s) {
    return std::find(states.begin(), states.end(), std::make_pair(stream, s)) != states.end();
  };
  EXPECT_TRUE(has(1, network::StreamState::kOpen));
  EXPECT_TRUE(has(2, network::StreamState::kFailed));
  EXPECT_TRUE(has(1, network::StreamState::kClosed));
  EXPECT_FALSE(has(0, network::StreamState::kOpen));
}

// A peer that never stops while the window's thread is busy: what waits
// for the window stays within the mailbox's bounds, every datagram is
// counted, the ones that found the mailbox full are counted as dropped,
// and the window hears how many once it catches up.
TEST(MultiTermThread, AFloodWaitsBoundedAndTheDroppedAreCounted) {
  testsupport::EnsureApp();
  testsupport::LoopbackUdpPeer adapter(testsupport::SilentHandler);
  size_t shown = 0;
  std::vector<std::string> messages;
  network::MultiTermHandlers h;
  h.data = [&](int, const std::vector<uint8_t>&) { ++shown; };
  h.message = [&](int stream, const std::string& text) { messages.push_back(std::to_string(stream) + ":" + text); };
  auto thread = std::make_unique<network::TMultiTermThread>("127.0.0.1", h);
  thread->SetStream(0, "127.0.0.1", adapter.port());
  thread->Start();
  ASSERT_TRUE(adapter.WaitForDatagrams(1, testsupport::kHungTestMs));
  // The window's thread takes no events meanwhile: 2000 datagrams of 2 KB
  // (4 MB, four times the mailbox), in steps of 20 that the worker has
  // counted before the next (so the kernel's buffer never drops one).
  const testsupport::Bytes datagram(2048, 0x55);
  constexpr uint32_t kSent = 2000;
  for (uint32_t i = 1; i <= kSent; ++i) {
    ASSERT_TRUE(adapter.SendToLastSender(datagram));
    if (i % 20 == 0) ASSERT_TRUE(testsupport::WaitUntil([&] { return thread->Counters[0].load() == i; }));
  }
  EXPECT_LE(thread->QueuedReportsHighWater(), network::kMultiTermQueuedReports);
  EXPECT_LE(thread->QueuedBytesHighWater(), network::kMultiTermQueuedBytes);
  const uint32_t counted = thread->Counters[0].load();
  EXPECT_EQ(counted, kSent);
  const uint32_t dropped = thread->Dropped[0].load();
  EXPECT_GT(dropped, 0u);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !messages.empty(); }));
  EXPECT_EQ(shown + dropped, counted);
  EXPECT_EQ(messages, std::vector<std::string>{"0:" + network::MultiTermDroppedText(dropped)});
  thread->TerminateAndWait();
}

}  // namespace
