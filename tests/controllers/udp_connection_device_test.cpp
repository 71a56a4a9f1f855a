// The network controller kinds on a real transport: the controller simulator
// behind a raw UDP port (kinds 3 and 11).

#include "controllers/udp_connection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "link/line_bus_fixture.h"
#include "support/ask_flag.h"
#include "sim/controller_sim.h"
#include "sim/line_bus_sim.h"
#include "site/equipment_table.h"
#include "support/ask_flag.h"

namespace {

using testsupport::AskFlag;

constexpr uint8_t kMzr = 5;

// The controller simulator behind a raw UDP port.
class ControllerOverUdp : public ::testing::Test {
 protected:
  sim::ControllerSim controller{250};
  AskFlag quiet{0};
};

TEST_F(ControllerOverUdp, UdpConnectionReadsTheTable) {
  controller.WithState([](sim::ControllerState& s) {
    for (int i = 0; i < 6; ++i) s.rows[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(10 + i), 3, 0x11, 20, 0,
                                              static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i)};
    s.device_count = 6;
  });
  sim::SimNetServer server(controller, sim::SimNetServer::Protocol::kUdp, 0);
  ASSERT_TRUE(server.ok());
  TUDPConnection c("127.0.0.1," + std::to_string(server.Port()));
  EXPECT_EQ(c.kind(), 3);
  ASSERT_TRUE(c.Open()) << c.GetLastErrorText();
  ASSERT_TRUE(c.Connect()) << c.GetLastErrorText();
  c.SetVersionNumber(250);
  SZvdRow rows[6];
  int32_t read = -1;
  ASSERT_TRUE(c.ReadTable(rows, 0, 6, &read, false)) << c.GetLastErrorText();
  EXPECT_EQ(read, 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(rows[i].ADDR, 10 + i) << i;
    EXPECT_EQ(rows[i].TYPE, 3) << i;
    EXPECT_EQ(rows[i].RIGHT, 255 - i) << i;
  }
}

TEST_F(ControllerOverUdp, SilentPeerAndBadNetworkText) {
  // A UDP port nobody answers on: the connect fails with the block
  // protocol's reason.
  sim::SimNetServer server(controller, sim::SimNetServer::Protocol::kUdp, 0);
  ASSERT_TRUE(server.ok());
  controller.SetFault(sim::Fault::kNoReply);
  TUDPConnection c("127.0.0.1," + std::to_string(server.Port()));
  ASSERT_TRUE(c.Open());
  EXPECT_FALSE(c.Connect());
  EXPECT_FALSE(c.connected());
  EXPECT_NE(c.GetLastError(), 0);

  for (const char* text : {"", "127.0.0.1", "127.0.0.1,0", "127.0.0.1,70000", ",4000", "127.0.0.1,40x"}) {
    TUDPConnection bad(text);
    EXPECT_FALSE(bad.Open()) << text;
    EXPECT_EQ(bad.GetLastError(), 75) << text;
  }
}

TEST_F(ControllerOverUdp, UdpMzrConnectionReachesTheControllerBehind) {
  sim::ControllerSim behind{250};
  linebus::Site master{250, true};
  master.line.SetDevice(kMzr, sim::MzrDevice(56, &behind));
  sim::SimNetServer server(master.controller, sim::SimNetServer::Protocol::kUdp, 0);
  ASSERT_TRUE(server.ok());
  TUDPMZRConnection c("127.0.0.1," + std::to_string(server.Port()) + "," + std::to_string(kMzr));
  EXPECT_EQ(c.kind(), 11);
  EXPECT_EQ(c.mzr_address(), kMzr);
  ASSERT_TRUE(c.Open()) << c.GetLastErrorText();
  ASSERT_TRUE(c.Connect()) << c.GetLastErrorText();
  EXPECT_EQ(c.GetVersionString(200), "МЗР помехозащищенный (ID=56)");
  c.SetVersionNumber(250);
  behind.WithState([](sim::ControllerState& s) { s.version_extension = 0x0102; });
  uint16_t extension = 0;
  ASSERT_TRUE(c.ReadVersionExtension(&extension)) << c.GetLastErrorText();
  EXPECT_EQ(extension, 0x0102);
}

}  // namespace
