// Socket helpers on the loopback: resolution, connect with a time-out,
// readiness waits and the datagram byte count.

#include "platform/socket_util.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "support/loopback_peers.h"
#include "support/event_pump.h"

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds, rounded down: 19.9 ms reads as 19. Lower bounds on a measured wait therefore
// stay a little under the time asked for.
int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Closes a descriptor at the end of a scope.
struct Fd {
  int fd;
  // A negative descriptor, as a failed socket call leaves it, is skipped. Keep one Fd per
  // descriptor, since a copy would close the same number a second time.
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

TEST(SocketUtilTest, ResolvesDottedTextNamesAndEmptyText) {
  struct Case {
    const char* host;
    const char* dotted;
  };
  const Case cases[] = {
      {"192.168.1.20", "192.168.1.20"},
      {"255.255.255.255", "255.255.255.255"},
      {"0.0.0.0", "0.0.0.0"},
      {"", "0.0.0.0"},
      {"localhost", "127.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    in_addr a{};
    // Starts at a value no check expects, so the zero below proves that success clears the code.
    uint32_t code = 99;
    ASSERT_TRUE(sys::ResolveIPv4(c.host, &a, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(sys::DottedAddress(sys::MakeSockAddr(a, 0)), c.dotted);
  }
  in_addr a{};
  // Starts at zero here, so that a failure has to set it.
  uint32_t code = 0;
  EXPECT_FALSE(sys::ResolveIPv4(nullptr, &a, &code));
  EXPECT_NE(code, 0u);
  EXPECT_FALSE(sys::ResolveIPv4("no-such-host.invalid", &a, &code));
  // The Winsock resolver errors run from 11001 (host not found) to 11004 (no data). Which one
  // comes depends on the machine's resolver, so the whole range passes.
  EXPECT_TRUE(code >= 11001u && code <= 11004u) << code;
}

TEST(SocketUtilTest, SockAddrKeepsPortInNetworkOrder) {
  const sockaddr_in a = sys::MakeSockAddr("10.0.0.7", 1030);
  EXPECT_EQ(a.sin_family, AF_INET);
  // 1030 is 0x0406, so the field holds the bytes 04 06 in memory, whatever the host's own order.
  EXPECT_EQ(a.sin_port, htons(1030));
  EXPECT_EQ(sys::PortOf(a), 1030);
  EXPECT_EQ(sys::DottedAddress(a), "10.0.0.7");
}

TEST(SocketUtilTest, ConnectWithTimeoutTellsConnectedRefusedAndSilent) {
  testsupport::LoopbackTcpServer server;
  testsupport::RefusingTcpPort refusing;
  uint32_t code = 0;
  {
    Fd s{sys::NewSocket(SOCK_STREAM, &code)};
    ASSERT_GE(s.fd, 0);
    EXPECT_EQ(sys::ConnectWithTimeout(s.fd, sys::MakeSockAddr("127.0.0.1", server.port()), 5000), 0u);
    EXPECT_EQ(::fcntl(s.fd, F_GETFL, 0) & O_NONBLOCK, 0) << "blocking mode is kept";
    EXPECT_TRUE(server.WaitForClients(1, testsupport::kHungTestMs));
  }
  {
    Fd s{sys::NewSocket(SOCK_STREAM, &code)};
    const auto start = Clock::now();
    // 10061 is Winsock's "connection refused", expected here in place of the platform's own errno
    // value.
    EXPECT_EQ(sys::ConnectWithTimeout(s.fd, sys::MakeSockAddr("127.0.0.1", refusing.port()), 5000), 10061u);
    // Below the 5000 ms allowed, so the refusal itself ended the wait and not the time-out.
    EXPECT_LT(MsSince(start), 4000);
  }
  testsupport::UnansweringTcpPort silent;
  // Skips only the silent case; the connected and refused checks above have already run.
  if (!silent.ready()) GTEST_SKIP() << "could not fill the loopback listener's accept queue";
  {
    Fd s{sys::NewSocket(SOCK_STREAM, &code)};
    const auto start = Clock::now();
    EXPECT_EQ(sys::ConnectWithTimeout(s.fd, sys::MakeSockAddr("127.0.0.1", silent.port()), 300), 10060u);
    const int64_t elapsed = MsSince(start);
    EXPECT_GE(elapsed, 250);
    EXPECT_LT(elapsed, 5000);
  }
}

TEST(SocketUtilTest, DatagramByteCountIsTheNextDatagramOnly) {
  uint32_t code = 0;
  Fd rx{sys::NewSocket(SOCK_DGRAM, &code)};
  // Port 0 lets the system pick a free port, which getsockname reads back for the peer to send to.
  const sockaddr_in any = sys::MakeSockAddr("127.0.0.1", 0);
  ASSERT_EQ(::bind(rx.fd, reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
  sockaddr_in bound{};
  socklen_t len = sizeof bound;
  ASSERT_EQ(::getsockname(rx.fd, reinterpret_cast<sockaddr*>(&bound), &len), 0);

  EXPECT_EQ(sys::BytesWaiting(rx.fd, &code), 0);
  EXPECT_EQ(sys::WaitSocket(rx.fd, true, false, false, 0, &code), 0);

  testsupport::LoopbackUdpPeer peer(testsupport::SilentHandler);
  ASSERT_TRUE(peer.SendTo(sys::PortOf(bound), testsupport::Bytes(3, 1)));
  ASSERT_TRUE(peer.SendTo(sys::PortOf(bound), testsupport::Bytes(5, 2)));
  // Returns once the first datagram is there. Whether or not the second has arrived too, the count
  // below must be 3, not 8.
  ASSERT_EQ(sys::WaitSocket(rx.fd, true, false, false, 5000, &code), 1);
  EXPECT_EQ(sys::BytesWaiting(rx.fd, &code), 3) << "never the total of both datagrams";
}

TEST(SocketUtilTest, WaitWithoutKindsOnlySleepsAndBadDescriptorFails) {
  uint32_t code = 0;
  const auto start = Clock::now();
  // With no kind asked for, the descriptor -1 is not an error and the call just lasts its 20 ms.
  EXPECT_EQ(sys::WaitSocket(-1, false, false, false, 20, &code), 0);
  EXPECT_GE(MsSince(start), 15);
  // One kind asked for makes the same descriptor fail with 10038, Winsock's "not a socket".
  EXPECT_EQ(sys::WaitSocket(-1, true, false, false, 0, &code), -1);
  EXPECT_EQ(code, 10038u);
}

}  // namespace
