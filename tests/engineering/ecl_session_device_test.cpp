// The ECL Comfort 210 exchange against the simulated regulator on a
// pseudo-terminal: register reads and writes in RTU and in Modbus TCP
// framing, the regulator's error answer, the clock read and written, the
// port opened once, every line fault with the text it gives, and a write
// answered with the echo of another write.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engineering/ecl_session.h"
#include "sim/ecl_regulator_sim.h"
#include "support/meter_window_test.h"

namespace {

using engineering::EclSession;
using sim::EclRegulator;

constexpr int kEclCom = 94;

class EclLine : public testsupport::MeterWindowTest<EclRegulator, kEclCom> {
 protected:
  void SetUp() override {
    MeterWindowTest::SetUp();
    meter_.slave = 5;
    meter_.registers[11177] = 90;  // parameter 11178
    meter_.registers[37] = 5;      // parameter 38
    session_.slave = 5;
    session_.port = kEclCom;
    session_.connection = &connection_;
    session_.timeout = 1000;  // a loaded machine answers late
    session_.on_error = [this](const std::string& text) { errors_.push_back(text); };
  }
  EclSession session_;
  std::vector<std::string> errors_;
};

TEST_F(EclLine, ReadsAndWritesRegistersInBothFramings) {
  ASSERT_TRUE(session_.InitPort());
  EXPECT_TRUE(session_.port_ready);
  uint16_t value = 0;
  ASSERT_EQ(session_.ReadRegister(11178, &value), EclSession::Result::kOk);
  EXPECT_EQ(value, 90);
  ASSERT_EQ(session_.WriteValue(38, 7), EclSession::Result::kOk);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(meter_.registers[37], 7);
    ASSERT_EQ(meter_.requests.size(), 2u);
    EXPECT_EQ(meter_.requests[0], (std::vector<uint8_t>{5, 4, 0x2B, 0xA9, 0, 1, meter_.requests[0][6],
                                                         meter_.requests[0][7]}));
    meter_.tcp_framing = true;
  }
  session_.tcp = true;
  ASSERT_EQ(session_.ReadRegister(38, &value), EclSession::Result::kOk);
  EXPECT_EQ(value, 7);
  ASSERT_EQ(session_.WriteValue(11178, 65535), EclSession::Result::kOk);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(meter_.registers[11177], 65535);
  }
  // A TCP exception answer is not the read's answer.
  EXPECT_EQ(session_.ReadRegister(500, &value), EclSession::Result::kNoAnswer);
  EXPECT_EQ(errors_, std::vector<std::string>{engineering::kEclNoAnswer});
}

TEST_F(EclLine, RegulatorErrorAnswerIsToldThenCountsAsNoAnswer) {
  uint16_t value = 0;
  ASSERT_TRUE(session_.InitPort());
  EXPECT_EQ(session_.ReadRegister(1234, &value), EclSession::Result::kNoAnswer);
  ASSERT_EQ(errors_.size(), 2u);
  EXPECT_EQ(errors_[0], engineering::kEclErrorAnswer);
  EXPECT_EQ(errors_[1], engineering::kEclNoAnswer);
  // The line is fit for the next request.
  errors_.clear();
  EXPECT_EQ(session_.ReadRegister(11178, &value), EclSession::Result::kOk);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(EclLine, ClockIsReadAndWrittenInItsOrder) {
  meter_.SetClock(23, 59, 31, 12, 2030, 1);
  engineering::EclClock clock;
  ASSERT_TRUE(session_.ReadClock(&clock));
  EXPECT_EQ(clock.hour, 23);
  EXPECT_EQ(clock.minute, 59);
  EXPECT_EQ(clock.day, 31);
  EXPECT_EQ(clock.month, 12);
  EXPECT_EQ(clock.year, 2030);
  EXPECT_EQ(clock.summer, 1);
  clock = {8, 5, 2, 3, 2027, 0};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.writes.clear();
  }
  ASSERT_TRUE(session_.WriteClock(clock));
  std::lock_guard<std::mutex> lock(mutex_);
  const std::vector<std::pair<uint16_t, uint16_t>> expected = {
      {64044, 8}, {64045, 5}, {64046, 2}, {64047, 3}, {64048, 2027}, {10197, 0}};
  EXPECT_EQ(meter_.writes, expected);
}

TEST_F(EclLine, ClockReadStopsWhenTheFirstRegisterIsSilent) {
  meter_.SetClock(10, 11, 12, 1, 2026, 0);
  meter_.fault = EclRegulator::Fault::kSilent;
  meter_.fault_count = 1;
  session_.timeout = 300;
  engineering::EclClock clock{1, 1, 1, 1, 1, 1};
  EXPECT_FALSE(session_.ReadClock(&clock));
  EXPECT_EQ(clock.hour + clock.minute + clock.day + clock.month + clock.year + clock.summer, 0);
  EXPECT_EQ(errors_, std::vector<std::string>{engineering::kEclNoAnswer});
}

TEST_F(EclLine, LineFaultsGiveTheirTexts) {
  struct Case {
    EclRegulator::Fault fault;
    EclSession::Result result;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {EclRegulator::Fault::kSilent, EclSession::Result::kNoAnswer, {engineering::kEclNoAnswer}},
      {EclRegulator::Fault::kShort, EclSession::Result::kNoAnswer, {engineering::kEclNoAnswer}},
      {EclRegulator::Fault::kWrongChecksum, EclSession::Result::kBadAnswer, {engineering::kEclBadRtuAnswer}},
      {EclRegulator::Fault::kWrongAddress, EclSession::Result::kBadAnswer, {engineering::kEclBadRtuAnswer}},
      {EclRegulator::Fault::kGarbled, EclSession::Result::kBadAnswer, {engineering::kEclBadRtuAnswer}},
      {EclRegulator::Fault::kExtraBytes,
       EclSession::Result::kNoAnswer,
       {"Получено байт: 9 вместо 7", engineering::kEclNoAnswer}},
  };
  ASSERT_TRUE(session_.InitPort());
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      meter_.fault = c.fault;
      meter_.fault_count = 1;
    }
    // Only silence is waited out sooner: an answer cut short must come inside
    // the wait too, or it falls into the next case's read.
    session_.timeout = c.fault == EclRegulator::Fault::kSilent ? 300 : 3000;
    errors_.clear();
    session_.Purge();
    uint16_t value = 0;
    EXPECT_EQ(session_.ReadRegister(11178, &value), c.result) << static_cast<int>(c.fault);
    EXPECT_EQ(errors_, c.errors) << static_cast<int>(c.fault);
  }
  // After the faults the regulator is read again.
  errors_.clear();
  session_.timeout = 3000;
  uint16_t value = 0;
  EXPECT_EQ(session_.ReadRegister(11178, &value), EclSession::Result::kOk);
  EXPECT_EQ(value, 90);
}

// The regulator's error answer spoilt on the line (another check sum,
// another slave, another function, cut short) is not told as the
// regulator's error: the read has no answer.
TEST_F(EclLine, SpoiltErrorAnswerIsNotToldAsTheRegulatorsError) {
  const struct {
    const char* name;
    EclRegulator::Fault fault;
  } cases[] = {
      {"wrong check sum", EclRegulator::Fault::kWrongChecksum},
      {"another slave", EclRegulator::Fault::kWrongAddress},
      {"another function", EclRegulator::Fault::kGarbled},
      {"cut short", EclRegulator::Fault::kShort},
  };
  ASSERT_TRUE(session_.InitPort());
  // Each spoilt answer is shorter than a read's, so each read waits the
  // time-out out: one that the answer, however late a loaded machine makes
  // it, comes inside, or it would fall into the next case's read.
  session_.timeout = 2000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      meter_.fault = c.fault;
      meter_.fault_count = 1;
    }
    errors_.clear();
    session_.Purge();
    uint16_t value = 7;
    EXPECT_EQ(session_.ReadRegister(1234, &value), EclSession::Result::kNoAnswer);
    EXPECT_EQ(errors_, std::vector<std::string>{engineering::kEclNoAnswer});
    EXPECT_EQ(value, 7);
  }
  // The same error answer whole is told.
  errors_.clear();
  uint16_t value = 0;
  EXPECT_EQ(session_.ReadRegister(1234, &value), EclSession::Result::kNoAnswer);
  EXPECT_EQ(errors_, (std::vector<std::string>{engineering::kEclErrorAnswer, engineering::kEclNoAnswer}));
}

// A write whose answer names another register or value, or is the late
// answer of the write before, is not done: in both framings.
TEST_F(EclLine, AnAnswerOfAnotherWriteFailsTheWrite) {
  ASSERT_TRUE(session_.InitPort());
  for (const bool tcp : {false, true}) {
    for (const sim::EchoFault echo :
         {sim::EchoFault::kOtherRegister, sim::EchoFault::kOtherValue, sim::EchoFault::kOfWriteBefore}) {
      SCOPED_TRACE(std::to_string(tcp) + " " + std::to_string(static_cast<int>(echo)));
      {
        std::lock_guard<std::mutex> lock(mutex_);
        meter_.tcp_framing = tcp;
        meter_.echo_fault = sim::EchoFault::kNone;
      }
      session_.tcp = tcp;
      session_.timeout = 3000;
      session_.Purge();
      ASSERT_EQ(session_.WriteValue(38, 1), EclSession::Result::kOk);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        meter_.echo_fault = echo;
      }
      errors_.clear();
      EXPECT_EQ(session_.WriteValue(11178, 300), EclSession::Result::kBadAnswer);
      EXPECT_EQ(errors_, std::vector<std::string>{tcp ? engineering::kEclBadTcpAnswer : engineering::kEclBadRtuAnswer});
    }
  }
}

}  // namespace
