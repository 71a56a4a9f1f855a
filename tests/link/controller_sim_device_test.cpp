// The controller simulator's own behaviour: its command table, version gates
// and network transports (what a person connects the program to by hand).

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "sim/controller_sim.h"
#include "support/byte_printers.h"

namespace {

using testsupport::BytesOf;
using testsupport::HexOf;

// Feeds raw command bytes to the simulator and compares its answers byte by byte, first directly
// through Feed, then through UDP and TCP servers on the loopback interface. WithState sets up
// journal records, rows and the device count beforehand or inspects them afterwards. A command the
// simulated version lacks gives an empty answer, and Resync is called before the next command is
// fed.
TEST(ControllerSim, VersionGatesAndJournalAcknowledge) {
  sim::ControllerSim old_controller(221);
  old_controller.WithState([](sim::ControllerState& s) {
    s.journal.push_back({1, 2, 3, 4, 0x12, 0x00, 0x00, 0x24, 0x01, 0x02});
    return 0;
  });
  EXPECT_TRUE(old_controller.Feed({0x47}).empty()) << "no alternating journal below 222";
  old_controller.Resync();
  EXPECT_TRUE(old_controller.Feed({160}).empty()) << "no version extension up to 248";
  old_controller.Resync();
  // The last byte is the sum of the ten record bytes without the leading FF:
  // 01+02+03+04+12+24+01+02 = 43 hex.
  EXPECT_EQ(HexOf(old_controller.Feed(BytesOf("45 FF FF FF FF FF FF FF FF FF FF FF"))),
            "FF 01 02 03 04 12 00 00 24 01 02 43");
  EXPECT_EQ(HexOf(old_controller.Feed({0x45})), "00") << "journal read out";

  sim::ControllerSim controller(222);
  controller.WithState([](sim::ControllerState& s) {
    s.journal.push_back({1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    s.journal.push_back({2, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    return 0;
  });
  auto first_type = [&](uint8_t command) {
    std::vector<uint8_t> request{command};
    request.insert(request.end(), 11, 0xFF);
    std::vector<uint8_t> answer = controller.Feed(request);
    // Byte 0 is the leading FF, so byte 1 is the record's first byte; -1 matches no record when
    // the answer has another length.
    return answer.size() == 12 ? answer[1] : -1;
  };
  EXPECT_EQ(first_type(0x47), 1);
  EXPECT_EQ(first_type(0x47), 1) << "the same command byte repeats the record";
  EXPECT_EQ(first_type(0x46), 2) << "the other one acknowledges it";
  // Switching back from 0x46 to 0x47 acknowledges record 2 as well, which leaves the journal
  // empty.
  EXPECT_EQ(HexOf(controller.Feed({0x47})), "00");
}

TEST(ControllerSim, WritesTakeEffectOnlyWithTheRightSum) {
  sim::ControllerSim controller(250);
  // The sum covers the row number and data but not the command: 05 + (01+...+07 = 1C) = 21 hex.
  // The answer repeats 33, then gives each byte inverted, so 21 comes back as DE.
  EXPECT_EQ(HexOf(controller.Feed(BytesOf("33 05 01 02 03 04 05 06 07 21"))), "33 FA FE FD FC FB FA F9 F8 DE");
  EXPECT_EQ(controller.WithState([](sim::ControllerState& s) { return s.rows[5][1]; }), 1);
  // A sum that does not match is answered with the controller's own sum.
  EXPECT_EQ(HexOf(controller.Feed(BytesOf("33 06 09 09 09 09 09 09 09 00"))), "33 F9 F6 F6 F6 F6 F6 F6 F6 BA");
  EXPECT_EQ(controller.WithState([](sim::ControllerState& s) { return s.rows[6][2]; }), 255);
}

int UdpSocket() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // Two seconds at most: without a limit, a lost answer would block recv forever instead of
  // failing the test.
  timeval tv{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

TEST(ControllerSim, UdpAndTcpTransports) {
  sim::ControllerSim controller(250);
  controller.WithState([](sim::ControllerState& s) { return s.device_count = 7; });
  {
    // Port 0 lets the system pick a free port, which Port() then reports.
    sim::SimNetServer server(controller, sim::SimNetServer::Protocol::kUdp, 0);
    ASSERT_TRUE(server.ok());
    ASSERT_NE(server.Port(), 0);
    int fd = UdpSocket();
    sockaddr_in to = Loopback(server.Port());
    std::vector<uint8_t> got;
    for (uint8_t b : {uint8_t{50}, uint8_t{0xFF}, uint8_t{0xFF}}) {
      ASSERT_EQ(::sendto(fd, &b, 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 1);
      uint8_t answer = 0;
      // Each byte waits for its answer before the next is sent, so the answers stay in order.
      ASSERT_EQ(::recv(fd, &answer, 1, 0), 1);
      got.push_back(answer);
    }
    EXPECT_EQ(HexOf(got), "32 07 07");
    ::close(fd);
  }
  {
    sim::SimNetServer server(controller, sim::SimNetServer::Protocol::kTcp, 0);
    ASSERT_TRUE(server.ok());
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to = Loopback(server.Port());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    timeval tv{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::vector<uint8_t> got;
    for (uint8_t b : {uint8_t{50}, uint8_t{0xFF}, uint8_t{0xFF}}) {
      // MSG_NOSIGNAL turns a closed connection into a failed send rather than a SIGPIPE that would
      // end the test program.
      ASSERT_EQ(::send(fd, &b, 1, MSG_NOSIGNAL), 1);
      uint8_t answer = 0;
      ASSERT_EQ(::recv(fd, &answer, 1, 0), 1);
      got.push_back(answer);
    }
    EXPECT_EQ(HexOf(got), "32 07 07");
    ::close(fd);
  }
}

}  // namespace
