/*
 * Sends echo requests to loopback and to a neighbour that never answers, and lists the IPv4
 * addresses of the adapters. Addresses are 32-bit values in network byte order throughout. Tests
 * that need a network of their own build it in a namespace and are skipped where none can be made.
 * What happens inside is carried out through captured locals and mostly checked after RunInside
 * returns.
 */
#include "foundation/ping.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "support/net_namespaces.h"

namespace {

// Takes only full dotted addresses: inet_pton does not accept short forms such as 127.1.
uint32_t Addr(const char* dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted, &a);
  return a.s_addr;
}

TEST(TPing, LoopbackAnswers) {
  TPing ping;
  ASSERT_TRUE(ping.Ready());
  EXPECT_TRUE(ping.Ping("127.0.0.1"));
  EXPECT_EQ(ping.Reply().status, 0u);
  EXPECT_EQ(ping.Reply().address, Addr("127.0.0.1"));
  EXPECT_GT(ping.Reply().ttl, 0);
  EXPECT_TRUE(ping.Ping("localhost"));
  EXPECT_TRUE(ping.Ping("127.1"));  // the short dotted forms stay addresses
  EXPECT_TRUE(ping.PingAddress(Addr("127.0.0.1")));
  // Three calls by name and one by address, one request each.
  EXPECT_EQ(ping.RequestsSent(), 4u);
}

TEST(TPing, EmptyOrUnresolvableHostFailsWithoutSending) {
  TPing ping;
  ASSERT_TRUE(ping.Ready());
  EXPECT_FALSE(ping.Ping(""));
  // A name with an empty label never leaves the resolver.
  EXPECT_FALSE(ping.Ping("no..such..host"));
  // Both hosts fail before an echo is sent, so the counter has not moved.
  EXPECT_EQ(ping.RequestsSent(), 0u);
}

TEST(TPing, ProgramPingIsEmptyOutsideTheProgram) { EXPECT_EQ(ProgramPing, nullptr); }

TEST(TPing, UnansweredEchoFailsAfterFiveSeconds) {
  testsupport::NetNamespaces ns("ping");
  std::string error;
  if (!ns.Create("s", &error)) GTEST_SKIP() << "network namespaces cannot be made here: " << error;
  // 10.83.0.7 sits on a link with a fixed hardware address that nobody has:
  // the echo leaves and nothing ever answers.
  ASSERT_TRUE(ns.AddSilentNeighbour("s", "10.83.0.1/24", "10.83.0.7", &error)) << error;
  // Starts as true, so the check below passes only if Ping() really ran and failed.
  bool answered = true;
  std::chrono::steady_clock::duration took{};
  uint32_t status = 0;
  ASSERT_TRUE(ns.RunInside("s", [&] {
    TPing ping;
    ASSERT_TRUE(ping.Ready());
    auto start = std::chrono::steady_clock::now();
    answered = ping.Ping("10.83.0.7");
    took = std::chrono::steady_clock::now() - start;
    status = ping.Reply().status;
  }));
  EXPECT_FALSE(answered);
  // A time-out has a status of its own, where an answered echo gives 0.
  EXPECT_EQ(status, 11010u);
  // The lower bound leaves a little slack under five seconds for timer accuracy, the upper one
  // room for a slow machine.
  EXPECT_GE(took, std::chrono::milliseconds(4900));
  EXPECT_LT(took, std::chrono::seconds(15));
}

TEST(MibII, LocalAddressesIncludeLoopback) {
  MibII mib;
  ASSERT_TRUE(mib.Init());
  uint32_t addresses[20] = {};
  // Goes in as the room in the array and comes back as the number of addresses filled in.
  uint32_t count = 20;
  ASSERT_TRUE(mib.GetIPAddresses(addresses, &count));
  ASSERT_GE(count, 1u);
  std::vector<uint32_t> list(addresses, addresses + count);
  EXPECT_NE(std::find(list.begin(), list.end(), Addr("127.0.0.1")), list.end());
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](uint32_t a, uint32_t b) { return ntohl(a) < ntohl(b); }));

  uint32_t one[1] = {};
  uint32_t limit = 1;
  // Too little room is no failure: the array gets the first address of the sorted list and the
  // count stays 1.
  ASSERT_TRUE(mib.GetIPAddresses(one, &limit));
  EXPECT_EQ(limit, 1u);
  EXPECT_EQ(one[0], addresses[0]);
}

TEST(MibII, AddressesOfEveryAdapterInANamespace) {
  testsupport::NetNamespaces ns("mib");
  std::string error;
  if (!ns.Create("s", &error)) GTEST_SKIP() << "network namespaces cannot be made here: " << error;
  const std::string s = ns.Name("s");
  using N = testsupport::NetNamespaces;
  // A veth comes as a pair, so one command gives two adapters, each with its own address. The
  // chain stops at the first command that fails, and error then tells about that one.
  ASSERT_TRUE(N::Ip({"-n", s, "link", "add", "ma0", "type", "veth", "peer", "name", "ma1"}, &error) &&
              N::Ip({"-n", s, "addr", "add", "10.85.0.9/24", "dev", "ma0"}, &error) &&
              N::Ip({"-n", s, "addr", "add", "10.85.1.3/24", "dev", "ma1"}, &error))
      << error;
  std::vector<uint32_t> list;
  ASSERT_TRUE(ns.RunInside("s", [&] {
    MibII mib;
    uint32_t addresses[20] = {};
    uint32_t count = 20;
    ASSERT_TRUE(mib.GetIPAddresses(addresses, &count));
    list.assign(addresses, addresses + count);
  }));
  EXPECT_EQ(list, (std::vector<uint32_t>{Addr("10.85.0.9"), Addr("10.85.1.3"), Addr("127.0.0.1")}));
}

}  // namespace
