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

// Runs the UDP connection classes against a simulated controller served on a loopback UDP port. A
// test puts known values into the simulator, starts the server with port 0, builds the connection
// text from the port it reports, then calls Open, Connect and a read and compares the result with
// those values. Texts that break the format must already fail in Open, with error 75. The parser
// is also tested on its own, as the meaning of the second field depends on the form asked for.
constexpr uint8_t kMzr = 5;

// The controller simulator behind a raw UDP port.
class ControllerOverUdp : public ::testing::Test {
 protected:
  sim::ControllerSim controller{250};
  AskFlag quiet{0};
};

TEST_F(ControllerOverUdp, UdpConnectionReadsTheTable) {
  controller.WithState([](sim::ControllerState& s) {
    // Address and last byte differ from row to row, so a shifted or repeated row shows. Row 5 is
    // sent with address 15 and last byte 250 and must come back with ADDR 15 and RIGHT 250.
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
  // Starts at a count no read can give, so a ReadTable that succeeds without setting it fails the
  // comparison with 6.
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
  // UDP has no handshake, so Open still succeeds with the fault set; Connect is the first step
  // that needs an answer.
  controller.SetFault(sim::Fault::kNoReply);
  TUDPConnection c("127.0.0.1," + std::to_string(server.Port()));
  ASSERT_TRUE(c.Open());
  EXPECT_FALSE(c.Connect());
  EXPECT_FALSE(c.connected());
  EXPECT_NE(c.GetLastError(), 0);

  for (const char* text : {"", "127.0.0.1,0", "127.0.0.1,70000", ",4000", "127.0.0.1,40x", "127.0.0.1,4000,0",
                           "127.0.0.1,4000,1000,7"}) {
    TUDPConnection bad(text);
    EXPECT_FALSE(bad.Open()) << text;
    EXPECT_EQ(bad.GetLastError(), 75) << text;
  }
  // Here the second field is the MZR address and the port comes third: 4000 and 300 are refused as
  // addresses, and the last text fails on port 0.
  for (const char* text : {"", "127.0.0.1", "127.0.0.1,4000,5,1000", "127.0.0.1,300", "127.0.0.1,5,0,1000"}) {
    TUDPMZRConnection bad(text);
    EXPECT_FALSE(bad.Open()) << text;
    EXPECT_EQ(bad.GetLastError(), 75) << text;
  }
}

// The texts the site dialog stores: the IP alone (kind 3) or with the MZR
// address (kind 11) go to UDP port 2001; a port and time-out given go with
// them.
TEST(NetworkTexts, DialogFormsOfEachKind) {
  struct Case {
    controllers::NetworkTextForm form;
    const char* text;
    const char* host;
    int32_t port, timeout_ms, mzr;
    bool fast;
  } cases[] = {
      {controllers::NetworkTextForm::kPortTimeout, "192.168.1.7", "192.168.1.7", 2001, 1000, 0, false},
      {controllers::NetworkTextForm::kPortTimeout, " 10.0.0.2 , 2002 , 1500", "10.0.0.2", 2002, 1500, 0, false},
      {controllers::NetworkTextForm::kFastRuf, "10.0.0.3", "10.0.0.3", 2001, 1000, 0, false},
      {controllers::NetworkTextForm::kFastRuf, "10.0.0.3,1", "10.0.0.3", 2001, 1000, 0, true},
      {controllers::NetworkTextForm::kMzrPortTimeout, "10.0.0.4,17", "10.0.0.4", 2001, 1000, 17, false},
      {controllers::NetworkTextForm::kMzrPortTimeout, "10.0.0.4,17,2005,900", "10.0.0.4", 2005, 900, 17, false},
  };
  for (const Case& c : cases) {
    // A fresh result for each text, so no value from the case before can satisfy a check.
    controllers::SNetworkText t;
    ASSERT_TRUE(controllers::ParseNetworkText(c.text, c.form, &t)) << c.text;
    EXPECT_EQ(t.host, c.host) << c.text;
    EXPECT_EQ(t.port, c.port) << c.text;
    EXPECT_EQ(t.timeout_ms, c.timeout_ms) << c.text;
    EXPECT_EQ(t.mzr_address, c.mzr) << c.text;
    EXPECT_EQ(t.fast_ruf, c.fast) << c.text;
  }
  // The port object and time-out are there before Open, so the constructor has already applied the
  // text.
  TUDPConnection udp("192.168.1.7");
  ASSERT_NE(udp.port(), nullptr);
  EXPECT_EQ(udp.port()->GetPortName(), "UDP 192.168.1.7:2001");
  EXPECT_EQ(udp.GetTimeout(), 1000u);
  TUDPMZRConnection mzr("192.168.1.8,17,2005,900");
  ASSERT_NE(mzr.port(), nullptr);
  EXPECT_EQ(mzr.port()->GetPortName(), "UDP 192.168.1.8:2005");
  EXPECT_EQ(mzr.mzr_address(), 17);
  EXPECT_EQ(mzr.GetTimeout(), 900u);
}

TEST_F(ControllerOverUdp, UdpMzrConnectionReachesTheControllerBehind) {
  // Declared before the master site, so it is destroyed after the line device that is given its
  // address.
  sim::ControllerSim behind{250};
  linebus::Site master{250, true};
  master.line.SetDevice(kMzr, sim::MzrDevice(56, &behind));
  sim::SimNetServer server(master.controller, sim::SimNetServer::Protocol::kUdp, 0);
  ASSERT_TRUE(server.ok());
  TUDPMZRConnection c("127.0.0.1," + std::to_string(kMzr) + "," + std::to_string(server.Port()) + ",1000");
  EXPECT_EQ(c.kind(), 11);
  EXPECT_EQ(c.mzr_address(), kMzr);
  ASSERT_TRUE(c.Open()) << c.GetLastErrorText();
  ASSERT_TRUE(c.Connect()) << c.GetLastErrorText();
  EXPECT_EQ(c.GetVersionString(200), "МЗР помехозащищенный (ID=56)");
  c.SetVersionNumber(250);
  // Set in the controller behind the MZR and not in the master's, so reading it back shows that
  // the request went through. The two bytes differ: a swapped pair would read 0x0201.
  behind.WithState([](sim::ControllerState& s) { s.version_extension = 0x0102; });
  uint16_t extension = 0;
  ASSERT_TRUE(c.ReadVersionExtension(&extension)) << c.GetLastErrorText();
  EXPECT_EQ(extension, 0x0102);
}

}  // namespace
