// The ZIB-5XX exchange and table against the simulated controller: Modbus
// RTU on a pseudo-terminal at 115200 baud (the regulator map with its
// scheme-dependent texts, lamps, run times and dates; the channel list with
// its groups, refusals and failed reads; writes; the port that does not
// open; the line faults) and Modbus TCP through a loopback "serial
// converter" (the transaction's error texts, one connection per poll, the
// time-out floor).

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engineering/zib_session.h"
#include "engineering/zib_test_records.h"
#include "link/raw_serial_connection.h"
#include "link/remote_com.h"
#include "platform/serial_device.h"
#include "sim/zib5xx_sim.h"
#include "support/meter_window_test.h"

namespace {

using engineering::ZibRow;
using engineering::ZibSession;
using sim::Zib5xxController;
using testsupport::ZibRecordBytes;

constexpr int kZibCom = 93;

// Finds a row by the text of its register column and, if given, its parameter column. The first
// match wins and null means there is none. The pointer leads into the session's rows, so look the
// row up again after a Poll, which builds them anew.
const ZibRow* ZibFindRow(const ZibSession& s, const std::string& reg, const std::string& parameter = "") {
  for (const ZibRow& row : s.rows)
    if (row.cells[0] == reg && (parameter.empty() || row.cells[1] == parameter)) return &row;
  return nullptr;
}

// The window's writes (a coil, registers) against a controller that answers
// a write with the echo of another one: the next register, another value
// or count, or the late answer of the write before. None is done.
void ExpectEveryWriteRefusesAnotherWritesAnswer(ZibSession& session, Zib5xxController& controller) {
  // The registers and coils are set up first so that the plain writes succeed. A refusal further
  // down then comes from the echo and not from a missing address.
  for (uint16_t reg : {40, 41, 42, 43}) controller.SetU16(reg, 0);
  controller.SetCoil(7, false);
  controller.SetCoil(8, true);
  const engineering::ZIB_GK_Record word(ZibRecordBytes(40, 40, "w", 5, 5, 0, 3));
  engineering::ZibWritePlan plan;
  ASSERT_EQ(engineering::PlanZibWrite(word, "21", &plan), engineering::ZibWriteCheck::kOk);
  engineering::ZibWritePlan other;
  // The second plan differs in value, and it is written to another register. Otherwise the late
  // answer of the write before could equal the right one.
  ASSERT_EQ(engineering::PlanZibWrite(word, "22", &other), engineering::ZibWriteCheck::kOk);
  struct Write {
    const char* name;
    std::function<ZibSession::WriteResult()> write;
    std::function<ZibSession::WriteResult()> before;  // the same function, another register and value
  };
  const Write writes[] = {
      {"coil", [&] { return session.WriteCoil(7, true); }, [&] { return session.WriteCoil(8, false); }},
      {"registers", [&] { return session.WriteRegisters(40, plan); },
       [&] { return session.WriteRegisters(42, other); }},
  };
  for (const sim::EchoFault echo :
       {sim::EchoFault::kOtherRegister, sim::EchoFault::kOtherValue, sim::EchoFault::kOfWriteBefore}) {
    for (const Write& w : writes) {
      SCOPED_TRACE(std::string(w.name) + " " + std::to_string(static_cast<int>(echo)));
      // With true echoes both writes must pass, which shows that the writes themselves are good.
      // The other write goes last, so it is the one whose answer kOfWriteBefore repeats when the
      // tested write is sent again.
      controller.echo_fault = sim::EchoFault::kNone;
      ASSERT_EQ(w.write(), ZibSession::WriteResult::kOk) << session.last_error;
      ASSERT_EQ(w.before(), ZibSession::WriteResult::kOk) << session.last_error;
      controller.echo_fault = echo;
      EXPECT_NE(w.write(), ZibSession::WriteResult::kOk) << "an answer of another write taken for this one's";
      EXPECT_FALSE(session.last_error.empty());
    }
  }
  // The controller is left answering truly for whatever the caller does next.
  controller.echo_fault = sim::EchoFault::kNone;
}

// The session runs over the pseudo-terminal of the base fixture and shares its connection, and
// meter_ is the simulated controller at the other end.
class ZibRtu : public testsupport::MeterWindowTest<Zib5xxController, kZibCom> {
 protected:
  void SetUp() override {
    // The base fixture is set up first, since the session is then given its port and connection.
    MeterWindowTest::SetUp();
    session_.port = kZibCom;
    session_.connection = &connection_;
    session_.timeout = 1000;
    // The clock is fixed at 13.06.2026 12:20:10, the time that the loaded regulator map holds in
    // registers 35 to 38. The discrepancy is therefore 0 s whenever the test is run.
    session_.now = [] { return int64_t{1781353210}; };
  }
  ZibSession session_;
};

TEST_F(ZibRtu, RegulatorTableFollowsTheSchemes) {
  // The two numbers are the schemes of circuits 1 and 2. Here 9 gives ventilation texts for
  // circuit 1, and 0 leaves circuit 2 inactive, so its rows have a blank purpose or say so.
  meter_.LoadRegulator(9, 0);
  // Bits 0 and 10 are set. The row prints eleven digits with DO11 on the left, hence 10000000001.
  meter_.SetU16(0, 0x0401);             // DO1 and DO11
  meter_.SetU32(256, 90061);            // circuit 1, heating pump 1
  // Text 6 of register 0 describes its bit 5, the row "0.5". Number 0 belongs to the register as a
  // whole, as the channel list test shows with register 40.
  meter_.SetText(0, 6, "Вентилятор;П1");
  ASSERT_EQ(session_.Poll(), ZibSession::PollResult::kOk) << session_.last_error;
  EXPECT_EQ(session_.polls, 1);
  EXPECT_EQ(session_.fbd, -1);  // function 0x68 is Modbus TCP's only

  // The row is asserted before the lookups that follow read through the returned pointer.
  ASSERT_NE(ZibFindRow(session_, "1024"), nullptr);
  EXPECT_EQ(ZibFindRow(session_, "1024")->cells[2], "2.5");
  EXPECT_EQ(ZibFindRow(session_, "1025,1026")->cells[2], "12-34-5678");
  EXPECT_EQ(ZibFindRow(session_, "1028-1041")->cells[2], "KUB500");

  EXPECT_EQ(ZibFindRow(session_, "0")->cells[2], "DO11> 10000000001 <DO1");
  EXPECT_EQ(session_.outputs, 0x0401);
  EXPECT_TRUE(session_.lamps);
  EXPECT_EQ(ZibFindRow(session_, "0.0")->cells[2], "1 - Замкнут");
  EXPECT_EQ(ZibFindRow(session_, "0.1")->cells[2], "0 - Разомкнут");
  EXPECT_EQ(ZibFindRow(session_, "0.5")->cells[3], "Включение вентилятора контур 1");
  EXPECT_EQ(ZibFindRow(session_, "0.5")->cells[4], "Вентилятор, [П1]");
  EXPECT_EQ(ZibFindRow(session_, "0.10")->cells[3], "Авария");
  EXPECT_EQ(ZibFindRow(session_, "1.3")->cells[3], "Тз–термостат защиты от замерзания с дискретным выходом контур 1");
  // These bits belong to circuit 2. They keep their rows, but with scheme 0 the purpose stays
  // empty.
  for (const char* circuit2 : {"0.2", "0.3", "0.7", "0.8", "0.9", "1.1", "1.4", "1.5", "1.7", "1.9"})
    EXPECT_EQ(ZibFindRow(session_, circuit2)->cells[3], "") << circuit2;
  EXPECT_EQ(ZibFindRow(session_, "55")->cells[3], "");
  EXPECT_EQ(ZibFindRow(session_, "56")->cells[3], "Неактивно");
  EXPECT_EQ(ZibFindRow(session_, "41")->cells[3], "Cхема: Вентиляция");
  EXPECT_EQ(ZibFindRow(session_, "16,17")->cells[2], "-12.5");
  EXPECT_EQ(ZibFindRow(session_, "35-38")->cells[2], "13/06/2026  12:20:10");
  EXPECT_EQ(ZibFindRow(session_, "35-38")->cells[4], "Расхождение: 0 сек");
  EXPECT_EQ(ZibFindRow(session_, "256,257")->cells[2], "1 дн. 1 ч 1 м 1 c");
  // The eight run times of circuit 2 take two registers each, from 272,273 to 286,287.
  for (int reg = 272; reg <= 286; reg += 2)
    EXPECT_EQ(ZibFindRow(session_, std::to_string(reg) + "," + std::to_string(reg + 1))->cells[3], "Неактивно");
  EXPECT_EQ(ZibFindRow(session_, "268,269")->cells[3], "");  // circuit 1 runs ventilation

  // Month 13 makes the date invalid. That spoils its own row, while the poll as a whole still
  // succeeds and is counted.
  meter_.SetBytes(35, {1, 13, 0xEA, 0x07, 0, 0, 0, 0});
  ASSERT_EQ(session_.Poll(), ZibSession::PollResult::kOk);
  EXPECT_EQ(ZibFindRow(session_, "35-38")->cells[4], "Ошибка в данных !!!");
  EXPECT_EQ(session_.polls, 2);
}

TEST_F(ZibRtu, FailedRunTimeReadKeepsTheTable) {
  meter_.LoadRegulator(1, 0);
  // Registers 256 to 287 hold the run times, sixteen pairs of two. Without them the controller
  // answers that read with an exception.
  meter_.RemoveRegisters(256, 32);
  EXPECT_EQ(session_.Poll(), ZibSession::PollResult::kFailed);
  EXPECT_EQ(session_.last_error, "ILLEGAL DATA ADDRESS");
  // Rows made before the failing read stay in the table, and the run time rows are not added. A
  // failed poll can thus leave a partly filled table.
  EXPECT_NE(ZibFindRow(session_, "66"), nullptr);
  EXPECT_EQ(ZibFindRow(session_, "256,257"), nullptr);
}

// The faults hit the first exchange of the poll already, so no row is made. Silence, a wrong
// checksum and a wrong slave address each have a text of their own.
TEST_F(ZibRtu, LineFaultsEndThePoll) {
  meter_.LoadRegulator(1, 0);
  const struct {
    Zib5xxController::Fault fault;
    const char* text;
  } cases[] = {
      {Zib5xxController::Fault::kSilent, "Нет ответа"},
      {Zib5xxController::Fault::kWrongChecksum, "Ошибка CRC"},
      {Zib5xxController::Fault::kWrongAddress, "Ошибка значения Slave"},
  };
  for (const auto& c : cases) {
    meter_.fault = c.fault;
    // A spoilt answer must come inside the wait to be told as spoilt: the
    // wait rides out a loaded machine; only silence is given up sooner.
    session_.timeout = c.fault == Zib5xxController::Fault::kSilent ? 300 : 3000;
    EXPECT_EQ(session_.Poll(), ZibSession::PollResult::kFailed);
    EXPECT_EQ(session_.last_error, c.text);
    EXPECT_TRUE(session_.rows.empty());
  }
  session_.timeout = 300;
  for (Zib5xxController::Fault fault : {Zib5xxController::Fault::kShort, Zib5xxController::Fault::kGarbled}) {
    meter_.fault = fault;
    EXPECT_EQ(session_.Poll(), ZibSession::PollResult::kFailed);
    // For a short or garbled answer the test asks for some error text without fixing which one.
    EXPECT_FALSE(session_.last_error.empty());
  }
  // An RTU time-out is used as saved, however short.
  meter_.fault = Zib5xxController::Fault::kSilent;
  session_.timeout = 10;
  EXPECT_EQ(session_.Poll(), ZibSession::PollResult::kFailed);
  EXPECT_EQ(session_.timeout, 10);
  meter_.fault = Zib5xxController::Fault::kNone;
  session_.timeout = 1000;
  // The same session polls well once the line is good again, so nothing of the failures sticks to
  // it.
  EXPECT_EQ(session_.Poll(), ZibSession::PollResult::kOk) << session_.last_error;
}

TEST_F(ZibRtu, PortThatDoesNotOpen) {
  std::string port_text;
  session_.on_port_text = [&](const std::string& text) { port_text = text; };
  // COM95 points at a pseudo-terminal path that does not exist (the pty
  // pair puts the port map back when it goes).
  pty_.MapAsCom(95);
  // The port map is read and set as a whole. Changing entry 95 in a copy keeps the other ports,
  // the fixture's own among them.
  std::map<int, std::string> map = sys::GetComPortMap();
  map[95] = dir_.File("no-such-pty");
  sys::SetComPortMap(map);
  session_.port = 95;
  // A port that fails to open has its own result, apart from kFailed for an exchange that went
  // wrong. The text goes both to the callback and to last_error.
  EXPECT_EQ(session_.Poll(), ZibSession::PollResult::kPortFailed);
  EXPECT_EQ(port_text, "Порт: Ошибка инициализации...");
  EXPECT_EQ(session_.last_error, "Порт: Ошибка инициализации...");
}

TEST_F(ZibRtu, ChannelListGroupsInputsAndCoils) {
  meter_.SetIdentity("ZIB-200", "");
  // Even addresses are on, so the inputs of one group differ and a value put into the wrong row
  // would show.
  for (uint16_t a = 256; a <= 262; ++a) meter_.SetInput(a, a % 2 == 0);
  meter_.SetCoil(300, true);
  meter_.SetU16(40, 1234);
  meter_.SetU16(42, 0xFFFF);
  meter_.SetText(40, 0, "A;B;C");
  meter_.SetBytes(50, {'a', 'b', 'c', 0});
  // The order of the records matters. Inputs next to each other in the list and in address are
  // read with one request, and a gap or a record of another kind between them starts a new one.
  meter_.SetRecords({
      ZibRecordBytes(256, 256, "in1", 7, 1, 0, 1),  // 256..258: one group
      ZibRecordBytes(257, 257, "in2", 7, 1, 0, 1),
      ZibRecordBytes(258, 258, "in3", 7, 1, 0, 1),
      ZibRecordBytes(260, 260, "in5", 7, 1, 0, 1),  // a gap: a group of its own
      ZibRecordBytes(300, 300, "coil", 8, 1, 0, 3),
      ZibRecordBytes(261, 261, "in6", 7, 1, 0, 1),  // after a coil: a new group
      ZibRecordBytes(40, 40, "word", 5, 4, 0, 3),
      ZibRecordBytes(44, 44, "wo", 5, 4, 0, 2),     // not readable
      ZibRecordBytes(60, 60, "long", 5, 9, 300, 1), // a string of 300 registers
      ZibRecordBytes(900, 900, "lost", 5, 4, 0, 1), // not held by the controller
      ZibRecordBytes(42, 42, "signed", 5, 5, 0, 1),
      ZibRecordBytes(50, 50, "text", 5, 9, 2, 3),
  });
  // This switch makes Poll read the controller's list of channel records instead of the fixed
  // regulator map.
  session_.zib_xxx = true;
  meter_.ClearRequests();
  ASSERT_EQ(session_.Poll(), ZibSession::PollResult::kOk) << session_.last_error << " after "
                                                          << meter_.Requests().size() << " requests, last at "
                                                          << meter_.Requests().back().address;
  EXPECT_EQ(session_.records.Count(), 12);

  std::vector<std::pair<uint8_t, uint16_t>> reads;
  std::vector<uint16_t> fc2_counts;
  for (const auto& r : meter_.Requests()) {
    // Functions 1 and 2 read coils and inputs. Requests of other kinds, such as those for the
    // records, are left out of this comparison.
    if (r.function == 1 || r.function == 2) reads.emplace_back(r.function, r.address);
    if (r.function == 2) fc2_counts.push_back(r.count);
    EXPECT_NE(r.address, 44) << "a record without the readable bit is not read";
    EXPECT_FALSE(r.function == 3 && r.address == 60);
  }
  // Six bit records take four reads. Input 261 follows 260 in address, yet the coil between them
  // in the list gives it a request of its own.
  const std::vector<std::pair<uint8_t, uint16_t>> expected_reads = {{2, 256}, {2, 260}, {1, 300}, {2, 261}};
  EXPECT_EQ(reads, expected_reads);
  EXPECT_EQ(fc2_counts, (std::vector<uint16_t>{3, 1, 1}));

  EXPECT_EQ(ZibFindRow(session_, "INP 256")->cells[2], "1");
  EXPECT_EQ(ZibFindRow(session_, "INP 257")->cells[2], "0");
  // The input may be read but not written, and its row holds -1. The coil has access 3 and its row
  // holds 4, its place in the list counted from 0.
  EXPECT_EQ(ZibFindRow(session_, "INP 256")->record, -1);
  EXPECT_EQ(ZibFindRow(session_, "COIL 300")->cells[2], "1");
  EXPECT_EQ(ZibFindRow(session_, "COIL 300")->record, 4);
  EXPECT_EQ(ZibFindRow(session_, "40")->cells[2], "1234");
  EXPECT_EQ(ZibFindRow(session_, "40")->cells[3], "A, [B];C");
  EXPECT_EQ(ZibFindRow(session_, "40")->cells[4], "RW  Переменная, Слово");
  // A record that can't be read still has a row, with a note in place of the value. The string of
  // 300 registers gets no row and is not requested.
  EXPECT_EQ(ZibFindRow(session_, "44")->cells[2], "Только для записи");
  EXPECT_EQ(ZibFindRow(session_, "60"), nullptr);
  // An exception on one channel is written into that channel's row and does not end the poll: 42
  // and 50, which come after it in the list, still get their values.
  EXPECT_EQ(ZibFindRow(session_, "900")->cells[2], "ILLEGAL DATA ADDRESS");
  EXPECT_EQ(ZibFindRow(session_, "900")->cells[3], "ОШИБКА ЧТЕНИЯ");
  // Data type 5 is signed, so 0xFFFF shows as -1.
  EXPECT_EQ(ZibFindRow(session_, "42")->cells[2], "-1");
  EXPECT_EQ(ZibFindRow(session_, "50-51")->cells[2], "abc");

  // Without "Читать назначение" no function 20 goes out.
  session_.read_purpose = false;
  meter_.ClearRequests();
  ASSERT_EQ(session_.Poll(), ZibSession::PollResult::kOk);
  for (const auto& r : meter_.Requests()) EXPECT_NE(r.function, 20);
  // The description is still in the controller, but it is not fetched, so the column stays empty.
  EXPECT_EQ(ZibFindRow(session_, "40")->cells[3], "");
}

// Record i lies in the sixteen registers from 16385 + 16 i: record 3070 is
// the last below the top of the register space. A larger count, whose
// records would wrap round to register 1 and on, is refused before any
// record is read; so is the number of a record past 3070.
TEST_F(ZibRtu, RecordsPastTheRegisterSpaceAreRefused) {
  meter_.SetIdentity("ZIB-200", "");
  session_.zib_xxx = true;
  const struct {
    uint16_t count;
    bool refused;
  } cases[] = {{3072, true}, {3073, true}, {65535, true}, {3071, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    // Register 16384 holds the number of records, and the records follow right after it.
    meter_.SetU16(16384, c.count);
    meter_.ClearRequests();
    // The accepted count fails as well, because the simulator has no records to give. The error
    // text and the last address asked for tell the two cases apart.
    EXPECT_EQ(session_.Poll(), ZibSession::PollResult::kFailed);
    const auto requests = meter_.Requests();
    ASSERT_FALSE(requests.empty());
    if (c.refused) {
      EXPECT_EQ(session_.last_error, "Контроллер сообщил " + std::to_string(c.count) +
                                         " записей о каналах, больше возможных 3071");
      EXPECT_EQ(requests.back().address, 16384) << "no record was read";
    } else {
      // Accepted: the first record is read (the simulator holds none).
      EXPECT_EQ(session_.last_error, "ILLEGAL DATA ADDRESS");
      EXPECT_EQ(requests.back().address, 16385);
    }
    // The list stays empty even where the count was accepted, since its first record could not be
    // read.
    EXPECT_EQ(session_.records.Count(), 0);
  }

  std::vector<uint8_t> last = ZibRecordBytes(40, 40, "last", 5, 4, 0, 3);
  // A record is sixteen registers, so the bytes are brought to exactly 32 and the controller can
  // answer for the whole of it.
  last.resize(32, 0);
  // The address is 16385 + 49120 = 65505, which still fits sixteen bits.
  meter_.SetBytes(static_cast<uint16_t>(16385 + 16 * 3070), last);
  // Poll opens the port itself. ReadGkRecord is called on its own here, so the test opens the port
  // before and closes it after.
  ASSERT_TRUE(session_.OpenPort());
  ASSERT_TRUE(session_.ReadGkRecord(3070)) << session_.last_error;
  EXPECT_EQ(engineering::ZIB_GK_Record(session_.record_buffer).name(), "last");
  meter_.ClearRequests();
  // These indexes would otherwise wrap: 16 * 4096 is 65536, which in sixteen bits leads back to
  // the registers of record 0.
  for (int index : {3071, 3072, 4096, -1}) {
    EXPECT_FALSE(session_.ReadGkRecord(index)) << index;
    EXPECT_EQ(session_.last_error, "Номер записи " + std::to_string(index) + " вне диапазона 0..3070");
  }
  // The index is checked before anything goes out on the line.
  EXPECT_TRUE(meter_.Requests().empty());
  session_.ClosePort();
}

TEST_F(ZibRtu, WritesGoOutAsCoded) {
  // The float at 41 also takes register 42, and the text at 50 takes 51, so those are set up too.
  for (uint16_t reg : {40, 41, 42, 50, 51}) meter_.SetU16(reg, 0);
  engineering::ZibWritePlan plan;
  const engineering::ZIB_GK_Record word(ZibRecordBytes(40, 40, "w", 5, 5, 0, 3));
  ASSERT_EQ(engineering::PlanZibWrite(word, "-1", &plan), engineering::ZibWriteCheck::kOk);
  ASSERT_EQ(session_.WriteRegisters(40, plan), ZibSession::WriteResult::kOk) << session_.last_error;
  const engineering::ZIB_GK_Record real(ZibRecordBytes(41, 41, "f", 5, 8, 0, 3));
  ASSERT_EQ(engineering::PlanZibWrite(real, "1,5", &plan), engineering::ZibWriteCheck::kOk);
  ASSERT_EQ(session_.WriteRegisters(41, plan), ZibSession::WriteResult::kOk);
  const engineering::ZIB_GK_Record text(ZibRecordBytes(50, 50, "s", 5, 9, 10, 3));
  ASSERT_EQ(engineering::PlanZibWrite(text, "abc", &plan), engineering::ZibWriteCheck::kOk);
  ASSERT_EQ(session_.WriteRegisters(50, plan), ZibSession::WriteResult::kOk);
  ASSERT_EQ(session_.WriteCoil(300, true), ZibSession::WriteResult::kOk);
  const auto requests = meter_.Requests();
  // One write is one request, with no read before or after it.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].data, (std::vector<uint8_t>{0xFF, 0xFF}));
  EXPECT_EQ(requests[1].data, (std::vector<uint8_t>{0x00, 0x00, 0xC0, 0x3F}));
  // The record allows a mask of 10, but just the two registers that the typed text fills are sent.
  // The registers after them keep what they held.
  EXPECT_EQ(requests[2].data, (std::vector<uint8_t>{'a', 'b', 'c', 0}));
  EXPECT_EQ(requests[2].count, 2);
  EXPECT_EQ(requests[3].function, 5);
  // Modbus function 5 sends 0xFF00 for on. The simulator's log keeps that word in the count field.
  EXPECT_EQ(requests[3].count, 0xFF00);
  EXPECT_TRUE(meter_.Coil(300));
}

TEST_F(ZibRtu, AnAnswerOfAnotherWriteFailsTheWrite) {
  ExpectEveryWriteRefusesAnotherWritesAnswer(session_, meter_);
}

// Modbus TCP through a TCP serial converter on the loopback.
class ZibTcp : public ::testing::Test {
 protected:
  void SetUp() override {
    // The controller must be listening before the connection is made below, which needs its port
    // number.
    ASSERT_TRUE(controller_.ListenTcp());
    controller_.LoadRegulator(1, 7);
    connection_ = std::make_unique<TRawRS232Connection>(kPortRawTcp, "127.0.0.1", controller_.TcpPort());
    // The session borrows the connection and the fixture owns it. As session_ is declared after
    // connection_, it is destroyed first and is not left with a dangling pointer.
    session_.connection = connection_.get();
    session_.tcp = true;
    session_.timeout = 2000;
  }
  void TearDown() override { controller_.StopTcp(); }
  // Makes one read of two registers that has to fail and returns its error text. The text is
  // copied before the port is closed, and the fault is cleared so that the next call starts from a
  // good line.
  std::string ReadFails(Zib5xxController::Fault fault, uint16_t reg) {
    controller_.fault = fault;
    uint8_t buffer[8] = {};
    EXPECT_TRUE(session_.OpenPort());
    EXPECT_FALSE(session_.ReadHoldingRegisters(reg, 2, buffer));
    const std::string error = session_.last_error;
    session_.ClosePort();
    controller_.fault = Zib5xxController::Fault::kNone;
    return error;
  }
  Zib5xxController controller_;
  std::unique_ptr<TRawRS232Connection> connection_;
  ZibSession session_;
};

TEST_F(ZibTcp, TransactionErrors) {
  // A right answer has 13 bytes: the 7 of the Modbus TCP header, the function, the byte count and
  // two registers of two bytes. The fault adds two more.
  EXPECT_EQ(ReadFails(Zib5xxController::Fault::kExtraBytes, 16), "Получено байт: 15 вместо 13");
  // Register 500 is not held. Over TCP the exception is given by its number, where the RTU tests
  // expect the name ILLEGAL DATA ADDRESS.
  EXPECT_EQ(ReadFails(Zib5xxController::Fault::kNone, 500), "Исключение MODBUS номер: 2");
  EXPECT_EQ(ReadFails(Zib5xxController::Fault::kShort, 16), "Получено данных меньше, чем ожидали...");
  EXPECT_EQ(ReadFails(Zib5xxController::Fault::kGarbled, 16), "Ошибка в данных MODBUS ответа...");
  // The wait is cut down because silence uses up the whole of it.
  session_.timeout = 300;
  EXPECT_EQ(ReadFails(Zib5xxController::Fault::kSilent, 16), "Нет ответа...");
}

TEST_F(ZibTcp, EveryPollOpensItsOwnConnection) {
  session_.timeout = 10;
  controller_.fault = Zib5xxController::Fault::kLate;
  controller_.late_ms = 5;
  // A time-out of 10 ms is used as 50 over TCP.
  (void)session_.Poll();
  // The result of this poll does not matter. The raised value is written back to the session,
  // unlike over RTU, where 10 stays 10.
  EXPECT_EQ(session_.timeout, 50);
  controller_.fault = Zib5xxController::Fault::kNone;
  session_.timeout = 2000;
  // The poll above may have connected too, so accepted connections are counted from here. One more
  // per poll means that its reads share a connection and the next poll does not reuse it.
  const size_t before = controller_.Accepts();
  ASSERT_EQ(session_.Poll(), ZibSession::PollResult::kOk) << session_.last_error;
  EXPECT_EQ(controller_.Accepts(), before + 1);
  ASSERT_EQ(session_.Poll(), ZibSession::PollResult::kOk) << session_.last_error;
  EXPECT_EQ(controller_.Accepts(), before + 2);
  EXPECT_EQ(session_.fbd, 1);  // KUB500 answers function 0x68
  // Schemes 1 and 7 give pump texts. The same bit 0.5 is a fan under scheme 9 in the RTU test.
  EXPECT_EQ(ZibFindRow(session_, "0.5")->cells[3], "Включение насоса 2 контур 1");
  EXPECT_EQ(ZibFindRow(session_, "0.8")->cells[3], "Включение насоса 2 контур 2");
  EXPECT_EQ(ZibFindRow(session_, "0.9")->cells[3], "");
  EXPECT_EQ(ZibFindRow(session_, "24,25")->cells[3], "Ттсп(Т1)–датчик температуры в подающей трубе теплосети");
  EXPECT_EQ(ZibFindRow(session_, "280,281")->cells[3], "");  // circuit 2 is hot water

  // A write over TCP: function 16 answered and checked; function 5.
  engineering::ZibWritePlan plan;
  const engineering::ZIB_GK_Record word(ZibRecordBytes(65, 65, "w", 5, 4, 0, 3));
  ASSERT_EQ(engineering::PlanZibWrite(word, "21", &plan), engineering::ZibWriteCheck::kOk);
  EXPECT_EQ(session_.WriteRegisters(65, plan), ZibSession::WriteResult::kOk) << session_.last_error;
  // The register is looked up in the controller itself, so the write is known to have arrived and
  // not just to have been answered.
  EXPECT_EQ(controller_.RegisterBytes(65, 1), (std::vector<uint8_t>{21, 0}));
  controller_.SetCoil(7, false);
  EXPECT_EQ(session_.WriteCoil(7, true), ZibSession::WriteResult::kOk) << session_.last_error;
  EXPECT_TRUE(controller_.Coil(7));
}

TEST_F(ZibTcp, UserFunctionRefusedKeepsFbdAsItWas) {
  controller_.user_function = false;
  ASSERT_EQ(session_.Poll(), ZibSession::PollResult::kOk) << session_.last_error;
  // The refusal does not fail the poll, and fbd stays at -1, which means not known.
  EXPECT_EQ(session_.fbd, -1);
  controller_.SetIdentity("ZIB-200", "");
  ASSERT_EQ(session_.Poll(), ZibSession::PollResult::kOk);
  // With the identity ZIB-200 fbd becomes 0 although the controller still refuses function 0x68,
  // so that value does not depend on its answer.
  EXPECT_EQ(session_.fbd, 0);
}

TEST_F(ZibTcp, AnAnswerOfAnotherWriteFailsTheWrite) {
  ExpectEveryWriteRefusesAnotherWritesAnswer(session_, controller_);
}

}  // namespace
