// The ports' wait for input, through the raw serial connection, on a
// pseudo-terminal, a loopback TCP converter and a loopback UDP converter:
// it sleeps while the line is quiet, wakes when the far end sends, answers
// at once for bytes already waiting, and a TCP converter that hangs up
// does not keep the caller waiting.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "link/raw_serial_connection.h"
#include "link/remote_com.h"
#include "support/loopback_peers.h"
#include "support/pty_pair.h"
#include "support/event_pump.h"

namespace {

using testsupport::Bytes;
using WaitClock = std::chrono::steady_clock;

int64_t WaitMsSince(WaitClock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(WaitClock::now() - start).count();
}

// The three behaviours on one connection; `send` makes the far end send
// three bytes.
void CheckInputWait(TRawRS232Connection& c, const std::function<void()>& send) {
  // A quiet line: the whole wait passes, without input.
  auto start = WaitClock::now();
  EXPECT_FALSE(c.AdapterWaitInput(60));
  EXPECT_GE(WaitMsSince(start), 55);
  int32_t queued = -1;
  ASSERT_TRUE(c.AdapterGetInQueue(&queued));
  EXPECT_EQ(queued, 0);

  // Bytes sent while the wait runs end it long before its time.
  std::thread peer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    send();
  });
  start = WaitClock::now();
  const bool woke = c.AdapterWaitInput(10000);
  const int64_t waited = WaitMsSince(start);
  peer.join();
  EXPECT_TRUE(woke);
  EXPECT_LT(waited, 5000);
  ASSERT_TRUE(c.AdapterGetInQueue(&queued));
  EXPECT_GT(queued, 0);

  // Bytes already waiting: at once.
  start = WaitClock::now();
  EXPECT_TRUE(c.AdapterWaitInput(10000));
  EXPECT_LT(WaitMsSince(start), 5000);
}

TEST(PortInputWait, LocalPortOnAPseudoTerminal) {
  testsupport::PtyPair line;
  ASSERT_TRUE(line.ok());
  line.MapAsCom(45);
  TRawRS232Connection c;
  ASSERT_TRUE(c.AdapterOpen(45, 7, 0, 0, 0)) << c.GetLastErrorText();
  CheckInputWait(c, [&] { line.SendFromPeer({1, 2, 3}); });
}

TEST(PortInputWait, RawTcpConverter) {
  testsupport::LoopbackTcpServer converter([](size_t, const Bytes&) { return std::vector<Bytes>{}; });
  TRawRS232Connection c(kPortRawTcp, "127.0.0.1", converter.port());
  ASSERT_TRUE(c.AdapterOpen(1, 7, 0, 0, 0)) << c.GetLastErrorText();
  ASSERT_TRUE(converter.WaitForClients(1, testsupport::kHungTestMs));
  CheckInputWait(c, [&] { converter.SendToClient(0, {1, 2, 3}); });
  uint8_t got[3] = {};
  ASSERT_TRUE(c.AdapterRead(got, 3));

  // The converter hangs up: the wait does not sit out its time.
  converter.CloseClient(0);
  const auto start = WaitClock::now();
  for (int k = 0; k < 10; ++k) EXPECT_FALSE(c.AdapterWaitInput(2000));
  EXPECT_LT(WaitMsSince(start), 2000);
}

TEST(PortInputWait, RawUdpConverter) {
  testsupport::LoopbackUdpPeer converter(testsupport::SilentHandler);
  TRawRS232Connection c(kPortRawUdp, "127.0.0.1", converter.port());
  ASSERT_TRUE(c.AdapterOpen(1, 7, 0, 0, 0)) << c.GetLastErrorText();
  const uint8_t hello[1] = {0x55};
  ASSERT_TRUE(c.AdapterWrite(hello, 1));
  ASSERT_TRUE(converter.WaitForDatagrams(1, testsupport::kHungTestMs));
  CheckInputWait(c, [&] { converter.SendToLastSender({1, 2, 3}); });
}

}  // namespace
