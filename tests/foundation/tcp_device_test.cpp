// TTCPClient, MSocket and MTCPServer against real loopback peers.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "foundation/tcp_client.h"
#include "foundation/tcp_server.h"
#include "platform/socket_util.h"
#include "support/byte_printers.h"
#include "support/loopback_peers.h"
#include "support/event_pump.h"

namespace {

using testsupport::Bytes;
using testsupport::BytesOf;
using testsupport::HexOf;
using testsupport::LoopbackTcpClient;
using testsupport::LoopbackTcpServer;
using testsupport::RefusingTcpPort;
using testsupport::UnansweringTcpPort;
using Clock = std::chrono::steady_clock;

// An upper limit for waits that normally end early. It is reached when something hangs, so its
// size does not slow a passing run.
constexpr int kGenerousMs = testsupport::kHungTestMs;

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Polls every 2 ms until at least n bytes are waiting, and returns the last count seen, which may
// be below n after the deadline. TCP may deliver one send in pieces and Receive fails on a short
// read, so the tests wait for the full amount before they read.
template <typename Socket>
uint32_t WaitAvailable(Socket& s, uint32_t n) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(kGenerousMs);
  uint32_t available = s.GetBytesAvailable();
  while (available < n && Clock::now() < deadline) {
    usleep(2000);
    available = s.GetBytesAvailable();
  }
  return available;
}

// If fcntl fails it returns -1, which has every bit set, so a bad descriptor counts as not
// blocking and the check fails.
bool IsBlocking(int fd) { return (::fcntl(fd, F_GETFL, 0) & O_NONBLOCK) == 0; }

// Which error a send to a reset peer meets depends on timing and on what the socket has already
// reported, so either code is accepted.
bool IsBrokenConnectionCode(uint32_t code) { return code == 10053u || code == 10054u; }

// The default SIGPIPE action ends the process; these tests must prove that a
// send to a reset peer does not raise it.
class SigpipeDefault : public ::testing::Test {
 protected:
  // The signal action belongs to the whole process and may have been inherited as ignored, which
  // would hide a raised SIGPIPE. The old action is kept so that later tests find it unchanged.
  void SetUp() override { previous_ = std::signal(SIGPIPE, SIG_DFL); }
  void TearDown() override { std::signal(SIGPIPE, previous_); }

 private:
  void (*previous_)(int) = SIG_DFL;
};

// --- TTCPClient -------------------------------------------------------------

using TcpClientTest = SigpipeDefault;

TEST_F(TcpClientTest, ConnectsToListenerAndExchangesExactCounts) {
  LoopbackTcpServer server;  // echo
  TTCPClient client(false);
  ASSERT_TRUE(client.Connect("127.0.0.1", server.port())) << client.GetErrorText();
  EXPECT_TRUE(client.IsConnected());
  EXPECT_EQ(client.GetResult(), 0);
  EXPECT_EQ(client.GetRemoteAddress(), "127.0.0.1");
  EXPECT_EQ(client.GetRemotePort(), server.port());
  EXPECT_EQ(client.GetLocalAddress(), "127.0.0.1") << "getsockname after connecting";
  EXPECT_NE(client.GetLocalPort(), 0);

  const Bytes request = BytesOf("10 20 30 40 50 60");
  // The echo server returns these bytes, so the same six are counted once as sent and once as
  // received.
  ASSERT_TRUE(client.Send(request.data(), 6));
  EXPECT_EQ(client.GetLastCount(), 6);
  EXPECT_EQ(client.GetBytesSent(), 6u);
  ASSERT_EQ(WaitAvailable(client, 6), 6u);
  uint8_t answer[6] = {};
  ASSERT_TRUE(client.Receive(answer, 6));
  EXPECT_EQ(HexOf(answer, 6), "10 20 30 40 50 60");
  EXPECT_EQ(client.GetBytesReceived(), 6u);
  EXPECT_EQ(client.GetLastWSAError(), 0u);
}

TEST_F(TcpClientTest, ConnectFromGivenLocalAddress) {
  LoopbackTcpServer server;
  TTCPClient client(false);
  // Local port 0 lets the system choose one, and "localhost" makes the remote address go through
  // name lookup instead of dotted text.
  ASSERT_TRUE(client.ConnectFrom("127.0.0.1", 0, "localhost", server.port())) << client.GetErrorText();
  EXPECT_EQ(client.GetLocalAddress(), "127.0.0.1");
  ASSERT_TRUE(server.WaitForClients(1, testsupport::kHungTestMs));
}

TEST_F(TcpClientTest, BlockingConnectToClosedPortIsRefusedNotConnected) {
  RefusingTcpPort closed;
  TTCPClient client(false);
  EXPECT_FALSE(client.Connect("127.0.0.1", closed.port()));
  EXPECT_FALSE(client.IsConnected());
  EXPECT_EQ(client.GetResult(), -1) << "the failing call's own result";
  EXPECT_EQ(client.GetLastWSAError(), 10061u);
  EXPECT_EQ(client.GetErrorText(), "Удаленный узел отклонил соединение");
  EXPECT_FALSE(client.CheckConnected());
  // Closing after a failed connect is not an error, so callers can clean up without checking how
  // far the connect got.
  EXPECT_TRUE(client.Close());
}

TEST_F(TcpClientTest, BeginConnectThenWaitConnectedRestoresBlockingMode) {
  LoopbackTcpServer server;
  TTCPClient client(false);
  ASSERT_TRUE(client.BeginConnect("127.0.0.1", server.port())) << client.GetErrorText();
  // Even if the loopback handshake is already complete, the client counts as connected only after
  // WaitConnected has seen it.
  EXPECT_FALSE(client.IsConnected());
  ASSERT_TRUE(client.WaitConnected(3000)) << client.GetErrorText();
  EXPECT_TRUE(client.IsConnected());
  // The non-blocking mode used for the started connect must not outlast the wait, or later calls
  // would return early instead of blocking.
  EXPECT_TRUE(IsBlocking(client.GetSocket()));
  EXPECT_NE(client.GetLocalPort(), 0);
  EXPECT_TRUE(client.WaitConnected(0)) << "already connected";

  const Bytes b = BytesOf("AB CD");
  ASSERT_TRUE(client.Send(b.data(), 2));
  uint8_t echo[2];
  ASSERT_TRUE(client.Wait(true, false, false, kGenerousMs));
  ASSERT_EQ(WaitAvailable(client, 2), 2u);
  ASSERT_TRUE(client.Receive(echo, 2));
  EXPECT_EQ(HexOf(echo, 2), "AB CD");
}

// Linux reports a refused non-blocking connect as "writable"; it must be
// seen as refused, and keep being seen so on later waits.
TEST_F(TcpClientTest, StartedConnectToClosedPortIsReportedRefused) {
  RefusingTcpPort closed;
  TTCPClient client(false);
  const auto start = Clock::now();
  // The system may refuse at once or only during the wait. Both are allowed; the checks after this
  // block hold for either way.
  if (client.BeginConnect("127.0.0.1", closed.port())) {
    EXPECT_FALSE(client.WaitConnected(3000));
    EXPECT_LT(MsSince(start), 2500) << "a refusal is not a time-out";
    // Reading a socket's pending error with SO_ERROR clears it. A wait that relied on that alone
    // would see the refusal once and then take the writable socket for a connection, so the
    // repeats must still give 10061.
    for (int i = 0; i < 3; ++i) {
      EXPECT_FALSE(client.WaitConnected(0));
      EXPECT_EQ(client.GetLastWSAError(), 10061u);
    }
  }
  EXPECT_FALSE(client.IsConnected());
  EXPECT_EQ(client.GetLastWSAError(), 10061u);
  EXPECT_EQ(client.GetErrorText(), "Удаленный узел отклонил соединение");
  EXPECT_FALSE(client.CheckConnected());
  const Bytes b = BytesOf("01");
  EXPECT_FALSE(client.Send(b.data(), 1));
}

TEST_F(TcpClientTest, WaitConnectedTimesOutAgainstPeerThatDoesNotAnswer) {
  // The listener's accept queue is full, so the connect attempt gets neither an acceptance nor a
  // refusal and stays pending.
  UnansweringTcpPort silent;
  if (!silent.ready()) GTEST_SKIP() << "could not fill the loopback listener's accept queue";
  TTCPClient client(true);  // the time-out must not raise
  ASSERT_TRUE(client.BeginConnect("127.0.0.1", silent.port()));
  const auto start = Clock::now();
  // Starts as true, so the check below fails if the call does not store its own answer.
  bool connected = true;
  EXPECT_NO_THROW(connected = client.WaitConnected(300));
  const int64_t elapsed = MsSince(start);
  EXPECT_FALSE(connected);
  // The lower limit is a little under the 300 ms asked for, to allow for timer rounding; the upper
  // one leaves room for a busy machine.
  EXPECT_GE(elapsed, 250);
  EXPECT_LT(elapsed, 5000);
  EXPECT_EQ(client.GetLastWSAError(), 10060u);
  EXPECT_EQ(client.GetErrorText(), "Таймаут подключения");
  EXPECT_FALSE(client.IsConnected());
}

// A start that failed after the socket was made (here the local port is
// taken: 10048) keeps the socket but starts no connect: a wait for it times
// out, it never reports a connection.
TEST_F(TcpClientTest, WaitAfterAFailedStartTimesOut) {
  LoopbackTcpServer server;
  TTCPClient holder(false);
  ASSERT_TRUE(holder.Connect("127.0.0.1", server.port()));
  // The holder's open connection keeps this local port in use, which makes the second client's
  // bind fail.
  const uint16_t taken = holder.GetLocalPort();
  TTCPClient client(false);
  ASSERT_FALSE(client.BeginConnectFrom("127.0.0.1", taken, "127.0.0.1", server.port()));
  EXPECT_EQ(client.GetLastWSAError(), 10048u);
  const auto start = Clock::now();
  EXPECT_FALSE(client.WaitConnected(200));
  EXPECT_GE(MsSince(start), 150);
  EXPECT_EQ(client.GetLastWSAError(), 10060u);
  EXPECT_FALSE(client.IsConnected());
  const Bytes b = BytesOf("01");
  EXPECT_FALSE(client.Send(b.data(), 1));
  // Nothing was started at all: the wait ends at once.
  TTCPClient fresh(false);
  // With no socket the code is 10060 as well, so the code does not tell a caller whether a connect
  // was ever under way.
  EXPECT_FALSE(fresh.WaitConnected(200));
  EXPECT_EQ(fresh.GetLastWSAError(), 10060u);
}

TEST_F(TcpClientTest, ShortReceiveKeepsTheBytesAndCountsThem) {
  LoopbackTcpServer server;
  TTCPClient client(false);
  ASSERT_TRUE(client.Connect("127.0.0.1", server.port()));
  ASSERT_TRUE(server.WaitForClients(1, testsupport::kHungTestMs));
  ASSERT_TRUE(server.SendToClient(0, BytesOf("01 02 03 04")));
  ASSERT_EQ(WaitAvailable(client, 4), 4u);
  uint8_t buffer[10] = {};
  // Receive does not wait for the missing six bytes. It returns false with result 3, yet the four
  // bytes are in the buffer, in the last count and in the total. MSocket differs: its total leaves
  // out short reads.
  EXPECT_FALSE(client.Receive(buffer, 10));
  EXPECT_EQ(client.GetResult(), 3);
  EXPECT_EQ(client.GetLastCount(), 4);
  EXPECT_EQ(HexOf(buffer, 4), "01 02 03 04");
  EXPECT_EQ(client.GetBytesReceived(), 4u);
}

TEST_F(TcpClientTest, PeerCloseShowsAsEmptyReceiveAndInCheckConnected) {
  LoopbackTcpServer server;
  TTCPClient client(false);
  ASSERT_TRUE(client.Connect("127.0.0.1", server.port()));
  ASSERT_TRUE(server.WaitForClients(1, testsupport::kHungTestMs));
  EXPECT_TRUE(client.CheckConnected());

  server.CloseClient(0);
  // The peer's close arrives some time after CloseClient returns. End of stream makes the socket
  // readable, so this wait ends when it is there.
  ASSERT_TRUE(client.Wait(true, false, false, kGenerousMs));
  uint8_t b[4];
  EXPECT_FALSE(client.Receive(b, 4));
  EXPECT_EQ(client.GetLastCount(), 0);
  // The failed receive has count 0 and error 0, which is how an orderly close differs from a
  // broken connection.
  EXPECT_EQ(client.GetLastWSAError(), 0u);

  // The check does more than report: on finding the peer gone it closes the socket, so the handle
  // must not be used afterwards.
  EXPECT_FALSE(client.CheckConnected());
  EXPECT_EQ(client.GetSocket(), sys::kNoSocket);
  EXPECT_FALSE(client.IsConnected());
}

TEST_F(TcpClientTest, CheckConnectedRightAfterPeerClosedDropsTheSocket) {
  LoopbackTcpServer server;
  TTCPClient client(false);
  ASSERT_TRUE(client.Connect("127.0.0.1", server.port()));
  ASSERT_TRUE(server.WaitForClients(1, testsupport::kHungTestMs));
  server.CloseClient(0);
  ASSERT_TRUE(client.Wait(true, false, false, kGenerousMs));
  // No Receive has seen the end of the stream here, so the check has to find it by itself.
  EXPECT_FALSE(client.CheckConnected());
  EXPECT_EQ(client.GetSocket(), sys::kNoSocket);
  EXPECT_TRUE(client.Close()) << "Close without a socket is true";
}

TEST_F(TcpClientTest, SendAfterPeerResetFailsWithoutKillingTheProcess) {
  LoopbackTcpServer server;
  TTCPClient client(false);
  ASSERT_TRUE(client.Connect("127.0.0.1", server.port()));
  ASSERT_TRUE(server.WaitForClients(1, testsupport::kHungTestMs));
  server.ResetClient(0);
  ASSERT_TRUE(client.Wait(true, false, false, kGenerousMs));

  const Bytes data(100, 0x5A);
  bool failed = false;
  // A send may still succeed while the reset is being noticed, so it is repeated every 10 ms until
  // one fails.
  testsupport::WaitUntil([&] {
    failed = !client.Send(data.data(), static_cast<int>(data.size()));
    if (!failed) usleep(10000);
    return failed;
  });
  ASSERT_TRUE(failed) << "sends to a reset peer keep failing";
  // Result 2 means the send call itself failed; a send without a socket gives result 1.
  EXPECT_EQ(client.GetResult(), 2);
  EXPECT_TRUE(IsBrokenConnectionCode(client.GetLastWSAError())) << client.GetLastWSAError();
  // Once a socket has reported its error, the next send is the one that gives EPIPE and, unless
  // suppressed, SIGPIPE. This call is therefore the real test of the default signal action.
  EXPECT_FALSE(client.Send(data.data(), 10)) << "and again, still alive";
}

TEST_F(TcpClientTest, SecondConnectClosesTheFirstConnection) {
  LoopbackTcpServer server;
  TTCPClient client(false);
  ASSERT_TRUE(client.Connect("127.0.0.1", server.port()));
  // Kept before the second connect, which replaces the socket and with it the local port.
  const uint16_t first_port = client.GetLocalPort();
  ASSERT_TRUE(client.Connect("127.0.0.1", server.port()));
  EXPECT_NE(client.GetLocalPort(), first_port);
  ASSERT_TRUE(server.WaitForClients(2, testsupport::kHungTestMs));
  EXPECT_TRUE(server.WaitClientGone(0, testsupport::kHungTestMs)) << "the first connection was closed";
}

TEST_F(TcpClientTest, DiscardInputDropsWhatIsWaiting) {
  LoopbackTcpServer server;
  TTCPClient client(false);
  ASSERT_TRUE(client.Connect("127.0.0.1", server.port()));
  ASSERT_TRUE(server.WaitForClients(1, testsupport::kHungTestMs));
  ASSERT_TRUE(server.SendToClient(0, BytesOf("01 02 03 04 05")));
  ASSERT_EQ(WaitAvailable(client, 5), 5u);
  client.DiscardInput();
  EXPECT_EQ(client.GetBytesAvailable(), 0u);
  // Discarding empties the buffer but leaves the connection usable: the next byte sent must arrive
  // as the first one read.
  ASSERT_TRUE(server.SendToClient(0, BytesOf("09")));
  ASSERT_EQ(WaitAvailable(client, 1), 1u);
  uint8_t b = 0;
  ASSERT_TRUE(client.Receive(&b, 1));
  EXPECT_EQ(b, 0x09);
}

TEST_F(TcpClientTest, ResolveAddressTakesDottedTextAndNames) {
  TTCPClient client(false);
  in_addr a{};
  ASSERT_TRUE(client.ResolveAddress("10.1.2.3", &a));
  EXPECT_EQ(sys::DottedAddress(sys::MakeSockAddr(a, 0)), "10.1.2.3");
  ASSERT_TRUE(client.ResolveAddress("localhost", &a));
  EXPECT_EQ(sys::DottedAddress(sys::MakeSockAddr(a, 0)), "127.0.0.1");
  // This address is the same number as INADDR_NONE, the value inet_addr returns for an error, so
  // it is easily mistaken for bad text. It has to resolve.
  ASSERT_TRUE(client.ResolveAddress("255.255.255.255", &a));
  EXPECT_EQ(a.s_addr, 0xFFFFFFFFu);
  EXPECT_FALSE(client.ResolveAddress(nullptr, &a));
  EXPECT_EQ(client.GetResult(), 1);
  EXPECT_FALSE(client.ResolveAddress("no-such-host.invalid", &a));
  EXPECT_EQ(client.GetResult(), 1);
  // The exact code depends on the machine's resolver, for example on whether a name server can be
  // reached, so the whole range is accepted.
  EXPECT_TRUE(client.GetLastWSAError() >= 11001u && client.GetLastWSAError() <= 11004u) << client.GetLastWSAError();
}

TEST_F(TcpClientTest, ThrowFlagRaisesExceptWhereItMustNot) {
  RefusingTcpPort closed;
  TTCPClient client(true);
  EXPECT_THROW(client.Connect("127.0.0.1", closed.port()), int);
  EXPECT_EQ(client.GetLastWSAError(), 10061u);
  // From here on the client has no socket. Send, Receive, GetBytesAvailable and SetBlocking raise
  // in that state, while Wait, DiscardInput and CheckConnected just return.
  EXPECT_NO_THROW(client.Close());
  uint8_t b[1] = {};
  EXPECT_THROW(client.Send(b, 1), int);
  EXPECT_EQ(client.GetResult(), 1);
  EXPECT_THROW(client.Receive(b, 1), int);
  EXPECT_THROW(client.GetBytesAvailable(), int);
  EXPECT_THROW(client.SetBlocking(true), int);
  EXPECT_EQ(client.GetLastWSAError(), 10038u);
  EXPECT_NO_THROW(client.Wait(true, false, false, 0));
  EXPECT_NO_THROW(client.DiscardInput());
  EXPECT_NO_THROW(client.CheckConnected());
  try {
    client.Connect(nullptr, 1);
    FAIL() << "no exception";
  } catch (int e) {
    // The thrown int can be 0, as for this null host, so a handler must not read zero as success.
    EXPECT_EQ(e, 0);
  }
}

TEST_F(TcpClientTest, SetLastWsaErrorIsReadBack) {
  TTCPClient client(false);
  // The text follows the stored code, so it can be checked without causing a real network error.
  client.SetLastWSAError(10054);
  EXPECT_EQ(client.GetLastWSAError(), 10054u);
  EXPECT_EQ(client.GetErrorText(), "Соединение закрыто удаленной стороной");
}

// --- MTCPServer / MSocket ---------------------------------------------------

using TcpServerTest = SigpipeDefault;

// The server listening on 127.0.0.1, `c` connected to it and `s` the
// server's end of that connection.
void AcceptLoopbackClient(MTCPServer& server, LoopbackTcpClient& c, std::unique_ptr<MSocket>& s) {
  // Port 0 makes the system pick a free port, read back through LocalSockAddr. A failed ASSERT
  // leaves this helper only, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
  ASSERT_TRUE(server.Listen("127.0.0.1", 0));
  ASSERT_TRUE(c.Connect(sys::PortOf(server.LocalSockAddr()), kGenerousMs));
  // The system completes the handshake while the connection waits in the listen queue, so
  // connecting first and accepting afterwards works in one thread.
  s = server.Accept(kGenerousMs);
  ASSERT_NE(s, nullptr);
}

TEST_F(TcpServerTest, ListenTwiceFailsAndKeepsTheFirstSocket) {
  MTCPServer server(false);
  ASSERT_TRUE(server.Listen("127.0.0.1", 0)) << server.GetErrorText();
  const uint16_t port = sys::PortOf(server.LocalSockAddr());
  ASSERT_NE(port, 0);
  // MTCPServer and MSocket give addresses with the port attached, whereas TTCPClient returns the
  // bare address and has a separate call for the port.
  EXPECT_EQ(server.GetLocalAddress(), "127.0.0.1:" + std::to_string(port));
  const int first = server.GetSocket();
  // A second Listen is refused with result 1 before it touches the open socket, so clients of the
  // first one are not disturbed.
  EXPECT_FALSE(server.Listen("127.0.0.1", 0));
  EXPECT_EQ(server.GetResult(), 1);
  EXPECT_EQ(server.GetSocket(), first);

  LoopbackTcpClient c;
  ASSERT_TRUE(c.Connect(port, kGenerousMs)) << "the first socket still listens";
  EXPECT_NE(server.Accept(kGenerousMs), nullptr);
}

TEST_F(TcpServerTest, AcceptWithZeroTimeoutReturnsNoneAtOnce) {
  MTCPServer server(true);  // Accept never raises
  ASSERT_TRUE(server.Listen("127.0.0.1", 0));
  const auto start = Clock::now();
  std::unique_ptr<MSocket> none;
  // With a time-out of 0 this is a poll: no waiting client means a null pointer, even on a server
  // built to raise errors.
  EXPECT_NO_THROW(none = server.Accept(0));
  EXPECT_EQ(none, nullptr);
  EXPECT_LT(MsSince(start), 1000);
}

TEST_F(TcpServerTest, AcceptsTwoClientsWithTheirPeerAddresses) {
  MTCPServer server(false);
  ASSERT_TRUE(server.Listen("0.0.0.0", 0));
  const uint16_t port = sys::PortOf(server.LocalSockAddr());
  LoopbackTcpClient a;
  LoopbackTcpClient b;
  ASSERT_TRUE(a.Connect(port, kGenerousMs));
  ASSERT_TRUE(b.Connect(port, kGenerousMs));
  // The first client had finished connecting before the second began, and the listen queue is
  // served in order, so the first accepted socket belongs to the first client.
  std::unique_ptr<MSocket> first = server.Accept(kGenerousMs);
  std::unique_ptr<MSocket> second = server.Accept(kGenerousMs);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(first->IsOpen());
  EXPECT_FALSE(first->ThrowsOnError());
  EXPECT_EQ(first->GetRemoteAddress(), "127.0.0.1:" + std::to_string(ntohs(a.LocalAddress().sin_port)));
  EXPECT_EQ(second->GetRemoteAddress(), "127.0.0.1:" + std::to_string(ntohs(b.LocalAddress().sin_port)));
  // The server listens on all addresses, but an accepted connection has one definite local
  // address, and it shares the listening port.
  EXPECT_EQ(first->GetLocalAddress(), "127.0.0.1:" + std::to_string(port));

  // Each connection carries its own bytes.
  ASSERT_TRUE(a.Send(BytesOf("A1 A2")));
  ASSERT_TRUE(b.Send(BytesOf("B1 B2 B3")));
  ASSERT_EQ(WaitAvailable(*first, 2), 2u);
  ASSERT_EQ(WaitAvailable(*second, 3), 3u);
  uint8_t buf[3] = {};
  ASSERT_TRUE(first->Receive(buf, 2));
  EXPECT_EQ(HexOf(buf, 2), "A1 A2");
  ASSERT_TRUE(second->Receive(buf, 3));
  EXPECT_EQ(HexOf(buf, 3), "B1 B2 B3");

  const Bytes reply = BytesOf("0F 0E");
  ASSERT_TRUE(second->Send(reply.data(), 2));
  EXPECT_EQ(second->GetBytesSent(), 2u);
  EXPECT_EQ(HexOf(b.Read(2, kGenerousMs)), "0F 0E");
  EXPECT_TRUE(first->Close());
  EXPECT_TRUE(a.WaitPeerClosed(testsupport::kHungTestMs));
}

TEST_F(TcpServerTest, PeekLeavesBytesForTheNextReceive) {
  MTCPServer server(false);
  LoopbackTcpClient c;
  std::unique_ptr<MSocket> s;
  ASSERT_NO_FATAL_FAILURE(AcceptLoopbackClient(server, c, s));
  ASSERT_TRUE(c.Send(BytesOf("01 02 03")));
  ASSERT_EQ(WaitAvailable(*s, 3), 3u);
  uint8_t peeked[3] = {};
  uint8_t taken[3] = {};
  // With true as the third argument the bytes are copied but stay queued, so the available count
  // is still 3 and the next receive gets the same data.
  ASSERT_TRUE(s->Receive(peeked, 3, true));
  EXPECT_EQ(s->GetBytesAvailable(), 3u);
  ASSERT_TRUE(s->Receive(taken, 3, false));
  EXPECT_EQ(HexOf(peeked, 3), "01 02 03");
  EXPECT_EQ(HexOf(taken, 3), "01 02 03");
  EXPECT_EQ(s->GetBytesAvailable(), 0u);
}

TEST_F(TcpServerTest, ShortAndClosedReceivesFailWithoutCounting) {
  MTCPServer server(false);
  LoopbackTcpClient c;
  std::unique_ptr<MSocket> s;
  ASSERT_NO_FATAL_FAILURE(AcceptLoopbackClient(server, c, s));
  ASSERT_TRUE(c.Send(BytesOf("01 02")));
  ASSERT_EQ(WaitAvailable(*s, 2), 2u);
  uint8_t buf[4] = {};
  EXPECT_FALSE(s->Receive(buf, 4));
  // The last count shows the two bytes that did arrive, although the receive failed and the
  // running total stays at 0.
  EXPECT_EQ(s->GetLastCount(), 2);
  EXPECT_NE(s->GetResult(), 0);
  EXPECT_EQ(s->GetBytesReceived(), 0u) << "only full transfers count";

  c.Close();
  ASSERT_TRUE(s->Wait(true, false, false, kGenerousMs));
  EXPECT_FALSE(s->Receive(buf, 1));
  EXPECT_EQ(s->GetLastCount(), 0);
  EXPECT_EQ(s->GetErrorCode(), 0u) << "a closed peer: count 0 and code 0";
}

TEST_F(TcpServerTest, SendAfterPeerResetFailsWithoutKillingTheProcess) {
  MTCPServer server(false);
  LoopbackTcpClient c;
  std::unique_ptr<MSocket> s;
  ASSERT_NO_FATAL_FAILURE(AcceptLoopbackClient(server, c, s));
  c.Reset();
  // The reset must have arrived before the first send. Otherwise a send could still succeed and be
  // counted, and the total of 0 checked at the end would not hold.
  ASSERT_TRUE(s->Wait(true, false, false, kGenerousMs));
  const Bytes data(100, 0x11);
  bool failed = false;
  testsupport::WaitUntil([&] {
    failed = !s->Send(data.data(), static_cast<int>(data.size()));
    if (!failed) usleep(10000);
    return failed;
  });
  ASSERT_TRUE(failed);
  EXPECT_TRUE(IsBrokenConnectionCode(s->GetErrorCode())) << s->GetErrorCode();
  EXPECT_EQ(s->GetBytesSent(), 0u);
}

TEST_F(TcpServerTest, ListenFailuresRecordTheirStep) {
  LoopbackTcpServer busy;
  MTCPServer server(false);
  EXPECT_FALSE(server.Listen("127.0.0.1", busy.port()));
  // The result is the number of the step that failed: 1 for a null address, 2 for a name that does
  // not resolve, 5 for a port already in use. The failed socket is closed, so the object is back
  // to having none and can listen again.
  EXPECT_EQ(server.GetResult(), 5);
  EXPECT_EQ(server.GetErrorCode(), 10048u);
  EXPECT_EQ(server.GetErrorText(), "Адрес или порт уже используется в системе");
  EXPECT_EQ(server.GetSocket(), sys::kNoSocket);
  EXPECT_FALSE(server.IsOpen());

  EXPECT_FALSE(server.Listen("no-such-host.invalid", 0));
  EXPECT_EQ(server.GetResult(), 2);
  EXPECT_FALSE(server.Listen(nullptr, 0));
  EXPECT_EQ(server.GetResult(), 1);
  EXPECT_TRUE(server.Listen("127.0.0.1", 0)) << "a failed server can listen again";

  MTCPServer raising(true);
  EXPECT_THROW(raising.Listen("127.0.0.1", busy.port()), int);
  // The step is recorded before the exception leaves, so a handler can still ask the object what
  // failed.
  EXPECT_EQ(raising.GetResult(), 5);
}

TEST_F(TcpServerTest, SocketWithoutHandleFailsPolitely) {
  // A default object has no handle and does not raise. Its transfers and waits fail with result 1,
  // while Close succeeds because there is nothing to close.
  MSocket none;
  EXPECT_TRUE(none.Close());
  uint8_t b = 0;
  EXPECT_FALSE(none.Send(&b, 1));
  EXPECT_EQ(none.GetResult(), 1);
  EXPECT_FALSE(none.Receive(&b, 1));
  EXPECT_EQ(none.GetResult(), 1);
  EXPECT_EQ(none.GetBytesAvailable(), 0u);
  EXPECT_FALSE(none.Wait(true, false, false, 0));
  EXPECT_EQ(none.GetResult(), 1);

  MSocket raising(sys::kNoSocket, true);
  // Unlike TTCPClient, whose Wait stays quiet without a socket, MSocket raises here when built to
  // do so.
  EXPECT_THROW(raising.Wait(true, false, false, 0), int);
  EXPECT_THROW(raising.Send(&b, 1), int);
  EXPECT_THROW(raising.GetBytesAvailable(), int);
  EXPECT_NO_THROW(raising.Close());
}

// The program's own client and server together.
TEST_F(TcpServerTest, ProgramClientTalksToProgramServer) {
  MTCPServer server(false);
  ASSERT_TRUE(server.Listen("127.0.0.1", 0));
  TTCPClient client(false);
  // Starting the connect without waiting lets this single thread go on to accept, and only then
  // complete the client's side.
  ASSERT_TRUE(client.BeginConnect("127.0.0.1", sys::PortOf(server.LocalSockAddr())));
  auto accepted = server.Accept(kGenerousMs);
  ASSERT_NE(accepted, nullptr);
  ASSERT_TRUE(client.WaitConnected(kGenerousMs));
  // The server's view of the peer must match the client's own local port, which shows that the two
  // objects are the ends of one connection.
  EXPECT_EQ(accepted->GetRemoteAddress(), "127.0.0.1:" + std::to_string(client.GetLocalPort()));

  const Bytes hello = BytesOf("48 45 4C 4C 4F");
  ASSERT_TRUE(client.Send(hello.data(), 5));
  ASSERT_EQ(WaitAvailable(*accepted, 5), 5u);
  uint8_t got[5];
  ASSERT_TRUE(accepted->Receive(got, 5));
  ASSERT_TRUE(accepted->Send(got, 5));
  ASSERT_EQ(WaitAvailable(client, 5), 5u);
  uint8_t back[5];
  ASSERT_TRUE(client.Receive(back, 5));
  EXPECT_EQ(HexOf(back, 5), "48 45 4C 4C 4F");

  accepted.reset();  // destructor closes
  // The close has to reach the client first; a check made too early could still find the
  // connection open.
  ASSERT_TRUE(client.Wait(true, false, false, kGenerousMs));
  EXPECT_FALSE(client.CheckConnected());
}

}  // namespace
