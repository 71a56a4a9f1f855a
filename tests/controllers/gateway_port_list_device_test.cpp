// The gateway's port list against the gateway simulator over a loopback
// TCP connection.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "controllers/fnv_m_connection.h"
#include "link/link_settings.h"
#include "sim/gateway_sim.h"
#include "support/event_pump.h"

namespace {

// Runs the gateway connection's port list request over real loopback sockets against a simulated
// gateway. A request sends GETVER, GETDL and QUIT, fills the version and the list, and returns
// false when the list cannot be had. Each test gets its own simulator, whose replies and faults
// are set before the call. The connection time-out is a global, so it is shortened for the test
// and put back afterwards.
class GatewayPortListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_timeout_ = TcpConnectionTimeout;
    // One second keeps the silent gateway case short; the bounds on the waiting time there rest on
    // this value.
    TcpConnectionTimeout = 1;
    ASSERT_TRUE(gateway_.ok());
  }
  void TearDown() override { TcpConnectionTimeout = saved_timeout_; }
  std::string Text() const { return "127.0.0.1:" + std::to_string(gateway_.Port()); }

  sim::GatewaySim gateway_;
  int32_t saved_timeout_ = 0;
};

TEST_F(GatewayPortListTest, VersionAndEntries) {
  for (auto fault : {sim::GatewaySim::Fault::kNone, sim::GatewaySim::Fault::kByteByByte}) {
    gateway_.SetFault(fault);
    gateway_.SetVersion("1.4.2");
    gateway_.SetPortList("3 7 12");
    // Made anew for each fault, while the simulator stays; its command record therefore grows over
    // both rounds.
    TFNV_MOverGatewayConnection connection(Text());
    TStringList ports;
    ASSERT_TRUE(connection.GetPortList(ports));
    EXPECT_EQ(connection.GatewayVersion(), "1.4.2");
    ASSERT_EQ(ports.Count(), 3);
    EXPECT_EQ(ports.Strings(2), "12");
    EXPECT_EQ(ports.Objects(2), 12);
  }
  // "QUIT" is not awaited: give the simulator a moment to read it.
  auto commands = gateway_.Commands();
  // Two rounds of three commands make six. If they do not all arrive, the wait ends and the
  // comparison below shows what is missing.
  testsupport::WaitUntil([&] {
    commands = gateway_.Commands();
    return commands.size() >= 6;
  });
  EXPECT_EQ(commands, (std::vector<std::string>{"GETVER", "GETDL", "QUIT", "GETVER", "GETDL", "QUIT"}));
}

TEST_F(GatewayPortListTest, RepliesOtherThan200) {
  // "GETVER" refused: the version is "<?>", the list is still read.
  gateway_.SetVersion("x", 502);
  TFNV_MOverGatewayConnection connection(Text());
  TStringList ports;
  ASSERT_TRUE(connection.GetPortList(ports));
  EXPECT_EQ(connection.GatewayVersion(), "<?>");
  // No list was set in this test, so these three entries are the simulator's own.
  EXPECT_EQ(ports.Count(), 3);

  // "GETDL" refused: false and no entries.
  gateway_.SetVersion("1.3.0");
  // The version is accepted again, so the refused list alone makes the call fail.
  gateway_.SetPortList("1 2", 510);
  TStringList none;
  EXPECT_FALSE(connection.GetPortList(none));
  EXPECT_TRUE(none.Empty());
}

TEST_F(GatewayPortListTest, UnreachableSilentOrUngreetingGatewayGivesFalse) {
  // A port nobody listens on.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // Port 0 in the zeroed address lets the system pick a free port, and getsockname reads back
  // which. The socket never listens and is closed, so a connection to that port is refused.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
  ::close(fd);
  TStringList ports;
  EXPECT_FALSE(TFNV_MOverGatewayConnection("127.0.0.1:" + std::to_string(ntohs(a.sin_port))).GetPortList(ports));

  gateway_.SetFault(sim::GatewaySim::Fault::kNoGreeting);
  EXPECT_FALSE(TFNV_MOverGatewayConnection(Text()).GetPortList(ports));

  gateway_.SetFault(sim::GatewaySim::Fault::kSilent);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(TFNV_MOverGatewayConnection(Text()).GetPortList(ports));
  const auto waited = std::chrono::steady_clock::now() - start;
  // The lower bound sits a little under the one-second time-out; the upper one stays below three
  // of them, so waits that add up would show.
  EXPECT_GE(waited, std::chrono::milliseconds(900)) << "waits the TCP time-out";
  EXPECT_LT(waited, std::chrono::milliseconds(2500));
  // The same list went through all the failed calls above, and none of them left an entry in it.
  EXPECT_TRUE(ports.Empty());

  // 99999 is above 65535, the highest TCP port; the empty text after it names no host at all.
  EXPECT_FALSE(TFNV_MOverGatewayConnection("127.0.0.1:99999").GetPortList(ports));
  EXPECT_FALSE(TFNV_MOverGatewayConnection("").GetPortList(ports));
}

}  // namespace
