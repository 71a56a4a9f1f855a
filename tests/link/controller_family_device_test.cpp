// The line-master controller kinds on a real transport: a pseudo-terminal
// with the simulator as the line master (kinds 1 and 4). The network kinds
// are in tests/controllers/udp_connection_device_test.cpp.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "line_bus_fixture.h"
#include "link/controller_connection.h"
#include "link/fnv_t_connection.h"
#include "link/mzr_connection.h"
#include "sim/controller_pty.h"
#include "sim/controller_sim.h"
#include "sim/line_bus_sim.h"
#include "site/equipment_table.h"
#include "support/ask_flag.h"

namespace {

using testsupport::AskFlag;

// Drives the connection classes against simulated equipment and checks both what they report and
// what changes in the simulator. The fixture maps a pseudo-terminal to COM 51 and puts a simulated
// MZR at number 5 on the line, with a second controller behind it. One test talks to the line
// master itself; the other adds ",5" to the port number and reaches the second controller through
// the MZR.
constexpr int kControllerFamilyCom = 51;
constexpr uint8_t kMzr = 5;

class MasterOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(on_pty.ok());
    on_pty.MapAsCom(kControllerFamilyCom);
    master.line.SetDevice(kMzr, sim::MzrDevice(52, &behind));
  }
  void TearDown() override { on_pty.Stop(); }

  sim::ControllerSim behind{250};
  linebus::Site master{250, true};
  // Built from master.controller, so it must stay declared after master: members are constructed
  // in declaration order.
  sim::ControllerOnPty on_pty{master.controller};
  AskFlag quiet{0};
};

TEST_F(MasterOnPty, FnvTConnectsAndReportsItsVersion) {
  TFNV_TConnection c(std::to_string(kControllerFamilyCom));
  ASSERT_TRUE(c.Open()) << c.GetLastErrorText();
  ASSERT_TRUE(c.Connect()) << c.GetLastErrorText();
  EXPECT_EQ(c.model_id(), 3);
  EXPECT_EQ(c.GetVersionString(200), "ID 3 версия 2.3");
  EXPECT_EQ(c.CheckConnection(4), 100);
  c.Close();
  EXPECT_FALSE(c.connected());
}

TEST_F(MasterOnPty, ControllerBehindTheMzrAnswersBlocks) {
  TRUFConnection c(std::to_string(kControllerFamilyCom) + "," + std::to_string(kMzr));
  ASSERT_TRUE(c.Open()) << c.GetLastErrorText();
  ASSERT_TRUE(c.Connect()) << c.GetLastErrorText();
  c.SetVersionNumber(250);
  // The 52 is the one given to MzrDevice in SetUp, so this text describes the MZR, while the block
  // calls below reach the controller behind it.
  EXPECT_EQ(c.GetVersionString(200), "МЗР обычный (ID=52)");
  behind.WithState([](sim::ControllerState& s) { s.version_extension = 0xBEEF; });
  uint16_t extension = 0;
  ASSERT_TRUE(c.ReadVersionExtension(&extension)) << c.GetLastErrorText();
  EXPECT_EQ(extension, 0xBEEF);
  ASSERT_TRUE(c.WriteThreshold(0x21)) << c.GetLastErrorText();
  EXPECT_EQ(behind.WithState([](sim::ControllerState& s) { return s.threshold; }), 0x21);
}

}  // namespace
