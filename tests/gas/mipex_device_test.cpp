// The MIPEX element's exchange on a serial line (9600 8N1) to a
// pseudo-terminal served by the element simulator.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "gas/mipex.h"
#include "gas/mipex_link.h"
#include "sim/controller_sim.h"
#include "sim/mipex_sim.h"
#include "support/meter_line_test.h"

namespace gas {
namespace {

using Bytes = std::vector<uint8_t>;
// The fixture and AdapterOpen are both given this number, so the two have to agree.
constexpr int kMipexCom = 78;

class MipexOnPty : public testsupport::MeterLineTest<sim::MipexElement, kMipexCom, std::string> {
 protected:
  void SetUp() override {
    // A failed base set-up ends this one here, before the port is opened.
    ASSERT_NO_FATAL_FAILURE(MeterLineTest::SetUp());
    // Speed index 6 (9600 baud), one stop bit, no parity, no handshake.
    ASSERT_TRUE(connection_.AdapterOpen(kMipexCom, 6, 0, 0, 0));
    // A long wait, so that a slow machine is not taken for a silent element; cases that run the
    // wait out shorten it.
    link_.set_timeout_ms(static_cast<int>(sim::kLoadedMachineAnswerMs));
  }
  // The fault has to outlast one answer: a short record is asked for twice, and both answers must
  // be short for the poll to fail.
  void SetFault(sim::MipexElement::Fault fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = fault;
    meter_.fault_count = -1;
  }
  // Returns a copy made under the lock, so a test can compare it while the element goes on being
  // served.
  std::vector<std::string> Commands() {
    std::lock_guard<std::mutex> lock(mutex_);
    return meter_.commands;
  }

  // Uses the same connection_ that SetUp opens, so the port is open before a test polls.
  MipexLink link_{&connection_};
};

TEST_F(MipexOnPty, GoodPollShowsTheElement) {
  const auto rec = link_.Poll();
  ASSERT_TRUE(rec) << link_.error();
  EXPECT_EQ(pty_.Received(), (Bytes{'F', '\r'}));
  EXPECT_EQ(MipexCaption(rec->serial), "Датчик MIPEX №123456");
  EXPECT_EQ(MipexStatusLine(rec->status), "0: Нормальный режим, температура не меняется");
  EXPECT_EQ(rec->temperature_code, 2000);
  // Hundredths of a percent: the window shows this same reading as 1.34 %.
  EXPECT_EQ(rec->user_concentration, 134);
  EXPECT_EQ(link_.attempts(), 1);
}

// A spoiled record fails the poll; a short one only after its repeat; a
// silent element after one time-out, without a repeat.
TEST_F(MipexOnPty, FaultsOfTheLine) {
  using Fault = sim::MipexElement::Fault;
  struct Case {
    Fault fault;
    int attempts;
    const char* error;
  } cases[] = {
      {Fault::kWrongChecksum, 1, ""},
      {Fault::kGarbled, 1, ""},
      {Fault::kShort, 2, ""},
      {Fault::kSilent, 1, "Датчик MIPEX не отвечает..."},
  };
  for (const auto& c : cases) {
    SetFault(c.fault);
    // A missing or incomplete record makes the poll wait until the time-out, hence 300 ms for
    // those two cases.
    link_.set_timeout_ms(c.fault == Fault::kSilent || c.fault == Fault::kShort
                             ? 300
                             : static_cast<int>(sim::kLoadedMachineAnswerMs));
    EXPECT_FALSE(link_.Poll()) << static_cast<int>(c.fault);
    EXPECT_EQ(link_.attempts(), c.attempts) << static_cast<int>(c.fault);
    // The spoiled and short records leave the error text empty, so a caller learns of them from
    // the empty result of Poll, not from error().
    EXPECT_EQ(link_.error(), c.error) << static_cast<int>(c.fault);
  }
  // The same link must recover once the element answers properly again, with nothing left over
  // from the failed polls.
  SetFault(Fault::kNone);
  link_.set_timeout_ms(static_cast<int>(sim::kLoadedMachineAnswerMs));
  EXPECT_TRUE(link_.Poll()) << link_.error();
}

TEST_F(MipexOnPty, SpanZeroAndAutoZeroCommands) {
  const auto span = ReadMipexSpan("1,34");
  ASSERT_TRUE(span.command);
  // The last character of the built command is cut off before sending. The element then records
  // CALB 0134: 1,34 in hundredths, padded to four digits.
  ASSERT_TRUE(link_.SendCommand(span.command->substr(0, span.command->size() - 1)));
  EXPECT_EQ(std::string(link_.reply().begin(), link_.reply().end()), "OK\r");
  ASSERT_TRUE(link_.SendCommand(kMipexZeroCommand));
  ASSERT_TRUE(link_.SendCommand(kMipexAutoZeroOff));
  // Asked after the switch-off, so the reply shows that the element took the command.
  ASSERT_TRUE(link_.SendCommand(kMipexAutoZeroQuery));
  EXPECT_EQ(std::string(link_.reply().begin(), link_.reply().end()), "AZERO OFF\r");
  // Refused span values and over-long commands send nothing.
  EXPECT_FALSE(ReadMipexSpan("0,19").command);
  EXPECT_FALSE(link_.SendCommand(std::string(30, 'A')));
  // Comparing the whole list, order included, also proves that the two refused inputs never
  // reached the element.
  EXPECT_EQ(Commands(), (std::vector<std::string>{"CALB 0134", "ZERO2", "AZERO OFF", "AZERO?"}));
}

}  // namespace
}  // namespace gas
