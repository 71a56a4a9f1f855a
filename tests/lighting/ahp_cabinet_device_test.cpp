// The lighting cabinet's poll and the writes of its dialogs against the
// simulated cabinet: Modbus TCP frames through a loopback "serial
// converter" and on a pseudo-terminal opened at 38400 baud.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lighting/ahp_cabinet.h"
#include "link/raw_serial_connection.h"
#include "link/remote_com.h"
#include "sim/ahp_cabinet_sim.h"
#include "support/meter_window_test.h"
#include "support/event_pump.h"

namespace {

using lighting::AhpRow;
using lighting::AhpSession;
using sim::AhpCabinet;

// Port number of the pseudo-terminal; the fixture base and session_.port must both be given the
// same one.
constexpr int kAhpCom = 94;

// Finds a row by its register number as text. The pointer leads into s.rows, so use it before
// another Poll changes them; null means that the poll made no such row, which the fault tests rely
// on.
const AhpRow* FindRow(const AhpSession& s, const std::string& reg) {
  for (const AhpRow& row : s.rows)
    if (row.reg == reg) return &row;
  return nullptr;
}

struct Read {
  uint16_t start, count;
};

// Keeps the register reads (function 3) in the order in which they arrived and drops the writes.
std::vector<Read> ReadsOf(const std::vector<AhpCabinet::Request>& requests) {
  std::vector<Read> reads;
  for (const auto& r : requests)
    if (r.function == 3) reads.push_back({r.address, r.count});
  return reads;
}

// Runs a session against the cabinet over loopback TCP. The session holds a bare pointer to
// connection_, which is declared before it and so outlives it. Error texts gather in errors_ in
// the order reported, and tests that provoke several faults clear it between them.
class AhpTcp : public ::testing::Test {
 protected:
  void SetUp() override {
    cabinet_.slave = 5;
    cabinet_.LoadDefault(3);
    // Listening comes before the connection is made, because the connection is built with the port
    // the cabinet listens on.
    ASSERT_TRUE(cabinet_.ListenTcp());
    connection_ = std::make_unique<TRawRS232Connection>(kPortRawTcp, "127.0.0.1", cabinet_.TcpPort());
    session_.connection = connection_.get();
    session_.slave = 5;
    session_.timeout = 2000;
    session_.on_error = [this](const std::string& text, bool) { errors_.push_back(text); };
  }
  void TearDown() override { cabinet_.StopTcp(); }
  // The cabinet sees the converter's connection dropped.
  bool ConnectionDropped() {
    // The cabinet notices the closed socket a little later than the session closes it, so the
    // count is waited for and not checked at once.
    return testsupport::WaitUntil([&] { return cabinet_.OpenConnections() == 0; });
  }
  AhpCabinet cabinet_;
  std::unique_ptr<TRawRS232Connection> connection_;
  AhpSession session_;
  std::vector<std::string> errors_;
};

TEST_F(AhpTcp, PollReadsTheBlocksInOrderAndClosesThePort) {
  ASSERT_EQ(session_.Poll(), AhpSession::PollResult::kOk) << (errors_.empty() ? "" : errors_.back());
  const std::vector<Read> reads = ReadsOf(cabinet_.Requests());
  // Three fixed blocks come first. The first covers registers 1 to 93 and so holds the contactor
  // count in 92, which decides how many blocks of nine follow, at 100, 200 and 300 for three
  // contactors.
  const std::vector<std::pair<int, int>> expected = {{1, 93}, {8108, 2}, {9001, 11}, {100, 9}, {200, 9}, {300, 9}};
  ASSERT_EQ(reads.size(), expected.size());
  for (size_t k = 0; k < reads.size(); ++k) {
    EXPECT_EQ(reads[k].start, expected[k].first) << k;
    EXPECT_EQ(reads[k].count, expected[k].second) << k;
  }
  for (const auto& r : cabinet_.Requests()) EXPECT_EQ(r.unit, 5);
  EXPECT_TRUE(session_.data_valid);
  EXPECT_EQ(session_.contactors, 3);
  EXPECT_TRUE(errors_.empty());

  // A 32-bit value is shown in decimal, here 74565.
  EXPECT_EQ(FindRow(session_, "1")->value, std::to_string(0x00012345));
  EXPECT_EQ(FindRow(session_, "4")->value, "15/12/2019 11:30:45");
  EXPECT_EQ(FindRow(session_, "8")->value, "000100020003");
  const std::string iccid = FindRow(session_, "11")->value;
  EXPECT_EQ(iccid, "8970199012345678901");
  EXPECT_EQ(iccid.size(), 19u);
  EXPECT_EQ(FindRow(session_, "16")->value, "МТС (2)");
  EXPECT_EQ(FindRow(session_, "22")->value, "7");
  EXPECT_EQ(FindRow(session_, "31")->value, "Закрыта");
  EXPECT_EQ(FindRow(session_, "32")->value, "Дымовой датчик (3)");
  EXPECT_EQ(FindRow(session_, "42")->value, "Превышение");
  EXPECT_EQ(FindRow(session_, "43")->value, "2");
  EXPECT_EQ(FindRow(session_, "50")->value, "229.9");
  EXPECT_EQ(FindRow(session_, "50")->note, "Эс.");
  EXPECT_TRUE(FindRow(session_, "50")->meter);
  EXPECT_EQ(FindRow(session_, "92")->note, "");
  EXPECT_EQ(FindRow(session_, "8108")->value, "1010000000000000");
  EXPECT_EQ(FindRow(session_, "8109")->value, "0000000000000001");
  EXPECT_EQ(FindRow(session_, "9005")->value, "10/11/2020  07:05");
  EXPECT_EQ(FindRow(session_, "9009")->value, "Cинхронизирован");
  EXPECT_EQ(FindRow(session_, "9010")->value, "Нет связи");
  EXPECT_EQ(FindRow(session_, "305")->value, "Фаза А Фаза C ");
  EXPECT_EQ(FindRow(session_, "308")->value, "");  // voltage presence 2
  EXPECT_EQ(FindRow(session_, "305")->note, "Конт.3");
  EXPECT_TRUE(ConnectionDropped());

  // Every poll opens its own connection.
  ASSERT_EQ(session_.Poll(), AhpSession::PollResult::kOk);
  // Two polls, two accepted connections: the first was not kept for the second.
  EXPECT_EQ(cabinet_.Accepts(), 2u);
  EXPECT_TRUE(ConnectionDropped());
}

TEST_F(AhpTcp, MeterOfflineShowsDashesInEveryMeterRow) {
  // Register 34 tells whether the cabinet has contact with its meter.
  cabinet_.Set(34, 0);
  ASSERT_EQ(session_.Poll(), AhpSession::PollResult::kOk);
  int meter_rows = 0;
  for (const auto& p : lighting::AhpParamTable()) {
    // Kind 11 marks the values that come from the meter.
    if (p.kind != 11) continue;
    ++meter_rows;
    EXPECT_EQ(FindRow(session_, std::to_string(p.reg))->value, "-") << p.reg;
  }
  // The count shows that the loop really compared rows and did not pass with nothing to check.
  EXPECT_EQ(meter_rows, 21);
}

TEST_F(AhpTcp, ContactorCountAbove32IsRefused) {
  // One above the limit of 32.
  cabinet_.Set(92, 33);
  EXPECT_EQ(session_.Poll(), AhpSession::PollResult::kFailed);
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], "Ошибочное количество контакторов...");
  // The count is not kept from the refused answer, so nothing later can loop over 33 contactors.
  EXPECT_EQ(session_.contactors, 0);
  // The three fixed blocks are read before the count is judged.
  EXPECT_EQ(ReadsOf(cabinet_.Requests()).size(), 3u);  // no contactor is read
  EXPECT_EQ(FindRow(session_, "100"), nullptr);
  EXPECT_TRUE(ConnectionDropped());
}

TEST_F(AhpTcp, AnswerFaultsEndThePollWithTheirTexts) {
  struct Case {
    AhpCabinet::Fault fault;
    std::vector<std::string> texts;
  };
  // The first answer carries 93 registers, 186 bytes, and 9 bytes of Modbus TCP header, function
  // and length, 195 in all. Two extra bytes are reported by count and then as no answer, a short
  // answer as no answer alone.
  const Case cases[] = {
      {AhpCabinet::Fault::kExtraBytes, {"Получено байт: 197 вместо 195", "Нет ответа от контроллера ..."}},
      {AhpCabinet::Fault::kShort, {"Нет ответа от контроллера ..."}},
      {AhpCabinet::Fault::kGarbled, {"Ошибка в данных MODBUS ответа..."}},
      {AhpCabinet::Fault::kWrongChecksum, {"Ошибка в данных MODBUS ответа..."}},
  };
  for (const Case& c : cases) {
    errors_.clear();
    cabinet_.fault = c.fault;
    EXPECT_EQ(session_.Poll(), AhpSession::PollResult::kFailed);
    EXPECT_EQ(errors_, c.texts);
    EXPECT_FALSE(session_.data_valid);
    // The fault hits the first block, so the poll stops there and no row of the second one
    // appears.
    EXPECT_EQ(FindRow(session_, "8108"), nullptr);
  }
  cabinet_.fault = AhpCabinet::Fault::kSilent;
  // A silent cabinet is waited for until the time-out, so it is cut here to keep the test quick.
  session_.timeout = 300;
  errors_.clear();
  EXPECT_EQ(session_.Poll(), AhpSession::PollResult::kFailed);
  EXPECT_EQ(errors_, std::vector<std::string>{"Нет ответа от контроллера ..."});
}

// Two fields share each register, the first in the high byte: year since 2000 and month, day and
// hour, minute and second. All three go in one request, so the cabinet cannot be left with half of
// a new time.
TEST_F(AhpTcp, ClockWriteGoesToRegisters4To6) {
  lighting::AhpDateTime t;
  t.year = 2019, t.month = 12, t.day = 31, t.hour = 23, t.minute = 59, t.second = 58;
  ASSERT_TRUE(session_.WriteClock(t)) << (errors_.empty() ? "" : errors_.back());
  const auto requests = cabinet_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].function, 16);
  EXPECT_EQ(requests[0].address, 4);
  EXPECT_EQ(requests[0].count, 3);
  // 19 * 256 + 12 = 4876, which is 0x130C.
  const uint16_t year_month = static_cast<uint16_t>((2019 - 2000) * 256 + 12);
  EXPECT_EQ(year_month, 0x130C);
  EXPECT_EQ(requests[0].values, (std::vector<uint16_t>{year_month, 31 * 256 + 23, 59 * 256 + 58}));
  EXPECT_EQ(lighting::AhpYearMonthWord(2000, 1), 0x0001);
  // The write closes the port itself, and the flag must follow, or the next call would take the
  // port for open.
  EXPECT_FALSE(session_.port_ready);
  EXPECT_TRUE(ConnectionDropped());
}

// Register 9002 is the lock. The order is read, unlock, write 9003 to 9008 in one request, lock.
TEST_F(AhpTcp, ScenarioWriteUnlocksWritesAndLocks) {
  lighting::AhpScenario s;
  s.current = 9, s.delayed = 4, s.active = true;
  s.at.year = 2021, s.at.month = 3, s.at.day = 8, s.at.hour = 7, s.at.minute = 5;
  ASSERT_TRUE(session_.WriteScenario(lighting::AhpScenario{}, s));
  const auto requests = cabinet_.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].function, 3);  // the block as it is now, just before
  EXPECT_EQ(requests[0].address, 9003);
  EXPECT_EQ(requests[0].count, 6);
  EXPECT_EQ(requests[1].function, 6);
  EXPECT_EQ(requests[1].address, 9002);
  // For function 6 the simulator's count field holds the value written, not a number of registers.
  EXPECT_EQ(requests[1].count, lighting::kAhpUnlockValue);
  EXPECT_EQ(requests[2].function, 16);
  EXPECT_EQ(requests[2].address, 9003);
  // In register order: delayed scenario, active flag, year and month, day and hour, minute in the
  // high byte, current scenario.
  EXPECT_EQ(requests[2].values, (std::vector<uint16_t>{4, 1, 21 * 256 + 3, 8 * 256 + 7, 0x0500, 9}));
  EXPECT_EQ(requests[3].function, 6);
  EXPECT_EQ(requests[3].address, 9002);
  EXPECT_EQ(requests[3].count, lighting::kAhpLockValue);
  EXPECT_EQ(cabinet_.Get(9007), 0x0500);
}

TEST_F(AhpTcp, ScenarioWriteKeepsWhatTheOperatorDidNotChangeAsTheCabinetHoldsItNow) {
  // Shown as read; since then the cabinet's delayed scenario became 7 and
  // its current one 5. The operator changes the hour only.
  lighting::AhpScenario shown;
  shown.current = 2, shown.delayed = 1, shown.active = false;
  shown.at.year = 2021, shown.at.month = 3, shown.at.day = 8, shown.at.hour = 7, shown.at.minute = 5;
  cabinet_.Set(9003, 7);
  cabinet_.Set(9004, 1);
  cabinet_.Set(9005, 0x1A0C);
  cabinet_.Set(9006, 0x1812);
  cabinet_.Set(9007, 0x1E00);
  cabinet_.Set(9008, 5);
  lighting::AhpScenario edited = shown;
  // The one difference between shown and edited, so the one field that may reach the cabinet from
  // the operator's side.
  edited.at.hour = 9;
  ASSERT_TRUE(session_.WriteScenario(shown, edited));
  const auto requests = cabinet_.Requests();
  ASSERT_EQ(requests.size(), 4u);
  // Merging goes by field, not by register: 0x1812 is day 24, hour 18, and becomes 0x1809, the
  // cabinet's day with the operator's hour.
  EXPECT_EQ(requests[2].values, (std::vector<uint16_t>{7, 1, 0x1A0C, 0x1809, 0x1E00, 5}));
  // No answer to the read: nothing is written.
  cabinet_.ClearRequests();
  cabinet_.fault = AhpCabinet::Fault::kSilent;
  session_.timeout = 300;
  EXPECT_FALSE(session_.WriteScenario(shown, edited));
  const auto silent = cabinet_.Requests();
  ASSERT_EQ(silent.size(), 1u);
  EXPECT_EQ(silent[0].function, 3);
  EXPECT_EQ(errors_.back(), "Нет ответа от контроллера ...");
}

TEST_F(AhpTcp, FailedUnlockWritesNothingElse) {
  // Refusing register 9002 makes the unlock fail, the step on which the scenario write depends.
  cabinet_.RefuseWrites(9002);
  // The 9-byte exception answer is a short answer, waited for to the end of
  // the session's time-out: that time-out stays one that a loaded machine
  // does not outrun, since the read before the write and the refusal must
  // both come inside it.
  lighting::AhpScenario s;
  EXPECT_FALSE(session_.WriteScenario(s, s));
  const auto requests = cabinet_.Requests();
  // The read and the refused unlock; neither the scenario nor the lock value is sent.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].function, 3);
  EXPECT_EQ(requests[1].address, 9002);
  EXPECT_EQ(errors_.back(), "Не удалось записать регистр 9002 ...");
  // The low level reports first that no full answer came, then the write adds which register it
  // was.
  EXPECT_EQ(errors_.front(), "Нет ответа от контроллера ...");
}

// The scenario goes in, but the cabinet refuses to be locked again: the
// operator hears of it and the write is not taken as done.
TEST_F(AhpTcp, ScenarioWriteTheCabinetWillNotLockAgainIsReported) {
  // Refuses this one value, so the unlock to the same register still goes through.
  cabinet_.RefuseValue(9002, lighting::kAhpLockValue);
  lighting::AhpScenario shown;
  lighting::AhpScenario edited = shown;
  edited.current = 6;
  EXPECT_FALSE(session_.WriteScenario(shown, edited));
  const auto requests = cabinet_.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[2].function, 16);
  EXPECT_EQ(requests[3].address, 9002);
  EXPECT_EQ(requests[3].count, lighting::kAhpLockValue);
  // The scenario is in the cabinet although the call returned false, so a false result does not
  // mean that nothing changed.
  EXPECT_EQ(cabinet_.Get(9008), 6);
  ASSERT_FALSE(errors_.empty());
  EXPECT_EQ(errors_.back(), "Не удалось записать регистр 9002 ...");
}

TEST_F(AhpTcp, ContactorModeWrites) {
  ASSERT_EQ(session_.Poll(), AhpSession::PollResult::kOk);
  cabinet_.ClearRequests();
  // Contactor 1 counts from 0 and has its block at 200, with the mode in its fourth register, 203.
  // A mode of 9 is read as 0, while 4 is passed through.
  session_.image[203] = 9;
  EXPECT_EQ(session_.ContactorMode(1), 0);
  session_.image[203] = 4;
  EXPECT_EQ(session_.ContactorMode(1), 4);
  ASSERT_TRUE(session_.WriteContactor(1, -1));  // no item chosen: automatic
  ASSERT_TRUE(session_.WriteContactor(2, 1));
  const auto requests = cabinet_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].function, 6);
  EXPECT_EQ(requests[0].address, 8002);
  // Contactor n is written to register 8001 + n. A chosen item is sent as item + 1, so item 1 goes
  // out as 2, and no choice as 3.
  EXPECT_EQ(requests[0].count, 3);
  EXPECT_EQ(requests[1].address, 8003);
  EXPECT_EQ(requests[1].count, 2);
}

// Each write of the window against a cabinet that answers a write with the
// echo of another one: the next register, another value or count, or the
// late answer of the write before. The write is not done.
TEST_F(AhpTcp, AnAnswerOfAnotherWriteFailsTheWrite) {
  // Pairs a write with another of the same function code, so a late answer can be told apart by
  // its registers or values alone.
  struct Write {
    const char* name;
    std::function<bool(AhpSession&)> write;
    std::function<bool(AhpSession&)> before;  // the same function, other registers or values
  };
  lighting::AhpDateTime t;
  t.year = 2021, t.month = 3, t.day = 8, t.hour = 7, t.minute = 5, t.second = 0;
  const Write writes[] = {
      {"contactor", [](AhpSession& s) { return s.WriteContactor(0, 1); },
       [](AhpSession& s) { return s.WriteContactor(1, 2); }},
      {"clock", [t](AhpSession& s) { return s.WriteClock(t); },
       [](AhpSession& s) {
         // Two registers from 9003 against the clock's three from 4, so the late echo differs in
         // both address and count.
         const uint16_t values[2] = {4, 1};
         // WriteRegisters needs an open port, and this direct call has to open it, close it and
         // clear port_ready itself.
         const bool ok = s.InitPort() && s.WriteRegisters(9003, values);
         s.ClosePortObject();
         s.port_ready = false;
         return ok;
       }},
  };
  for (const sim::EchoFault echo :
       {sim::EchoFault::kOtherRegister, sim::EchoFault::kOtherValue, sim::EchoFault::kOfWriteBefore}) {
    for (const Write& w : writes) {
      SCOPED_TRACE(std::string(w.name) + " " + std::to_string(static_cast<int>(echo)));
      cabinet_.echo_fault = sim::EchoFault::kNone;
      // Proves that the write succeeds with a true echo, so the later failure comes from the echo
      // alone.
      ASSERT_TRUE(w.write(session_)) << (errors_.empty() ? "" : errors_.back());
      // Must be the last write before the fault is switched on, since kOfWriteBefore replays the
      // answer to it.
      ASSERT_TRUE(w.before(session_)) << (errors_.empty() ? "" : errors_.back());
      cabinet_.echo_fault = echo;
      errors_.clear();
      EXPECT_FALSE(w.write(session_)) << "an answer of another write taken for this one's";
      // A failed write must also leave a text for the operator.
      EXPECT_FALSE(errors_.empty());
    }
  }
}

// Runs the same session on a pseudo-terminal. The base class supplies the simulated cabinet as
// meter_ and the serial connection, so its SetUp runs first.
class AhpPty : public testsupport::MeterWindowTest<AhpCabinet, kAhpCom> {
 protected:
  void SetUp() override {
    MeterWindowTest::SetUp();
    meter_.LoadDefault(2);
    session_.port = kAhpCom;
    session_.slave = 1;
    session_.connection = &connection_;
    session_.timeout = 2000;
  }
  AhpSession session_;
};

TEST_F(AhpPty, PollOnASerialLineClosesThePortAfterwards) {
  ASSERT_EQ(session_.Poll(), AhpSession::PollResult::kOk);
  EXPECT_EQ(session_.contactors, 2);
  EXPECT_EQ(FindRow(session_, "11")->value, "8970199012345678901");
  EXPECT_FALSE(connection_.IsOpen());
  const std::vector<Read> reads = ReadsOf(meter_.Requests());
  // Three fixed blocks and one for each of the two contactors loaded in SetUp.
  ASSERT_EQ(reads.size(), 5u);
  EXPECT_EQ(reads[3].start, 100);
  EXPECT_EQ(reads[4].start, 200);
}

}  // namespace
