// The GPT79804 safety tester's exchange on a raw serial line to a
// pseudo-terminal served by the tester simulator.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gasstand/gpt79804.h"
#include "link/raw_serial_connection.h"
#include "sim/controller_sim.h"
#include "sim/gpt79804_sim.h"
#include "support/pty_pair.h"

namespace gasstand {
namespace {

using Bytes = std::vector<uint8_t>;
// The COM number under which the pseudo-terminal is mapped; AdapterOpen must be given the same
// one.
constexpr int kGptCom = 78;

// Runs the link over a real serial path: requests leave through connection_, arrive at the far end
// of the pseudo-terminal, and are answered there by a responder. Start() uses the tester
// simulator, while tests that script their own answers install a responder and call Open()
// themselves. link_ keeps a pointer to connection_, which is why it is declared after it.
class Gpt79804OnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    pty_.MapAsCom(kGptCom);
  }
  void Start() {
    pty_.StartResponder([this](const Bytes& chunk) {
      // The responder works beside the test's own thread, so tester_ is touched under this lock
      // once the responder has started.
      std::lock_guard<std::mutex> lock(mutex_);
      return tester_.Take(chunk);
    });
    Open();
  }
  void TearDown() override {
    // Destroying a std::thread that is still joinable ends the program, and the late sender still
    // uses pty_, so it must finish before the fixture goes.
    if (late_.joinable()) late_.join();
  }
  // Bytes the far end writes `ms` after the request, beside its answer.
  void SendLate(Bytes bytes, int ms) {
    // Assigning to a joinable thread would also end the program. A late answer is therefore sent
    // once per test, on the first chunk.
    if (late_.joinable()) return;  // the request came in more than one chunk
    // The bytes and the delay are captured by value because the thread outlives this call.
    late_ = std::thread([this, bytes, ms] {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      pty_.SendFromPeer(bytes);
    });
  }
  void Open() {
    // Speed index 11 (115200 baud), one stop bit, no parity.
    ASSERT_TRUE(connection_.AdapterOpen(kGptCom, 11, 0, 0, 0));
    link_.set_timeout_ms(sim::kLoadedMachineAnswerMs);
  }

  testsupport::PtyPair pty_;
  TRawRS232Connection connection_;
  std::mutex mutex_;
  sim::Gpt79804Tester tester_;
  Gpt79804Link link_{&connection_};
  std::thread late_;
};

TEST_F(Gpt79804OnPty, EveryCommandEndsWithOneLfAndNoCr) {
  EXPECT_EQ(Gpt79804CommandBytes("*CLS"), (Bytes{'*', 'C', 'L', 'S', '\n'}));
  // A line feed already present is not doubled.
  EXPECT_EQ(Gpt79804CommandBytes("*CLS\n"), (Bytes{'*', 'C', 'L', 'S', '\n'}));
  Start();
  ASSERT_TRUE(link_.Exchange("*idn?")) << link_.error();
  EXPECT_EQ(link_.reply(), "GW,GPT-79804,EM123456,V1.00") << "the line ends at the CR";
  const auto sent = pty_.Received();
  EXPECT_EQ(std::string(sent.begin(), sent.end()), "*idn?\n");
  // Without this the bytes of the first exchange would still be there, and the check for an empty
  // send would fail.
  pty_.ClearReceived();
  ASSERT_TRUE(link_.Exchange(""));
  EXPECT_EQ(link_.reply(), "");
  EXPECT_TRUE(pty_.Received().empty()) << "an empty command sends nothing";
}

TEST_F(Gpt79804OnPty, TheGbStepSendsItsCommandsThenPollsWhileTesting) {
  // Set before Start(), while no responder is running, so no lock is needed yet.
  tester_.acknowledge = true;
  Start();
  std::vector<std::string> listing;
  link_.set_listing([&listing](const std::string& line) { listing.push_back(line); });
  ASSERT_TRUE(link_.RunStep(Gpt79804Step::GB)) << link_.error();
  EXPECT_EQ(link_.reply(), ">GB ,PASS ,025.0A,057mOhm");
  // The responder's thread appends to heard, so the list is read under the lock.
  std::lock_guard<std::mutex> lock(mutex_);
  const std::vector<std::string> expected{
      "*CLS", "MANU:STEP 001", "MANU:EDIT:MODE GB", "MANU:NAME EARTH_TST", "MANU:GB:CURR 25.00",
      "MANU:GB:RHIS 100.0", "MANU:GB:RLOS 010.0", "MANU:GB:TTIM 0001", "MANU:GB:FREQ 50", "MANU:GB:REF 002.0",
      "MANU:GB:ZEROCHECK OFF", "FUNC:TEST ON", "MEAS ?", "MEAS ?", "MEAS ?", "MEAS ?",
  };
  // Twelve setup and start commands come first, in this order, then four polls; the last poll
  // brings the PASS line that RunStep leaves in reply().
  EXPECT_EQ(tester_.heard, expected);
  EXPECT_FALSE(tester_.cr_seen);
  const auto sent = pty_.Received();
  // Sixteen commands must give sixteen line feeds on the wire, which catches a terminator doubled
  // or lost anywhere in the step.
  EXPECT_EQ(static_cast<size_t>(std::count(sent.begin(), sent.end(), '\n')), expected.size());
  EXPECT_EQ(Gpt79804StepCommands(Gpt79804Step::IR).size(), 9u);
  EXPECT_EQ(Gpt79804StepCommands(Gpt79804Step::ACW).size(), 11u);
  EXPECT_EQ(Gpt79804StepCommands(Gpt79804Step::DCW).size(), 10u);
}

TEST_F(Gpt79804OnPty, ASplitReplyIsJoined) {
  pty_.StartResponder([this](const Bytes&) {
    // The first four bytes come at once and the rest, with the CR LF, 100 ms later. The link has
    // to go on reading after a piece without a line end.
    SendLate(Bytes{'7', '9', '8', '0', '4', '\r', '\n'}, 100);
    return Bytes{'G', 'P', 'T', '-'};
  });
  Open();
  ASSERT_TRUE(link_.Exchange("*idn?")) << link_.error();
  EXPECT_EQ(link_.reply(), "GPT-79804");
}

TEST_F(Gpt79804OnPty, FiveHundredReceivedAndTwelveWaitingAreTooMany) {
  pty_.StartResponder([this](const Bytes&) {
    // The delay makes the twelve bytes a second portion, after the 500 have been taken. With no CR
    // LF in either, the read cannot end early, and 500 + 12 = 512 is already refused.
    SendLate(Bytes(12, 'B'), 200);
    return Bytes(500, 'A');
  });
  Open();
  EXPECT_FALSE(link_.Exchange("MEAS ?"));
  EXPECT_EQ(link_.error(), "Получено слишком много байтов : 512");
}

TEST_F(Gpt79804OnPty, FaultsOfTheLine) {
  using Fault = sim::Gpt79804Tester::Fault;
  Start();
  // Silence counts as success with an empty reply, since some commands are not answered. A reply
  // without its line end is an error, but a garbled one passes unchanged: the link checks the
  // framing, not the content.
  struct Case {
    Fault fault;
    bool passes;
    const char* reply_or_error;
  } cases[] = {
      {Fault::kSilent, true, ""},
      {Fault::kShort, false, "Ответ GPT79804 не содержит CR LF..."},
      {Fault::kGarbled, true, "gW,GPT-79804,EM123456,V1.00"},
  };
  for (const auto& c : cases) {
    {
      // The lock is released before the exchange; held through it, it would block the responder,
      // which needs it to answer.
      std::lock_guard<std::mutex> lock(mutex_);
      tester_.fault = c.fault;
    }
    // What comes must come inside the wait to be told as it is: the wait
    // rides out a loaded machine; only silence is given up sooner.
    link_.set_timeout_ms(c.fault == Fault::kSilent ? 300 : sim::kLoadedMachineAnswerMs);
    EXPECT_EQ(link_.Exchange("*idn?"), c.passes) << c.reply_or_error;
    EXPECT_EQ(c.passes ? link_.reply() : link_.error(), c.reply_or_error);
  }
  // Ten milliseconds is the shortest wait the link accepts, so 3 is raised to 10.
  link_.set_timeout_ms(3);
  EXPECT_EQ(link_.timeout_ms(), 10u);
}

}  // namespace
}  // namespace gasstand
