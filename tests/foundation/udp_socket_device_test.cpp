// TUDP and TBufferedUDP against real loopback peers.

#include "foundation/udp_socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/socket_util.h"
#include "support/byte_printers.h"
#include "support/loopback_peers.h"
#include "support/event_pump.h"

namespace {

using testsupport::Bytes;
using testsupport::BytesOf;
using testsupport::HexOf;
using testsupport::LoopbackUdpPeer;
using testsupport::SilentHandler;

// The waits end as soon as the data is there, so this long limit costs time only when something
// has failed to arrive.
constexpr int kUdpGenerousMs = testsupport::kHungTestMs;

// Opens `udp` connected to the peer and waits until a datagram sent by the
// peer has arrived, so the following reads do not race the loopback.
void SendFromPeer(LoopbackUdpPeer& peer, TUDP& udp, const Bytes& datagram) {
  // The peer aims at the port from GetLocalPort, so `udp` must be open with its port read back;
  // after OpenBound that is not the case. A failed ASSERT leaves this helper only, and the calling
  // test runs on with the failure recorded.
  ASSERT_TRUE(peer.SendTo(udp.GetLocalPort(), datagram));
}

// Waits for something to read on the socket.
bool WaitReadable(TUDP& udp) { return udp.Wait(true, false, false, kUdpGenerousMs); }

// Sends `datagrams` from the peer and waits until the first has arrived.
void SendAllAndSettle(LoopbackUdpPeer& peer, TUDP& udp, const std::vector<Bytes>& datagrams) {
  // Readiness means one datagram is there, not all of them. A test that needs the whole set has to
  // follow up with WaitAvailable or wait again.
  for (const Bytes& d : datagrams) SendFromPeer(peer, udp, d);
  ASSERT_TRUE(WaitReadable(udp));
}

// Polls GetBytesAvailable until it reports n (a loaded machine may deliver
// loopback datagrams a little later than sendto() returns).
uint32_t WaitAvailable(TUDP& udp, uint32_t n) {
  // The steady clock keeps the deadline right if the system time is changed during the test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kUdpGenerousMs);
  uint32_t available = udp.GetBytesAvailable();
  while (available < n && std::chrono::steady_clock::now() < deadline) {
    usleep(2000);
    available = udp.GetBytesAvailable();
  }
  // This is the last count seen, which may be below n after the deadline, so callers check the
  // result or a fresh count. On TBufferedUDP the polling also fills the queue.
  return available;
}

class UdpSocketTest : public ::testing::Test {
 protected:
  // The peer never answers, so the sockets under test receive what a test sends on purpose and
  // nothing else. GoogleTest builds a new fixture, and so a new peer, for each test.
  LoopbackUdpPeer peer_{SilentHandler};
};

TEST_F(UdpSocketTest, ConnectedOpenExchangesWithPeerAndCounts) {
  LoopbackUdpPeer echo;  // echoes every datagram
  TUDP udp(false, false);
  // Local port 0 lets the system choose a port. The nonzero remote port connects the socket, which
  // is what allows Send without an address below.
  ASSERT_TRUE(udp.Open("0.0.0.0", 0, "127.0.0.1", echo.port())) << udp.GetErrorText();
  EXPECT_TRUE(udp.IsOpen());
  EXPECT_NE(udp.GetLocalPort(), 0) << "the system's port is read back after a connected open";
  EXPECT_EQ(udp.GetRemoteAddress(), "127.0.0.1");
  EXPECT_EQ(udp.GetRemotePort(), echo.port());

  const Bytes request = BytesOf("01 02 03 04 05");
  ASSERT_TRUE(udp.Send(request.data(), static_cast<int>(request.size()))) << udp.GetErrorText();
  EXPECT_EQ(udp.GetBytesSent(), 5u);
  ASSERT_TRUE(WaitReadable(udp));
  EXPECT_EQ(udp.GetBytesAvailable(), 5u);

  uint8_t buffer[16] = {};
  // The buffer is larger than the five bytes waiting. With the check flag off, a shorter datagram
  // is a success, and GetLastReceived tells how much of the buffer is filled.
  ASSERT_TRUE(udp.Receive(buffer, sizeof buffer, false)) << udp.GetErrorText();
  EXPECT_EQ(udp.GetLastReceived(), 5u);
  EXPECT_EQ(udp.GetBytesReceived(), 5u);
  EXPECT_EQ(HexOf(buffer, 5), "01 02 03 04 05");
  EXPECT_EQ(udp.GetErrorKind(), 0u);
  EXPECT_EQ(udp.GetErrorCode(), 0u);

  ASSERT_TRUE(echo.WaitForDatagrams(1, testsupport::kHungTestMs));
  // The source port seen by the peer confirms that GetLocalPort reports the port really in use. It
  // is in network order, hence ntohs.
  EXPECT_EQ(ntohs(echo.LastSender().sin_port), udp.GetLocalPort());

  EXPECT_TRUE(udp.Close());
  EXPECT_FALSE(udp.IsOpen());
  EXPECT_TRUE(udp.Close()) << "closing a closed socket is harmless";
}

TEST_F(UdpSocketTest, OpenWithoutRemotePortBindsOnlySoSendFailsButSendToWorks) {
  TUDP udp(false, false);
  // Remote port 0 leaves the socket bound but not connected. Send then has no destination, while
  // SendTo carries its own.
  ASSERT_TRUE(udp.Open("127.0.0.1", 0, "127.0.0.1", 0)) << udp.GetErrorText();
  const Bytes data = BytesOf("AA 55");
  EXPECT_FALSE(udp.Send(data.data(), 2));
  // Kind 2 from Send means the system refused the call. Kind 1, which a closed socket gives, means
  // the call was turned down for its parameters.
  EXPECT_EQ(udp.GetErrorKind(), 2u);
  EXPECT_NE(udp.GetErrorCode(), 0u);

  const sockaddr_in to = sys::MakeSockAddr("127.0.0.1", peer_.port());
  ASSERT_TRUE(udp.SendTo(data.data(), 2, to)) << udp.GetErrorText();
  ASSERT_TRUE(peer_.WaitForDatagrams(1, testsupport::kHungTestMs));
  EXPECT_EQ(HexOf(peer_.Received()[0]), "AA 55");
  EXPECT_EQ(ntohs(peer_.LastSender().sin_port), udp.GetLocalPort());
}

TEST_F(UdpSocketTest, SecondOpenFailsWithBadParametersAndKeepsFirstSocket) {
  TUDP udp(false, false);
  ASSERT_TRUE(udp.Open("0.0.0.0", 0, "127.0.0.1", peer_.port()));
  // Kept to show that the refused opens neither replace the descriptor nor close it.
  const int first = udp.GetSocket();
  EXPECT_FALSE(udp.Open("0.0.0.0", 0, "127.0.0.1", peer_.port()));
  EXPECT_EQ(udp.GetErrorKind(), 1u);
  EXPECT_EQ(udp.GetErrorCode(), 50000u);
  EXPECT_EQ(udp.GetErrorText(), "Неверные параметры");
  EXPECT_EQ(udp.GetSocket(), first);
  EXPECT_FALSE(udp.OpenBound("0.0.0.0", 0, "127.0.0.1", peer_.port()));
  EXPECT_EQ(udp.GetErrorCode(), 50000u);

  const Bytes data = BytesOf("07");
  EXPECT_TRUE(udp.Send(data.data(), 1)) << "the first socket still works";
  EXPECT_TRUE(peer_.WaitForDatagrams(1, testsupport::kHungTestMs));
}

TEST_F(UdpSocketTest, OpenFailuresRecordStepAndLeaveObjectReusable) {
  struct Case {
    const char* local;
    const char* remote;
    // The step of Open that failed: 1 for the parameters, 2 for the local name, 3 for the remote
    // name. A later test gets 6 from the bind. The numbers belong to the method, so kind 2 from
    // Send means something else.
    uint32_t kind;
  };
  const Case cases[] = {
      {nullptr, "127.0.0.1", 1},
      {"0.0.0.0", nullptr, 1},
      {"no-such-host.invalid", "127.0.0.1", 2},
      {"0.0.0.0", "no-such-host.invalid", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.local ? c.local : "(null)") + " -> " + (c.remote ? c.remote : "(null)"));
    TUDP udp(false, false);
    EXPECT_FALSE(udp.Open(c.local, 0, c.remote, peer_.port()));
    EXPECT_EQ(udp.GetErrorKind(), c.kind);
    if (c.kind == 1) {
      EXPECT_EQ(udp.GetErrorCode(), 50000u);
    } else {
      // Name not found, no address, or a resolver that could not answer.
      EXPECT_TRUE(udp.GetErrorCode() >= 11001u && udp.GetErrorCode() <= 11004u) << udp.GetErrorCode();
    }
    EXPECT_FALSE(udp.IsOpen());
    // A failed open must leave no descriptor behind, or the next Open on the object would be
    // refused as a second one.
    EXPECT_EQ(udp.GetSocket(), sys::kNoSocket);
    EXPECT_TRUE(udp.Open("0.0.0.0", 0, "127.0.0.1", peer_.port())) << "a failed object opens again";
  }
}

TEST_F(UdpSocketTest, BindingABusyPortFailsWithKindSixAndClosesTheSocket) {
  TUDP udp(false, false);
  // The peer already holds this port on the same address, so the bind fails.
  EXPECT_FALSE(udp.Open("127.0.0.1", peer_.port(), "127.0.0.1", 0));
  EXPECT_EQ(udp.GetErrorKind(), 6u);
  // Errors are reported with Winsock numbers, not the errno values of the platform; 10048 is the
  // one for an address in use.
  EXPECT_EQ(udp.GetErrorCode(), 10048u);
  EXPECT_EQ(udp.GetErrorText(), "Адрес или порт уже используется в системе");
  EXPECT_EQ(udp.GetSocket(), sys::kNoSocket);
  EXPECT_FALSE(udp.OpenBound("127.0.0.1", peer_.port(), "127.0.0.1", 0));
  EXPECT_EQ(udp.GetErrorKind(), 6u);
  EXPECT_EQ(udp.GetSocket(), sys::kNoSocket);
}

TEST_F(UdpSocketTest, ThrowFlagRaisesIntegerZeroAfterRecording) {
  // The first constructor flag makes failures throw, the second turns on the check for short
  // datagrams.
  TUDP udp(true, false);
  try {
    uint8_t b[4];
    // The socket was never opened, so this fails on its parameters before any system call could
    // block.
    udp.Receive(b, 4, false);
    FAIL() << "no exception";
  } catch (int e) {
    EXPECT_EQ(e, 0);
  }
  // The error is recorded before the throw, so a handler can still read the kind and code, which
  // the thrown 0 does not carry.
  EXPECT_EQ(udp.GetErrorKind(), 1u);
  EXPECT_EQ(udp.GetErrorCode(), 50000u);
  EXPECT_THROW(udp.Open(nullptr, 0, "127.0.0.1", 1), int);
  EXPECT_THROW(udp.SetBroadcast(true), int);
  EXPECT_NO_THROW(udp.Close());
  ASSERT_NO_THROW(udp.Open("0.0.0.0", 0, "127.0.0.1", peer_.port()));
  // Nothing is waiting, so this Wait returns false. A timeout is an ordinary result, not an error,
  // and must not throw.
  EXPECT_NO_THROW(udp.Wait(true, false, false, 0));
}

TEST_F(UdpSocketTest, CheckFlagRefusesShortDatagramWithoutBlockingLaterReads) {
  for (const bool from : {false, true}) {
    SCOPED_TRACE(from ? "ReceiveFrom" : "Receive");
    // With the check flag on, a read succeeds only if the datagram fills the requested size.
    TUDP udp(false, true);
    ASSERT_TRUE(udp.Open("127.0.0.1", 0, "127.0.0.1", 0));
    SendAllAndSettle(peer_, udp, {BytesOf("01 02 03 04")});

    uint8_t buffer[10] = {};
    sockaddr_in sender{};
    const bool ok = from ? udp.ReceiveFrom(buffer, 10, &sender, false) : udp.Receive(buffer, 10, false);
    EXPECT_FALSE(ok);
    EXPECT_EQ(udp.GetErrorKind(), 3u);
    EXPECT_EQ(udp.GetLastReceived(), 0u);
    if (from) {
      // Both calls give kind 3 for a short datagram, but only ReceiveFrom adds a code and text.
      // After Receive the code stays 0, so callers must go by the return value or the kind.
      EXPECT_EQ(udp.GetErrorCode(), 50002u);
      EXPECT_EQ(udp.GetErrorText(), "В приемном буфере данных меньше чем запрошено");
    } else {
      EXPECT_EQ(udp.GetErrorCode(), 0u);
      EXPECT_EQ(udp.GetErrorText(), "");
    }

    // The stale 4-byte datagram must not stand in front of the real answer.
    SendAllAndSettle(peer_, udp, {BytesOf("10 11 12 13 14 15 16 17 18 19")});
    ASSERT_TRUE(from ? udp.ReceiveFrom(buffer, 10, &sender, false) : udp.Receive(buffer, 10, false))
        << udp.GetErrorText();
    EXPECT_EQ(HexOf(buffer, 10), "10 11 12 13 14 15 16 17 18 19");
    // Counts the accepted ten bytes only; the refused four are not included.
    EXPECT_EQ(udp.GetBytesReceived(), 10u);
    if (from) {
      EXPECT_EQ(ntohs(sender.sin_port), peer_.port());
    }
  }
}

TEST_F(UdpSocketTest, EmptyDatagramFailsReceiveAndNeverHidesLaterOnes) {
  TUDP udp(false, false);
  ASSERT_TRUE(udp.Open("127.0.0.1", 0, "127.0.0.1", 0));
  SendAllAndSettle(peer_, udp, {Bytes()});
  uint8_t buffer[8];
  // An empty datagram is a failure even with the check flag off, since success would leave the
  // caller with zero bytes.
  EXPECT_FALSE(udp.Receive(buffer, 8, false));
  EXPECT_EQ(udp.GetErrorKind(), 5u);
  EXPECT_EQ(udp.GetErrorCode(), 50001u);
  EXPECT_EQ(udp.GetErrorText(), "В приемном буфере еще остались UDP пакеты");

  // An empty datagram waiting in front of a real one.
  SendAllAndSettle(peer_, udp, {Bytes(), BytesOf("C1 C2 C3")});
  // The count is 3 although an empty datagram was sent ahead, so GetBytesAvailable gets past it
  // instead of reporting 0 and making the socket look idle.
  EXPECT_EQ(WaitAvailable(udp, 3), 3u);
  ASSERT_TRUE(udp.Receive(buffer, 8, false));
  EXPECT_EQ(HexOf(buffer, udp.GetLastReceived()), "C1 C2 C3");
}

TEST_F(UdpSocketTest, OversizedDatagramGivesMessageTooLongAndIsDropped) {
  for (const bool check : {false, true}) {
    SCOPED_TRACE(check ? "with check flag" : "without check flag");
    TUDP udp(false, check);
    ASSERT_TRUE(udp.Open("127.0.0.1", 0, "127.0.0.1", 0));
    // Twenty bytes against a ten-byte buffer, with a small datagram behind it to show that reading
    // goes on afterwards.
    Bytes big(20);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i);
    SendAllAndSettle(peer_, udp, {big, BytesOf("0A 0B")});

    uint8_t buffer[10] = {};
    // A peek reports the size problem and leaves the datagram in place.
    EXPECT_FALSE(udp.Receive(buffer, 10, true));
    EXPECT_EQ(udp.GetErrorCode(), 10040u);
    // The count is 20 and not 22: TUDP reports the datagram at the head, without adding those
    // behind it. TBufferedUDP differs and gives the sum.
    EXPECT_EQ(udp.GetBytesAvailable(), 20u);

    EXPECT_FALSE(udp.Receive(buffer, 10, false));
    EXPECT_EQ(udp.GetErrorKind(), 4u);
    EXPECT_EQ(udp.GetErrorCode(), 10040u);
    EXPECT_EQ(udp.GetErrorText(), "Сообщение слишком большое");
    // The part that did fit in the buffer is not offered as data, and neither counter moves.
    EXPECT_EQ(udp.GetLastReceived(), 0u);
    EXPECT_EQ(udp.GetBytesReceived(), 0u);

    // The oversized datagram is gone; the next one reads normally.
    ASSERT_TRUE(WaitReadable(udp));
    // Asks for exactly two bytes so that the read also passes in the round with the check flag on.
    ASSERT_TRUE(udp.Receive(buffer, 2, false)) << udp.GetErrorText();
    EXPECT_EQ(HexOf(buffer, 2), "0A 0B");
  }
}

TEST_F(UdpSocketTest, PeekLeavesDatagramAndCountsLikeARead) {
  TUDP udp(false, false);
  ASSERT_TRUE(udp.Open("127.0.0.1", 0, "127.0.0.1", 0));
  SendAllAndSettle(peer_, udp, {BytesOf("31 32 33")});
  uint8_t first[3] = {};
  uint8_t second[3] = {};
  sockaddr_in sender{};
  ASSERT_TRUE(udp.ReceiveFrom(first, 3, &sender, true));
  EXPECT_EQ(ntohs(sender.sin_port), peer_.port());
  EXPECT_EQ(sys::DottedAddress(sender), "127.0.0.1");
  ASSERT_TRUE(udp.Receive(second, 3, false));
  EXPECT_EQ(HexOf(first, 3), HexOf(second, 3));
  // The peek and the read each add three bytes, so the total is 6 for a single datagram. It is not
  // a count of distinct bytes received.
  EXPECT_EQ(udp.GetBytesReceived(), 6u);
  EXPECT_EQ(udp.GetBytesAvailable(), 0u);
}

TEST_F(UdpSocketTest, WaitReportsReadinessAndReturnsAtOnceWithZeroTimeout) {
  TUDP udp(false, false);
  ASSERT_TRUE(udp.Open("127.0.0.1", 0, "127.0.0.1", 0));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(udp.Wait(true, false, false, 0));
  // A loose bound: it catches a Wait that blocks, without failing on a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_TRUE(udp.Wait(false, true, false, 0)) << "a datagram socket is writable";
  SendFromPeer(peer_, udp, BytesOf("01"));
  EXPECT_TRUE(udp.Wait(true, false, false, kUdpGenerousMs));
  EXPECT_EQ(udp.GetErrorKind(), 0u);
}

TEST_F(UdpSocketTest, PurgeReadsAndDropsEveryWaitingDatagram) {
  TUDP udp(false, false);
  ASSERT_TRUE(udp.Open("127.0.0.1", 0, "127.0.0.1", 0));
  SendAllAndSettle(peer_, udp, {BytesOf("01 02"), BytesOf("03 04 05"), BytesOf("06")});
  // Normally one Purge takes all three; a late datagram is taken by a later
  // call.
  uint32_t reads = 0;
  uint32_t bytes = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kUdpGenerousMs);
  while (reads < 3 && std::chrono::steady_clock::now() < deadline) {
    reads += udp.Purge();
    // GetBytesPurged covers the latest Purge alone, so the sums are built here. Purge itself
    // returns the number of datagrams; in total that is 3 datagrams with 2 + 3 + 1 = 6 bytes.
    bytes += udp.GetBytesPurged();
    if (reads < 3) usleep(2000);
  }
  EXPECT_EQ(reads, 3u);
  EXPECT_EQ(bytes, 6u);
  EXPECT_EQ(udp.GetBytesAvailable(), 0u);
  EXPECT_EQ(udp.Purge(), 0u);
  EXPECT_EQ(udp.GetBytesPurged(), 0u);
}

TEST_F(UdpSocketTest, GetBytesAvailableOnClosedSocketIsBadParameters) {
  TUDP udp(false, false);
  EXPECT_EQ(udp.GetBytesAvailable(), 0u);
  // The returned 0 looks the same as an open socket with nothing waiting; the error kind tells
  // them apart.
  EXPECT_EQ(udp.GetErrorKind(), 1u);
  EXPECT_EQ(udp.GetErrorCode(), 50000u);
  const Bytes data = BytesOf("01");
  EXPECT_FALSE(udp.Send(data.data(), 1));
  EXPECT_EQ(udp.GetErrorKind(), 1u);
  uint8_t b;
  EXPECT_FALSE(udp.Receive(&b, 0, false)) << "size 0 is a bad parameter";
  EXPECT_EQ(udp.GetErrorCode(), 50000u);
}

// Broadcast on the loopback only: lo's broadcast address 127.255.255.255 is
// delivered locally, so no datagram leaves the machine.
TEST_F(UdpSocketTest, UnboundBroadcastSocketSendsOnlyAfterSetBroadcast) {
  TUDP listener(false, false);
  ASSERT_TRUE(listener.OpenBound("0.0.0.0", 0, "0.0.0.0", 0)) << listener.GetErrorText();
  // OpenBound does not read the chosen port back; ask the system.
  sockaddr_in bound{};
  socklen_t len = sizeof bound;
  ASSERT_EQ(::getsockname(listener.GetSocket(), reinterpret_cast<sockaddr*>(&bound), &len), 0);
  const uint16_t port = ntohs(bound.sin_port);

  TUDP sender(false, false);
  // A broadcast local address makes OpenBound skip the bind, while GetLocalAddress still returns
  // the text it was given.
  ASSERT_TRUE(sender.OpenBound("255.255.255.255", 0, "127.255.255.255", port)) << sender.GetErrorText();
  EXPECT_EQ(sender.GetLocalAddress(), "255.255.255.255");
  {
    sockaddr_in unbound{};
    socklen_t l = sizeof unbound;
    ASSERT_EQ(::getsockname(sender.GetSocket(), reinterpret_cast<sockaddr*>(&unbound), &l), 0);
    EXPECT_EQ(ntohs(unbound.sin_port), 0) << "not bound before the first send";
  }
  const Bytes probe = BytesOf("42 43");
  // The first send is meant to fail with 10013. Another error means the machine cannot route the
  // broadcast, so the test is skipped. A send that succeeds falls through and fails the checks
  // below.
  if (!sender.SendTo(probe.data(), 2, sender.RemoteSockAddr()) && sender.GetErrorCode() != 10013u)
    GTEST_SKIP() << "no loopback broadcast route here: " << sender.GetErrorText();
  EXPECT_EQ(sender.GetErrorKind(), 2u) << "broadcast without SO_BROADCAST is refused";
  EXPECT_EQ(sender.GetErrorCode(), 10013u);

  // Sets the permission on the socket already open, so the same send is then accepted.
  ASSERT_TRUE(sender.SetBroadcast(true)) << sender.GetErrorText();
  ASSERT_TRUE(sender.SendTo(probe.data(), 2, sender.RemoteSockAddr())) << sender.GetErrorText();
  ASSERT_TRUE(listener.Wait(true, false, false, kUdpGenerousMs));
  uint8_t buffer[4] = {};
  sockaddr_in from{};
  ASSERT_TRUE(listener.ReceiveFrom(buffer, 4, &from, false)) << listener.GetErrorText();
  EXPECT_EQ(HexOf(buffer, 2), "42 43");
  // The system picks a source port when an unbound socket first sends, so the port that was 0
  // above is now set.
  EXPECT_NE(ntohs(from.sin_port), 0) << "the first send bound the socket";
}

// --- TBufferedUDP ----------------------------------------------------------

class BufferedUdpTest : public UdpSocketTest {
 protected:
  void SetUp() override {
    // Opened without a remote port, so the socket accepts datagrams from the fixture's peer. If
    // this fails, GoogleTest does not run the test body.
    ASSERT_TRUE(udp_.Open("127.0.0.1", 0, "127.0.0.1", 0)) << udp_.GetErrorText();
  }
  TBufferedUDP udp_{false, false};
};

TEST_F(BufferedUdpTest, ServesTwoDatagramsAcrossTheirBorder) {
  struct Case {
    std::vector<int> reads;
    std::vector<std::string> expected;
  };
  // Together the reads take the eight bytes at once, split inside the first datagram, and split
  // exactly on the border. In the second case the read of 6 joins the last byte of the first
  // datagram to all five of the second.
  const Case cases[] = {
      {{8}, {"01 02 03 04 05 06 07 08"}},
      {{2, 6}, {"01 02", "03 04 05 06 07 08"}},
      {{3, 5}, {"01 02 03", "04 05 06 07 08"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reads.size());
    SendAllAndSettle(peer_, udp_, {BytesOf("01 02 03"), BytesOf("04 05 06 07 08")});
    // Waits for both datagrams; a read that came too early would find fewer bytes than it asks for
    // and fail.
    WaitAvailable(udp_, 8);
    ASSERT_EQ(udp_.GetBytesAvailable(), 8u);
    for (size_t i = 0; i < c.reads.size(); ++i) {
      uint8_t buffer[8] = {};
      ASSERT_TRUE(udp_.Receive(buffer, c.reads[i])) << i;
      EXPECT_EQ(HexOf(buffer, c.reads[i]), c.expected[i]);
      EXPECT_EQ(udp_.GetLastReceived(), static_cast<uint32_t>(c.reads[i]));
    }
    EXPECT_EQ(udp_.GetBytesAvailable(), 0u);
  }
  // Three rounds of eight bytes: the total depends on the bytes handed out, not on how the reads
  // were cut.
  EXPECT_EQ(udp_.GetBytesReceived(), 24u);
}

TEST_F(BufferedUdpTest, ReadLongerThanQueuedFailsAndTakesNothing) {
  SendAllAndSettle(peer_, udp_, {BytesOf("01 02 03"), BytesOf("04 05 06 07 08")});
  WaitAvailable(udp_, 8);
  uint8_t buffer[9] = {};
  // One byte more than is queued. The read is all or nothing, so the eight bytes stay in place and
  // the next read gets them from the start.
  EXPECT_FALSE(udp_.Receive(buffer, 9));
  EXPECT_EQ(udp_.GetBytesAvailable(), 8u);
  ASSERT_TRUE(udp_.Receive(buffer, 8));
  EXPECT_EQ(HexOf(buffer, 8), "01 02 03 04 05 06 07 08");
}

TEST_F(BufferedUdpTest, EmptyAndShortDatagramsNeverStallTheStream) {
  // The empty datagram adds nothing to the stream, so 1 + 0 + 2 bytes read as three in a row.
  SendAllAndSettle(peer_, udp_, {BytesOf("01"), Bytes(), BytesOf("02 03")});
  WaitAvailable(udp_, 3);
  uint8_t buffer[3] = {};
  ASSERT_TRUE(udp_.Receive(buffer, 3));
  EXPECT_EQ(HexOf(buffer, 3), "01 02 03");
}

TEST_F(BufferedUdpTest, LargeDatagramsGrowTheQueue) {
  Bytes big(5000);
  // The pattern repeats after 256 bytes, and 5000 is not a multiple of that. If it ran on, byte
  // 5000 would be 184, but the second datagram starts again at 0, so a misplaced join shows up in
  // the comparison.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  SendAllAndSettle(peer_, udp_, {big, big});
  WaitAvailable(udp_, 10000);
  ASSERT_EQ(udp_.GetBytesAvailable(), 10000u);
  std::vector<uint8_t> out(10000);
  ASSERT_TRUE(udp_.Receive(out.data(), 10000));
  EXPECT_TRUE(std::equal(big.begin(), big.end(), out.begin()));
  EXPECT_TRUE(std::equal(big.begin(), big.end(), out.begin() + 5000));
}

TEST_F(BufferedUdpTest, PurgeDropsQueuedAndWaitingBytes) {
  SendAllAndSettle(peer_, udp_, {BytesOf("01 02 03")});
  WaitAvailable(udp_, 3);
  // The check has a side effect the test relies on: it moves the datagram from the socket into the
  // queue, so Purge later finds data in both places.
  ASSERT_EQ(udp_.GetBytesAvailable(), 3u);  // now in the queue
  ASSERT_TRUE(peer_.SendTo(udp_.GetLocalPort(), BytesOf("04 05")));
  // Let it arrive on the socket without moving it into the queue.
  uint32_t code = 0;
  // Asks the system directly, because GetBytesAvailable would pull the new datagram into the queue
  // and leave nothing on the socket.
  testsupport::WaitUntil([&] { return sys::BytesWaiting(udp_.GetSocket(), &code) >= 2; });
  ASSERT_EQ(sys::BytesWaiting(udp_.GetSocket(), &code), 2);
  // Only a lower bound is checked for the returned count; what matters is that both places are
  // empty afterwards.
  EXPECT_GE(udp_.Purge(), 1u);
  EXPECT_EQ(udp_.GetBytesAvailable(), 0u);
  uint8_t b;
  EXPECT_FALSE(udp_.Receive(&b, 1));
}

TEST_F(BufferedUdpTest, ConnectedExchangeWithEchoPeer) {
  LoopbackUdpPeer echo;
  TBufferedUDP udp(false, false);
  ASSERT_TRUE(udp.Open("0.0.0.0", 0, "127.0.0.1", echo.port()));
  for (const char* hex : {"01 02", "03 04 05"}) {
    const Bytes b = BytesOf(hex);
    ASSERT_TRUE(udp.Send(b.data(), static_cast<int>(b.size())));
  }
  // Makes sure both requests reached the echo peer before the replies are awaited. Those are 2 + 3
  // bytes, read below as one run of five.
  ASSERT_TRUE(echo.WaitForDatagrams(2, testsupport::kHungTestMs));
  WaitAvailable(udp, 5);
  uint8_t buffer[5];
  ASSERT_TRUE(udp.Receive(buffer, 5));
  EXPECT_EQ(HexOf(buffer, 5), "01 02 03 04 05");
}

}  // namespace
