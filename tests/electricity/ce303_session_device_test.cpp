// The CE303 exchange: the wire bytes of its messages (parity in bit 7, the
// arithmetic block check), the operand texts, and a whole dialogue against
// the simulated meter on a pseudo-terminal: sign-on, option select, reads,
// the address write, password and break, with the meter's faults, a
// silent option select, the refusals without a sign-on and an answer too
// long for the buffer.

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "electricity/ce303_session.h"
#include "link/serial_log.h"
#include "sim/ce303_meter_sim.h"
#include "support/meter_line_test.h"
#include "support/event_pump.h"

namespace {

constexpr int kCe303Com = 78;
using Ce303Bytes = std::vector<uint8_t>;

Ce303Bytes Ce303Wire(const std::string& text) {
  Ce303Bytes out;
  for (const char c : text) out.push_back(electricity::Ce303EvenParity(static_cast<uint8_t>(c)));
  return out;
}

TEST(Ce303Frames, WireBytesOfTheMessages) {
  // The sign-on, broadcast and addressed, and the option select at 9600.
  EXPECT_EQ(Ce303Wire("/?!\r\n"), (Ce303Bytes{0xAF, 0x3F, 0x21, 0x8D, 0x0A}));
  EXPECT_EQ(Ce303Wire("/?12345!\r\n"), (Ce303Bytes{0xAF, 0x3F, 0xB1, 0xB2, 0x33, 0xB4, 0x35, 0x21, 0x8D, 0x0A}));
  EXPECT_EQ(Ce303Wire(std::string("\x06") + "051\r\n"), (Ce303Bytes{0x06, 0x30, 0x35, 0xB1, 0x8D, 0x0A}));
  // The break with its BCC 0x75 ("u") and a read of "VOLTA()".
  std::string brk = "\x01" "B0\x03";
  EXPECT_EQ(electricity::Ce303Bcc(brk), 0x75);
  brk += static_cast<char>(electricity::Ce303Bcc(brk));
  EXPECT_EQ(Ce303Wire(brk), (Ce303Bytes{0x81, 0x42, 0x30, 0x03, 0xF5}));
  std::string read = "\x01" "R1\x02" "VOLTA()\x03";
  read += static_cast<char>(electricity::Ce303Bcc(read));
  EXPECT_EQ(Ce303Wire(read), (Ce303Bytes{0x81, 0xD2, 0xB1, 0x82, 0x56, 0xCF, 0xCC, 0xD4, 0x41, 0x28, 0xA9, 0x03, 0x5F}));
  EXPECT_EQ(electricity::Ce303Bcc("no start"), 0);
}

TEST(Ce303Frames, Operands) {
  const std::string answer = "\x02X(1)(22)(333)(4444)\x03";
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(answer.data()), answer.size());
  EXPECT_EQ(electricity::Ce303Operand(bytes, 0), "1");
  EXPECT_EQ(electricity::Ce303Operand(bytes, 3), "4444");
  EXPECT_EQ(electricity::Ce303Operand(bytes, 4), "");
  const std::string open = "A(12";
  EXPECT_EQ(electricity::Ce303Operand(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(open.data()), 4), 0),
            "12");
}

class Ce303Pty : public testsupport::MeterLineTest<sim::Ce303Meter, kCe303Com, std::string> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MeterLineTest::SetUp());
    log_ = std::make_unique<SERIAL_LOG>(dir_.File("CE303.log"));
    log_->enable(true);
    session_ = std::make_unique<electricity::Ce303Session>(
        &connection_, kCe303Com, log_.get(), [this](const std::string& text) { errors_.push_back(text); });
    session_->TimeOut = 150;
  }

  std::unique_ptr<SERIAL_LOG> log_;
  std::unique_ptr<electricity::Ce303Session> session_;
  std::vector<std::string> errors_;
};

TEST_F(Ce303Pty, DialogueReadsWritesAndBreaks) {
  electricity::Ce303Session& s = *session_;
  // Nothing is sent before a sign-on.
  EXPECT_FALSE(s.ReadParam("VOLTA()"));
  EXPECT_FALSE(s.SelectProgrammingMode());
  EXPECT_TRUE(WithMeter([](sim::Ce303Meter& m) { return m.heard.empty(); }));

  ASSERT_TRUE(s.SignOn(""));
  EXPECT_TRUE(s.SpeedApplied);
  EXPECT_EQ(s.VendorId, "EKT");
  EXPECT_EQ(s.DeviceId, "CE303v11");
  EXPECT_EQ(WithMeter([](sim::Ce303Meter& m) { return m.last_raw; }), (Ce303Bytes{0xAF, 0x3F, 0x21, 0x8D, 0x0A}));
  ASSERT_TRUE(s.SelectProgrammingMode());
  EXPECT_EQ(s.SecurityOperand, "0123");
  ASSERT_TRUE(s.ReadParam("VOLTA()"));
  EXPECT_EQ(s.GetOperand(0), "229.87");
  EXPECT_EQ(WithMeter([](sim::Ce303Meter& m) { return m.last_raw; }),
            (Ce303Bytes{0x81, 0xD2, 0xB1, 0x82, 0x56, 0xCF, 0xCC, 0xD4, 0x41, 0x28, 0xA9, 0x03, 0x5F}));
  ASSERT_TRUE(s.ReadParam("NOSUCH()"));
  EXPECT_EQ(s.GetOperand(0), "ERR12");
  ASSERT_TRUE(s.SendPassword("777777"));
  EXPECT_TRUE(WithMeter([](sim::Ce303Meter& m) { return m.password_ok; }));
  // The address write takes one ACK.
  ASSERT_TRUE(s.WriteParam("IDPAS(5)"));
  EXPECT_EQ(s.AnswerLength, 1u);
  EXPECT_EQ(WithMeter([](sim::Ce303Meter& m) { return m.address; }), "5");
  ASSERT_TRUE(s.SendBreak());
  EXPECT_FALSE(s.SignedOn);
  testsupport::WaitUntil([&] { return !WithMeter([](sim::Ce303Meter& m) { return m.signed_on; }); });
  EXPECT_FALSE(WithMeter([](sim::Ce303Meter& m) { return m.signed_on; }));
  EXPECT_FALSE(s.ReadParam("VOLTA()"));
  EXPECT_TRUE(errors_.empty()) << errors_.front();

  // Another address is not answered: "does not answer".
  EXPECT_FALSE(s.SignOn("9"));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], "Счётчик CE303 не отвечает...");
  ASSERT_TRUE(s.SignOn("5"));
}

TEST_F(Ce303Pty, FaultsAndQuiet) {
  electricity::Ce303Session& s = *session_;
  struct Case {
    sim::Ce303Meter::Fault fault;
    const char* error;
  };
  const Case cases[] = {
      {sim::Ce303Meter::Fault::kGarbled, "Нет начального символа / ..."},
      {sim::Ce303Meter::Fault::kSilent, "Счётчик CE303 не отвечает..."},
  };
  for (const Case& c : cases) {
    errors_.clear();
    WithMeter([&](sim::Ce303Meter& m) {
      m.fault = c.fault;
      m.fault_count = 1;
      return 0;
    });
    EXPECT_FALSE(s.SignOn(""));
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0], c.error);
  }
  // A short sign-on answer (no LF), which carries no BCC, still ends by
  // silence; a read whose answer lost its ETX and BCC does not count
  // (GarbledAnswerOfEveryKindIsNoData).
  WithMeter([](sim::Ce303Meter& m) {
    m.fault = sim::Ce303Meter::Fault::kShort;
    m.fault_count = 1;
    return 0;
  });
  errors_.clear();
  EXPECT_TRUE(s.SignOn(""));
  EXPECT_EQ(s.DeviceId, "CE303v11") << "the answer without its CR LF";
  // A silent option select: the error goes to the report; quiet, only to
  // the journal.
  WithMeter([](sim::Ce303Meter& m) { return m.ignore_option_select = true; });
  EXPECT_FALSE(s.SelectProgrammingMode());
  EXPECT_EQ(errors_.back(), "Счётчик CE303 не отвечает...");
  s.Quiet = true;
  const size_t before = errors_.size();
  EXPECT_FALSE(s.SelectProgrammingMode());
  EXPECT_EQ(errors_.size(), before);
  s.Quiet = false;

  // An answer longer than the buffer ends at its end, nothing stored past
  // it; cut there, it lacks its ETX and BCC and is no reading.
  WithMeter([](sim::Ce303Meter& m) {
    m.ignore_option_select = false;
    m.values["BIG__"] = "(" + std::string(3000, '7') + ")";
    return 0;
  });
  ASSERT_TRUE(s.SelectProgrammingMode());
  errors_.clear();
  EXPECT_FALSE(s.ReadParam("BIG__()"));
  EXPECT_EQ(s.AnswerLength, 0u);
  ASSERT_FALSE(errors_.empty());
  EXPECT_EQ(errors_.back(), "Неполный ответ...");
}

// Every answer kind of the meter (its identification, the option select's
// block, a reading, the meter's error reading "(ERR12)", the ACK of a
// write) damaged on the line fails its exchange with the fault after the
// session's tries: nothing of it is read.
TEST_F(Ce303Pty, GarbledAnswerOfEveryKindIsNoData) {
  using Fault = sim::Ce303Meter::Fault;
  electricity::Ce303Session& s = *session_;
  enum class Kind { kSignOn, kOptionSelect, kRead, kErrorRead, kWrite };
  const char* const parity = "Ошибка чётности в ответе...";
  const char* const bcc = "Ошибка контрольной суммы ответа...";
  const char* const cut = "Неполный ответ...";
  const struct {
    Kind kind;
    Fault fault;
    const char* error;
  } cases[] = {
      {Kind::kSignOn, Fault::kWrongParity, parity},
      {Kind::kOptionSelect, Fault::kWrongParity, parity},
      {Kind::kOptionSelect, Fault::kWrongChecksum, bcc},
      {Kind::kOptionSelect, Fault::kShort, cut},
      {Kind::kRead, Fault::kWrongParity, parity},
      {Kind::kRead, Fault::kWrongChecksum, bcc},
      {Kind::kRead, Fault::kGarbled, bcc},
      {Kind::kRead, Fault::kShort, cut},
      {Kind::kErrorRead, Fault::kWrongChecksum, bcc},
      {Kind::kWrite, Fault::kWrongParity, parity},
      {Kind::kWrite, Fault::kGarbled, cut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + " " + std::to_string(static_cast<int>(c.fault)));
    WithMeter([](sim::Ce303Meter& m) { return m.fault = Fault::kNone; });
    if (c.kind != Kind::kSignOn) ASSERT_TRUE(s.SignOn(""));
    if (c.kind != Kind::kSignOn && c.kind != Kind::kOptionSelect) ASSERT_TRUE(s.SelectProgrammingMode());
    s.SecurityOperand = "before";
    errors_.clear();
    WithMeter([&](sim::Ce303Meter& m) {
      m.fault = c.fault;
      m.fault_count = -1;
      return 0;
    });
    switch (c.kind) {
      case Kind::kSignOn: EXPECT_FALSE(s.SignOn("")); break;
      case Kind::kOptionSelect:
        EXPECT_FALSE(s.SelectProgrammingMode());
        EXPECT_EQ(s.SecurityOperand, "before");
        break;
      case Kind::kRead: EXPECT_FALSE(s.ReadParam("VOLTA()")); break;
      case Kind::kErrorRead: EXPECT_FALSE(s.ReadParam("NOSUCH()")); break;
      case Kind::kWrite: EXPECT_FALSE(s.WriteParam("IDPAS(2)")); break;
    }
    EXPECT_EQ(s.AnswerLength, 0u);
    EXPECT_EQ(s.GetOperand(0), "");
    ASSERT_FALSE(errors_.empty());
    for (const std::string& error : errors_) EXPECT_EQ(error, c.error);
  }
  WithMeter([](sim::Ce303Meter& m) { return m.fault = Fault::kNone; });
  ASSERT_TRUE(s.SignOn(""));
  ASSERT_TRUE(s.SelectProgrammingMode());
  ASSERT_TRUE(s.ReadParam("VOLTA()"));
  EXPECT_EQ(s.GetOperand(0), "229.87");
}

}  // namespace
