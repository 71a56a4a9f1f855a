/*
 * Checks on virtual adapters which one carries a limited broadcast once SetBroadcastRouteInterface
 * has chosen it. The fixture builds a sending namespace with a link to each of two receiving ones
 * and opens a UDP socket on the same port in both; a test sends from "s" and looks at which socket
 * got the datagram. Code that looks up adapters or creates sockets has to run through RunInside,
 * while a finished socket can be read from outside, as it stays in the namespace it was made in.
 * The chosen adapter is process-wide state and is cleared after each test.
 */
#include "foundation/network_adapters.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/net_adapters.h"
#include "support/net_namespaces.h"

namespace {

using N = testsupport::NetNamespaces;

// A sending namespace "s" with two adapters: na0 (10.86.1.1) leads to
// namespace "a", nb0 (10.86.2.1) to namespace "b". The system's own route
// for limited broadcasts (the default route) goes through na0.
class BroadcastAdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // Without the rights to make namespaces the test is skipped; once they exist, a failing setup
    // step is a real failure.
    if (!ns_.Create("s", &error) || !ns_.Create("a", &error) || !ns_.Create("b", &error))
      GTEST_SKIP() << "network namespaces cannot be made here: " << error;
    const std::string s = ns_.Name("s"), a = ns_.Name("a"), b = ns_.Name("b");
    // The two ends of a veth pair act like a cable: what leaves na0 arrives at na1 in the other
    // namespace. The chain stops at the first failing command, so error still describes that one.
    bool ok = N::Ip({"link", "add", "na0", "netns", s, "type", "veth", "peer", "name", "na1", "netns", a}, &error) &&
              N::Ip({"link", "add", "nb0", "netns", s, "type", "veth", "peer", "name", "nb1", "netns", b}, &error) &&
              N::Ip({"-n", s, "addr", "add", "10.86.1.1/24", "dev", "na0"}, &error) &&
              N::Ip({"-n", s, "addr", "add", "10.86.2.1/24", "dev", "nb0"}, &error) &&
              N::Ip({"-n", a, "addr", "add", "10.86.1.2/24", "dev", "na1"}, &error) &&
              N::Ip({"-n", b, "addr", "add", "10.86.2.2/24", "dev", "nb1"}, &error);
    for (const auto& [ns, dev] : {std::pair{s, "na0"}, {s, "nb0"}, {a, "na1"}, {b, "nb1"}})
      ok = ok && N::Ip({"-n", ns, "link", "set", dev, "up"}, &error);
    // Comes last because the kernel accepts this gateway only when na0 is up and has an address in
    // its network.
    ok = ok && N::Ip({"-n", s, "route", "add", "default", "via", "10.86.1.2", "dev", "na0"}, &error);
    ASSERT_TRUE(ok) << error;
    // The order matters: port 0 lets the kernel pick a port, OpenReceiver stores it in port_, and
    // the second receiver then binds the same number. That does not clash, since each namespace
    // has its own ports.
    receiver_a_ = OpenReceiver("a", 0);
    ASSERT_GE(receiver_a_, 0);
    receiver_b_ = OpenReceiver("b", port_);
    ASSERT_GE(receiver_b_, 0);
  }

  // Runs after a skipped or failed SetUp too, when a socket may still be -1.
  void TearDown() override {
    sys::SetBroadcastInterface("");
    if (receiver_a_ >= 0) ::close(receiver_a_);
    if (receiver_b_ >= 0) ::close(receiver_b_);
  }

  // A UDP socket in the namespace on 0.0.0.0:port (port 0: any, remembered).
  int OpenReceiver(const std::string& suffix, uint16_t port) {
    int fd = -1;
    EXPECT_TRUE(ns_.RunInside(suffix, [&] {
      fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      sockaddr_in any{};
      any.sin_family = AF_INET;
      any.sin_port = htons(port);
      if (::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
        ::close(fd);
        // The -1 makes the caller's ASSERT_GE stop the setup; port_ keeps its old value.
        fd = -1;
        return;
      }
      socklen_t len = sizeof any;
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&any), &len);
      // Read back from the socket, because with port 0 the number is known only after the bind.
      port_ = ntohs(any.sin_port);
    }));
    return fd;
  }

  // Sends one limited broadcast from "s" the way the program's sockets do.
  void SendBroadcast(const std::string& text) {
    ASSERT_TRUE(ns_.RunInside("s", [&] {
      int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      int on = 1;
      // Without this option the kernel refuses to send to a broadcast address.
      ASSERT_EQ(::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on), 0);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(port_);
      to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
      EXPECT_EQ(sys::SendDatagram(fd, text.data(), text.size(), to), static_cast<ssize_t>(text.size()))
          << std::strerror(errno);
      ::close(fd);
    }));
  }

  // The next datagram on the socket within ms, and its sender; "" when none.
  static std::string Receive(int fd, int ms, std::string* from = nullptr) {
    pollfd p{fd, POLLIN, 0};
    // A timeout gives 0 and an error -1; both come out as "no datagram".
    if (::poll(&p, 1, ms) != 1) return std::string();
    char buffer[256];
    sockaddr_in sender{};
    socklen_t len = sizeof sender;
    ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender), &len);
    if (n < 0) return std::string();
    if (from) *from = inet_ntoa(sender.sin_addr);
    return std::string(buffer, static_cast<size_t>(n));
  }

  testsupport::NetNamespaces ns_{"bcast"};
  int receiver_a_ = -1;
  int receiver_b_ = -1;
  uint16_t port_ = 0;
};

TEST_F(BroadcastAdapterTest, ChosenAdapterCarriesTheBroadcastAlone) {
  // The system's own choice: adapter A.
  SendBroadcast("default");
  std::string from;
  EXPECT_EQ(Receive(receiver_a_, 3000, &from), "default");
  EXPECT_EQ(from, "10.86.1.1");
  // The expected arrival is checked first, so the datagram is known to be out before the other
  // side is watched for silence.
  EXPECT_EQ(Receive(receiver_b_, 500), "");

  // The operator chooses adapter B.
  std::string error;
  bool chosen = false;
  // nb0 exists only in "s", so the name has to be looked up there. The choice can then be read
  // outside the namespace as well.
  ASSERT_TRUE(ns_.RunInside("s", [&] { chosen = SetBroadcastRouteInterface("nb0", &error); }));
  ASSERT_TRUE(chosen) << error;
  EXPECT_EQ(sys::BroadcastInterface(), "nb0");
  SendBroadcast("chosen");
  EXPECT_EQ(Receive(receiver_b_, 3000, &from), "chosen");
  EXPECT_EQ(from, "10.86.2.1");
  EXPECT_EQ(Receive(receiver_a_, 1000), "");

  // An unknown name changes nothing.
  bool unknown = true;
  // The flag starts as true, so the false below can only come from the call itself.
  ASSERT_TRUE(ns_.RunInside("s", [&] { unknown = SetBroadcastRouteInterface("nc0", &error); }));
  EXPECT_FALSE(unknown);
  EXPECT_EQ(error, "Интерфейс на найден: nc0");
  EXPECT_EQ(sys::BroadcastInterface(), "nb0");
  SendBroadcast("still b");
  EXPECT_EQ(Receive(receiver_b_, 3000), "still b");
  EXPECT_EQ(Receive(receiver_a_, 500), "");
}

TEST_F(BroadcastAdapterTest, AdapterWithoutAddressIsRefusedAndChangesNothing) {
  // nd0 is up but has no IPv4 address, so no route leads out through it.
  std::string error;
  ASSERT_TRUE(N::Ip({"link", "add", "nd0", "netns", ns_.Name("s"), "type", "veth", "peer", "name", "nd1", "netns",
                     ns_.Name("a")},
                    &error))
      << error;
  ASSERT_TRUE(N::Ip({"-n", ns_.Name("s"), "link", "set", "nd0", "up"}, &error)) << error;
  bool chosen = false;
  ASSERT_TRUE(ns_.RunInside("s", [&] { chosen = SetBroadcastRouteInterface("nb0", &error); }));
  ASSERT_TRUE(chosen) << error;

  bool refused = true;
  // nd0 is found by name and fails at the later route step, hence a different message from that
  // for an unknown adapter. The earlier choice of nb0 must survive.
  ASSERT_TRUE(ns_.RunInside("s", [&] { refused = SetBroadcastRouteInterface("nd0", &error); }));
  EXPECT_FALSE(refused);
  EXPECT_EQ(error, "Не удалось найти подходящую запись в таблице маршрутизации");
  EXPECT_EQ(sys::BroadcastInterface(), "nb0");
  SendBroadcast("still b");
  EXPECT_EQ(Receive(receiver_b_, 3000), "still b");
}

TEST_F(BroadcastAdapterTest, UnicastIgnoresTheChoice) {
  std::string error;
  bool chosen = false;
  ASSERT_TRUE(ns_.RunInside("s", [&] { chosen = SetBroadcastRouteInterface("nb0", &error); }));
  ASSERT_TRUE(chosen) << error;
  ASSERT_TRUE(ns_.RunInside("s", [&] {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port_);
    // This address lies behind na0. If the choice of nb0 applied here too, the datagram would miss
    // receiver "a".
    inet_pton(AF_INET, "10.86.1.2", &to.sin_addr);
    EXPECT_EQ(sys::SendDatagram(fd, "uni", 3, to), 3);
    ::close(fd);
  }));
  EXPECT_EQ(Receive(receiver_a_, 3000), "uni");
}

TEST_F(BroadcastAdapterTest, AdapterListOfTheNamespace) {
  List<NetworkInterfaceId> list;
  std::string error;
  bool loaded = false;
  ASSERT_TRUE(ns_.RunInside("s", [&] { loaded = Load(list, &error); }));
  ASSERT_TRUE(loaded) << error;
  // A fresh namespace has its own loopback, and with na0 and nb0 that makes three, whatever the
  // host has.
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0]->AdapterName, "lo");
  EXPECT_EQ(list[1]->AdapterName, "na0");
  EXPECT_EQ(list[1]->DisplayText, "na0 (10.86.1.1/24)");
  EXPECT_EQ(list[2]->AdapterName, "nb0");
  EXPECT_EQ(list[2]->DisplayText, "nb0 (10.86.2.1/24)");
  // The list is ordered by interface index; the kernel assigns the numbers, so only their order is
  // checked.
  EXPECT_LT(list[1]->InterfaceIndex, list[2]->InterfaceIndex);
}

}  // namespace
