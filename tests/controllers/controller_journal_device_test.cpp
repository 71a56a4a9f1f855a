// The journal and poll parameters of the family's windows, read from the
// controller simulator behind a UDP port and on a local serial line.
#include "controllers/controller_journal.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controllers/udp_connection.h"
#include "link/serial_controller_connection.h"
#include "sim/controller_pty.h"
#include "sim/controller_sim.h"
#include "sim/controller_sim_commands.h"
#include "support/ask_flag.h"

namespace {

class ControllerJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok());
    ASSERT_TRUE(connection_.Open() && connection_.Connect()) << connection_.GetLastErrorText();
    connection_.SetVersionNumber(250);
  }
  testsupport::AskFlag quiet_{0};
  sim::ControllerSim controller_{250};
  sim::SimNetServer server_{controller_, sim::SimNetServer::Protocol::kUdp, 0};
  TUDPConnection connection_{"127.0.0.1," + std::to_string(server_.Port())};
};

TEST_F(ControllerJournalTest, WholeJournalUpToTheIdentifiedSize) {
  controller_.WithState([](sim::ControllerState& s) {
    s.capacities[0] = 3;  // journal records
    s.journal = {sim::JournalEntry(4, 17, 0x80, 0x85, 25, 12, 31, 23, 59, 58),
                 sim::JournalEntry(5, 18, 0, 0, 26, 1, 1, 0, 0, 1)};
    return 0;
  });
  std::vector<SJurRecord> records;
  ASSERT_TRUE(controllers::ReadWholeJournal(connection_, records)) << connection_.GetLastErrorText();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].address, 17);
  EXPECT_EQ(records[1].type, 5);

  controller_.SetFault(sim::Fault::kNoReply);
  EXPECT_FALSE(controllers::ReadWholeJournal(connection_, records));
  EXPECT_TRUE(records.empty());
  EXPECT_NE(connection_.GetLastError(), 0);
}

TEST_F(ControllerJournalTest, ParamsRoundTrip) {
  SFnvParams params;
  params.bytes[9] = 66;
  ASSERT_TRUE(controllers::WriteControllerParams(connection_, params)) << connection_.GetLastErrorText();
  SFnvParams back;
  back.bytes[9] = 0;
  ASSERT_TRUE(controllers::ReadControllerParams(connection_, back)) << connection_.GetLastErrorText();
  EXPECT_EQ(back.bytes[9], 66);
}

// A kind-0 site on a local serial port: after the connect the port is
// closed (the shell's Open, Connect, EndUse) and opened again only inside a
// use, so every read and write of these windows is one use of its own.
class ControllerJournalOnSerialPort : public ::testing::Test {
 protected:
  static constexpr int kCom = 43;
  void SetUp() override {
    ASSERT_TRUE(on_pty_.ok());
    on_pty_.MapAsCom(kCom);
    ASSERT_TRUE(connection_.Open() && connection_.Connect()) << connection_.GetLastErrorText();
    connection_.EndUse();
    connection_.SetVersionNumber(250);
  }
  testsupport::AskFlag quiet_{0};
  sim::ControllerOnPty on_pty_{250};
  sim::ControllerSim& controller_ = on_pty_.sim;
  TRS232Connection connection_{std::to_string(kCom)};
};

TEST_F(ControllerJournalOnSerialPort, JournalAndPollParametersEachOpenTheirUse) {
  controller_.WithState([](sim::ControllerState& s) {
    s.capacities[0] = 2;
    s.journal = {sim::JournalEntry(4, 17, 0x80, 0x85, 25, 12, 31, 23, 59, 58)};
    return 0;
  });
  std::vector<SJurRecord> records;
  ASSERT_TRUE(controllers::ReadWholeJournal(connection_, records)) << connection_.GetLastErrorText();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].address, 17);
  EXPECT_FALSE(connection_.busy());

  SFnvParams params;
  params.bytes[9] = 66;
  ASSERT_TRUE(controllers::WriteControllerParams(connection_, params)) << connection_.GetLastErrorText();
  EXPECT_FALSE(connection_.busy());
  SFnvParams back;
  back.bytes[9] = 0;
  ASSERT_TRUE(controllers::ReadControllerParams(connection_, back)) << connection_.GetLastErrorText();
  EXPECT_EQ(back.bytes[9], 66);
  EXPECT_FALSE(connection_.busy());
  // The port is given back after each use: another program may take it.
  EXPECT_FALSE(connection_.port()->IsOpen());
}

}  // namespace
