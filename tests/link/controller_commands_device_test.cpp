// Journal, self-test and clock of the serial controller connection on a
// pseudo-terminal with the controller simulator at the far end of the line.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/controller_connection.h"
#include "link/serial_controller_connection.h"
#include "platform/ticks.h"
#include "sim/controller_pty.h"
#include "sim/controller_sim.h"
#include "sim/controller_sim_commands.h"
#include "site/controller_records.h"
#include "support/ask_flag.h"

namespace {

using testsupport::AskFlag;

// Runs the serial connection class against a simulated controller across a pseudo-terminal, so
// that bytes, retries and timeouts pass through a device. Start builds the chain from the far end
// to the near one; each test then scripts the simulator through WithState or SetFault, calls the
// connection, and checks its result and often what the simulator received. A test has to call
// Start before it touches the fixture's pointers, which are empty until then.
constexpr int kCom = 43;

class CommandsOnPty : public ::testing::Test {
 protected:
  // The COM number has to be mapped to the pseudo-terminal before Open uses it. ReadId(nullptr)
  // gives up the block's contents but still sets the version number checked last.
  void Start(uint16_t version) {
    controller = std::make_unique<sim::ControllerSim>(version);
    on_pty = std::make_unique<sim::ControllerOnPty>(*controller);
    ASSERT_TRUE(on_pty->ok());
    on_pty->MapAsCom(kCom);
    connection = std::make_unique<TRS232Connection>(std::to_string(kCom));
    ASSERT_TRUE(connection->Open()) << connection->GetLastErrorText();
    ASSERT_TRUE(connection->Connect()) << connection->GetLastErrorText();
    ASSERT_TRUE(connection->ReadId(nullptr));
    ASSERT_EQ(connection->GetFullVersionNumber(), version);
  }
  // The connection goes first, while the pseudo-terminal it has open still exists. The controller
  // that on_pty was built on outlives both.
  void TearDown() override {
    connection.reset();
    on_pty.reset();
  }
  // Journal command bytes the controller received.
  std::vector<int> JournalCommands() {
    std::vector<int> out;
    // The match is by value alone, in order of arrival, so a command sent again on a retry is
    // listed again.
    for (const auto& e : controller->Transcript())
      if (e.received == 0x45 || e.received == 0x46 || e.received == 0x47) out.push_back(e.received);
    return out;
  }

  std::unique_ptr<sim::ControllerSim> controller;
  std::unique_ptr<sim::ControllerOnPty> on_pty;
  std::unique_ptr<TRS232Connection> connection;
};

TEST_F(CommandsOnPty, JournalWithRepeatedRecordOverTheLine) {
  Start(230);
  controller->WithState([](sim::ControllerState& s) {
    s.journal = {sim::JournalEntry(4, 17, 0x80, 0x85, 25, 12, 31, 23, 59, 58),
                 sim::JournalEntry(252, 0, 0, 0, 26, 1, 1, 0, 0, 1)};
    return 0;
  });
  controller->ClearTranscript();
  // Four spoiled sums make the first record cost five 0x47: four failed tries and the good one.
  // After an accepted answer the command alternates: 0x46 fetches the second record, and the last
  // 0x47 finds no third.
  controller->SetFault(sim::Fault::kBadSum, 4);
  SJurRecord records[5];
  int32_t stored = 0;
  ASSERT_TRUE(connection->ReadJournal(0, 5, records, &stored, false)) << connection->GetLastErrorText();
  ASSERT_EQ(stored, 2);
  EXPECT_EQ(JournalCommands(), (std::vector<int>{0x47, 0x47, 0x47, 0x47, 0x47, 0x46, 0x47}));
  EXPECT_EQ(BcdToDateTime(records[0].stamp), [] {
    double v = 0;
    site::EncodeDateTime(2025, 12, 31, 23, 59, 58, &v);
    return v;
  }());
  EXPECT_EQ(records[0].type, 4);
  EXPECT_EQ(records[0].address, 17);
  EXPECT_EQ(records[1].type, 252);
  EXPECT_EQ(connection->journal_toggle(), 0);
}

TEST_F(CommandsOnPty, SelfTestAndClock) {
  Start(250);
  controller->WithState([](sim::ControllerState& s) {
    // State 1 keeps the polling going, 4 ends it as passed; the 5 below ends it as failed, with
    // code 21 + 3 = 24.
    s.self_test_states = {1, 1, 4};
    return 0;
  });
  EXPECT_TRUE(connection->RunSelfTest(3));
  EXPECT_EQ(connection->GetLastError(), 0);
  controller->WithState([](sim::ControllerState& s) {
    s.self_test_states = {1, 5};
    return 0;
  });
  EXPECT_FALSE(connection->RunSelfTest(3));
  EXPECT_EQ(connection->GetLastError(), 24);
  EXPECT_EQ(connection->GetLastErrorText(), "Не работают часы");

  double when = 0;
  ASSERT_TRUE(site::EncodeDateTime(2031, 7, 4, 8, 0, 30, &when));
  ASSERT_TRUE(connection->SetClock(when));
  double read = 0;
  ASSERT_TRUE(connection->ReadClock(&read));
  EXPECT_NEAR(read, when, 5.0 / 86400);
}

TEST_F(CommandsOnPty, SilentControllerFailsTheJournalRead) {
  AskFlag quiet(0);
  Start(250);
  controller->SetFault(sim::Fault::kNoReply);
  SJurRecord records[2];
  // Starting from -1 shows that the failed call itself stores the 0.
  int32_t stored = -1;
  uint64_t start = sys::GetTickCount64();
  EXPECT_FALSE(connection->ReadJournal(0, 2, records, &stored, false));
  EXPECT_EQ(connection->GetLastError(), zvderr::kNoAnswer);
  EXPECT_EQ(stored, 0);
  // The bound is 5000 ms less 100 ms of tolerance, so 4900 ms.
  EXPECT_GE(sys::GetTickCount64() - start, 10u * 500u - 100u) << "10 tries of 500 ms";
  uint8_t changes[6];
  controller->SetFault(sim::Fault::kNoReply, 1);
  // One silent byte, then the next try gets through: no change pending.
  EXPECT_FALSE(connection->ReadSignalChanges(changes));
  EXPECT_EQ(connection->GetLastError(), zvderr::kNoSignalChanges);
}

}  // namespace
