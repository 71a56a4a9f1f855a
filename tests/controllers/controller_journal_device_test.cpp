// The journal and poll parameters of the family's windows, read from the
// controller simulator behind a UDP port.
#include "controllers/controller_journal.h"

#include <gtest/gtest.h>

#include "controllers/udp_connection.h"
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

}  // namespace
