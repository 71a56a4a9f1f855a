/*
 * Sends real ICMP echoes through sys::IcmpEchoSender and checks the status, address, TTL and time
 * that come back in the reply. The loopback tests need nothing but permission to send. The router
 * tests first build two joined network namespaces, then echo from one to addresses that answer,
 * fail, expire or stay silent. Both parameterized suites repeat their test for the datagram
 * socket, the raw socket and the ping program, and skip where the machine does not permit the
 * set-up.
 */
#include "platform/icmp_ping.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "support/net_namespaces.h"

namespace {

// In network byte order, since reply.address is compared without conversion.
uint32_t Loopback() { return htonl(INADDR_LOOPBACK); }

class EchoMethods : public ::testing::TestWithParam<sys::EchoMethod> {};

TEST_P(EchoMethods, LoopbackAnswers) {
  sys::IcmpEchoSender sender(GetParam());
  if (!sender.ready()) GTEST_SKIP() << "this way of sending echoes is not permitted here";
  EXPECT_EQ(sender.method(), GetParam());
  for (int i = 0; i < 3; ++i) {
    sys::EchoReply reply;
    // An assertion, not an expectation: once an echo has failed, the fields checked below mean
    // nothing.
    ASSERT_TRUE(sender.Echo(Loopback(), 255, 5000, &reply)) << "status " << reply.status;
    EXPECT_EQ(reply.status, sys::IP_SUCCESS);
    EXPECT_EQ(reply.address, Loopback());
    EXPECT_GT(reply.ttl, 0);
    EXPECT_LT(reply.round_trip_ms, 5000u);
  }
  // The count runs over the sender's whole life: three Echo calls on one object give 3.
  EXPECT_EQ(sender.requests_sent(), 3u);
}

INSTANTIATE_TEST_SUITE_P(AllWays, EchoMethods,
                         ::testing::Values(sys::EchoMethod::kDatagram, sys::EchoMethod::kRaw,
                                           sys::EchoMethod::kPingProgram));

TEST(IcmpEchoSender, AutomaticChoiceAlwaysFindsAWay) {
  sys::IcmpEchoSender sender;
  ASSERT_TRUE(sender.ready());
  // method() must name the way that was picked, not repeat the request for an automatic choice.
  EXPECT_NE(sender.method(), sys::EchoMethod::kAuto);
  sys::EchoReply reply;
  EXPECT_TRUE(sender.Echo(Loopback(), 255, 5000, &reply));
}

TEST(IcmpEchoSender, BroadcastDestinationIsRefusedLocally) {
  sys::IcmpEchoSender sender;
  if (sender.method() == sys::EchoMethod::kPingProgram) GTEST_SKIP() << "only the socket ways";
  sys::EchoReply reply;
  EXPECT_FALSE(sender.Echo(htonl(INADDR_BROADCAST), 255, 1000, &reply));
  // The exact status is left open; the rule is that a refused send must not read as success.
  EXPECT_NE(reply.status, sys::IP_SUCCESS);
}

}  // namespace

namespace {

// Two namespaces: "s" sends; "r" is its router at 10.77.5.2. Behind the
// router 10.80.0.0/16 is unreachable (the router answers with an ICMP error),
// 10.81.0.0/16 is a black hole (nothing answers) and 10.82.0.0/16 is sent
// on (so a TTL of 1 expires at the router); in "s" itself 10.79.0.0/16 has an
// unreachable route.
class IcmpRouterTest : public ::testing::TestWithParam<sys::EchoMethod> {
 protected:
  void SetUp() override {
    std::string error;
    // GTEST_SKIP returns from SetUp and the test body is then not run, so no test sees half-made
    // namespaces.
    if (!ns_.Create("s", &error) || !ns_.Create("r", &error))
      GTEST_SKIP() << "network namespaces cannot be made here: " << error;
    const std::string s = ns_.Name("s"), r = ns_.Name("r");
    using N = testsupport::NetNamespaces;
    bool ok = N::Ip({"link", "add", "ie0", "netns", s, "type", "veth", "peer", "name", "ie1", "netns", r}, &error) &&
              N::Ip({"-n", s, "addr", "add", "10.77.5.1/24", "dev", "ie0"}, &error) &&
              N::Ip({"-n", r, "addr", "add", "10.77.5.2/24", "dev", "ie1"}, &error) &&
              N::Ip({"-n", s, "link", "set", "ie0", "up"}, &error) &&
              N::Ip({"-n", r, "link", "set", "ie1", "up"}, &error) &&
              N::Ip({"-n", s, "route", "add", "10.80.0.0/16", "via", "10.77.5.2"}, &error) &&
              N::Ip({"-n", s, "route", "add", "10.81.0.0/16", "via", "10.77.5.2"}, &error) &&
              N::Ip({"-n", s, "route", "add", "unreachable", "10.79.0.0/16"}, &error) &&
              N::Ip({"-n", r, "route", "add", "unreachable", "10.80.0.0/16"}, &error) &&
              N::Ip({"-n", r, "route", "add", "blackhole", "10.81.0.0/16"}, &error) &&
              N::Ip({"-n", s, "route", "add", "10.82.0.0/16", "via", "10.77.5.2"}, &error) &&
              N::Ip({"-n", r, "route", "add", "10.82.0.0/16", "via", "10.77.5.1"}, &error);
    ASSERT_TRUE(ok) << error;
    // Forwarding is set per network namespace, so it is written from inside "r". With it off, "r"
    // would drop the packets silently and the error cases would look like timeouts.
    ASSERT_TRUE(ns_.RunInside("r", [] { WriteSysctl("/proc/sys/net/ipv4/ip_forward", "1"); }));
    // Datagram ICMP sockets for every group in the sending namespace.
    ASSERT_TRUE(ns_.RunInside("s", [] { WriteSysctl("/proc/sys/net/ipv4/ping_group_range", "0 2147483647"); }));
  }

  // Returns void because ASSERT_TRUE needs that; a failed open leaves only this function, not
  // SetUp.
  static void WriteSysctl(const char* path, const char* value) {
    FILE* f = std::fopen(path, "w");
    ASSERT_TRUE(f) << path;
    std::fputs(value, f);
    std::fclose(f);
  }

  // One echo from the sending namespace.
  sys::EchoReply EchoFromS(const char* to, uint8_t ttl, int timeout_ms, bool* ok) {
    sys::EchoReply reply;
    bool ready = false;
    // A socket belongs to the network namespace it was created in, so the sender is built inside
    // the lambda, not before it. The results come out through the captured references.
    EXPECT_TRUE(ns_.RunInside("s", [&] {
      sys::IcmpEchoSender sender(GetParam());
      ready = sender.ready();
      // When the sender is not ready, *ok keeps the caller's earlier value; the check of ready
      // below is what fails the test then.
      if (ready) *ok = sender.Echo(Addr(to), ttl, timeout_ms, &reply);
    }));
    EXPECT_TRUE(ready);
    return reply;
  }

  static uint32_t Addr(const char* dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return a.s_addr;
  }

  testsupport::NetNamespaces ns_{"icmp"};
};

TEST_P(IcmpRouterTest, AnswerErrorsAndSilence) {
  if (GetParam() == sys::EchoMethod::kRaw && ::geteuid() != 0) GTEST_SKIP() << "raw sockets need root";
  bool ok = false;
  auto reply = EchoFromS("10.77.5.2", 255, 5000, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(reply.status, sys::IP_SUCCESS);
  EXPECT_EQ(reply.address, Addr("10.77.5.2"));
  // 64 is the Linux default TTL of the answering side. The answer crosses no router and so arrives
  // undiminished; the 255 applies to the request alone.
  EXPECT_EQ(reply.ttl, 64);

  reply = EchoFromS("10.80.0.5", 255, 5000, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(reply.status, sys::IP_DEST_HOST_UNREACHABLE);
  EXPECT_EQ(reply.address, Addr("10.77.5.2"));

  // "r" lowers the TTL from 1 to 0 and answers with "time exceeded" instead of forwarding.
  reply = EchoFromS("10.82.0.5", 1, 5000, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(reply.status, sys::IP_TTL_EXPIRED_TRANSIT);
  EXPECT_EQ(reply.address, Addr("10.77.5.2"));

  auto start = std::chrono::steady_clock::now();
  reply = EchoFromS("10.81.0.5", 255, 700, &ok);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(ok);
  EXPECT_EQ(reply.status, sys::IP_REQ_TIMED_OUT);
  // 50 ms of slack under the 700 ms timeout allows for coarse timers; the wide upper bound allows
  // for a slow machine.
  EXPECT_GE(took, std::chrono::milliseconds(650));
  EXPECT_LT(took, std::chrono::seconds(10));

  reply = EchoFromS("10.79.0.5", 255, 5000, &ok);
  EXPECT_FALSE(ok);
  EXPECT_NE(reply.status, sys::IP_SUCCESS);
  // Here "s" itself has the unreachable route, so no packet leaves it. The status may vary, but a
  // local refusal must not pass for silence.
  EXPECT_NE(reply.status, sys::IP_REQ_TIMED_OUT);
}

INSTANTIATE_TEST_SUITE_P(AllWays, IcmpRouterTest,
                         ::testing::Values(sys::EchoMethod::kDatagram, sys::EchoMethod::kRaw,
                                           sys::EchoMethod::kPingProgram));

}  // namespace
