// The Mercury 225.11 exchange against the simulated concentrator on a
// pseudo-terminal: a checked answer, the echo of the request, a header CRC
// or data sum error tried again (silently while attempts are left, reported
// after the eleventh), short answers ending without a message, and a
// silent concentrator after one time-out.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "electricity/merc225_session.h"
#include "link/serial_log.h"
#include "platform/ticks.h"
#include "sim/merc225_plc_sim.h"
#include "support/meter_line_test.h"
#include "support/event_pump.h"

namespace {

constexpr int kMerc225SessionCom = 141;

class Merc225Line : public testsupport::MeterLineTest<sim::Merc225Plc, kMerc225SessionCom> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MeterLineTest::SetUp());
    log_ = std::make_unique<SERIAL_LOG>(dir_.File("Merc225.log"));
    log_->enable(true);
    session_ = std::make_unique<electricity::Merc225Session>(
        &connection_, kMerc225SessionCom, log_.get(), [this](const std::string& text) { reports_.push_back(text); });
    session_->TimeOut = 400;
    ASSERT_TRUE(session_->SetupPort());
  }
  size_t Heard() {
    return WithMeter([](sim::Merc225Plc& p) { return p.requests.size(); });
  }

  std::unique_ptr<SERIAL_LOG> log_;
  std::unique_ptr<electricity::Merc225Session> session_;
  std::vector<std::string> reports_;
};

TEST_F(Merc225Line, AnswersAreCheckedAndEchoesTaken) {
  ASSERT_TRUE(session_->Send({0x86}));
  EXPECT_EQ(session_->AnswerLength, 12u);
  EXPECT_EQ(session_->Reply.bytes[9], 0x01);
  EXPECT_EQ(session_->Reply.bytes[10], 0x20);
  EXPECT_EQ(session_->Attempts, 1);
  EXPECT_TRUE(session_->CheckLength(12));
  EXPECT_FALSE(session_->CheckLength(13));
  EXPECT_EQ(reports_, (std::vector<std::string>{"Ошибка в длине ответа..."}));
  reports_.clear();

  // With the echo on, the request comes back first and only its count is
  // looked at.
  WithMeter([](sim::Merc225Plc& p) { return p.echo = true; });
  session_->Echo = true;
  ASSERT_TRUE(session_->Send({0x80}));
  EXPECT_EQ(session_->AnswerLength, 13u);
  EXPECT_EQ(session_->Reply.bytes[11], 0x25);
  // A request to another concentrator's address goes unanswered.
  session_->Echo = false;
  WithMeter([](sim::Merc225Plc& p) { return p.echo = false; });
  session_->Address = 0x2002;
  const uint64_t start = sys::GetTickCount64();
  EXPECT_FALSE(session_->Send({0x86}));
  EXPECT_GE(sys::GetTickCount64() - start, 350u);
  EXPECT_EQ(session_->Attempts, 1) << "a silent concentrator fails at the first attempt";
  EXPECT_EQ(reports_, (std::vector<std::string>{"Меркурий-225 не отвечает..."}));
}

TEST_F(Merc225Line, ChecksumErrorsAreTriedAgainElevenTimes) {
  struct Case {
    sim::Merc225Plc::Fault fault;
    std::string text;
  };
  const Case cases[] = {{sim::Merc225Plc::Fault::kWrongChecksum, "Ошибка в контрольной сумме CRC24 ответа..."},
                        {sim::Merc225Plc::Fault::kGarbled, "Ошибка в контрольной сумме CS ответа..."}};
  for (const Case& c : cases) {
    reports_.clear();
    const size_t before = Heard();
    WithMeter([&c](sim::Merc225Plc& p) {
      p.fault = c.fault;
      return p.fault_count = 2;
    });
    ASSERT_TRUE(session_->Send({0x89})) << c.text;
    EXPECT_EQ(session_->Attempts, 3) << "two spoiled answers, then a good one";
    EXPECT_TRUE(reports_.empty()) << "retried silently";
    EXPECT_EQ(static_cast<int8_t>(session_->Reply.bytes[9]), -1);

    WithMeter([](sim::Merc225Plc& p) { return p.fault_count = -1; });
    EXPECT_FALSE(session_->Send({0x89}));
    EXPECT_EQ(session_->Attempts, 11);
    EXPECT_EQ(reports_, (std::vector<std::string>{c.text}));
    EXPECT_GE(Heard() - before, 14u) << c.text;
  }
  // The answer's address field is not looked at.
  reports_.clear();
  WithMeter([](sim::Merc225Plc& p) {
    p.fault = sim::Merc225Plc::Fault::kWrongAddress;
    return p.fault_count = -1;
  });
  EXPECT_TRUE(session_->Send({0x86}));
  EXPECT_TRUE(reports_.empty());
}

TEST_F(Merc225Line, ShortAnswersEndWithoutAMessage) {
  // Each short attempt waits out the time-out; long enough for the five
  // bytes to arrive on a loaded machine.
  session_->TimeOut = 300;
  WithMeter([](sim::Merc225Plc& p) {
    p.fault = sim::Merc225Plc::Fault::kShort;
    return p.fault_count = -1;
  });
  EXPECT_FALSE(session_->Send({0x81}));
  EXPECT_EQ(session_->Attempts, 11);
  EXPECT_TRUE(reports_.empty());
  testsupport::WaitUntil([&] { return Heard() >= 11; });
  EXPECT_EQ(Heard(), 11u);
}

}  // namespace
