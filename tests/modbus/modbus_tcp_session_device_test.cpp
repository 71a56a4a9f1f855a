// Polling and writing over Modbus TCP on loopback: against a slave built
// from libmodbus's server API (requests counted by the slave), against
// scripted peers for the failure modes, and the bytes of our read requests
// against those libmodbus builds for the same read.

#include <gtest/gtest.h>

#include <modbus/modbus.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "libmodbus_read.h"
#include "link/raw_serial_connection.h"
#include "link/serial_log.h"
#include "link/remote_com.h"
#include "modbus/modbus_session.h"
#include "modbus/modbus_tcp_frames.h"
#include "sim/controller_sim.h"
#include "sim/modbus_tcp_slave_sim.h"
#include "support/loopback_peers.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/event_pump.h"

namespace {

using modbus::ModbusSession;
using modbus::VariableTable;
using sim::ModbusTcpSlaveSim;
using testsupport::Bytes;

using Req = ModbusTcpSlaveSim::Request;

std::vector<std::string> Values(const VariableTable& t) {
  std::vector<std::string> out;
  for (const auto& row : t.Rows()) out.push_back(row.value);
  return out;
}

std::vector<std::string> GroupCells(const VariableTable& t) {
  std::vector<std::string> out;
  for (const auto& row : t.Rows()) out.push_back(row.group);
  return out;
}

std::string Describe(const std::vector<Req>& requests) {
  std::string out;
  for (const Req& r : requests) {
    out += 'f';
    out += std::to_string(r.function);
    out += '@';
    out += std::to_string(r.address);
    out += 'x';
    out += std::to_string(r.count);
    out += ' ';
  }
  return out;
}

class TcpSession : public ::testing::Test {
 protected:
  void Connect(uint16_t port) {
    connection_ = std::make_unique<TRawRS232Connection>(kPortRawTcp, "127.0.0.1", port);
    session_.connection = connection_.get();
    session_.tcp = true;
    session_.slave = 1;
    // The slave answers on the wall clock: an answer that is meant to come
    // has a time-out that a loaded machine does not outrun. A test that
    // plants silence shortens it for the silent part.
    session_.timeout = static_cast<int32_t>(sim::kLoadedMachineAnswerMs);
  }

  std::unique_ptr<TRawRS232Connection> connection_;
  ModbusSession session_;
};

// Function 16 over TCP: 123 values, the most one write carries, go whole
// (their request is 259 bytes); more are refused and nothing is sent, never
// the first 123 of them.
TEST_F(TcpSession, AMultiWriteTakesAtMost123Values) {
  ModbusTcpSlaveSim slave;
  ASSERT_TRUE(slave.ok());
  Connect(slave.port());
  std::vector<uint16_t> values(124);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint16_t>(i + 1);
  EXPECT_FALSE(session_.WriteRegisters(40, values));
  EXPECT_TRUE(slave.Requests().empty());
  EXPECT_EQ(slave.HoldingRegister(40), 1040);
  values.pop_back();
  ASSERT_TRUE(session_.WriteRegisters(40, values));
  ASSERT_EQ(slave.Requests().size(), 1u);
  EXPECT_EQ(slave.Requests()[0].function, 16);
  EXPECT_EQ(slave.Requests()[0].count, 123);
  EXPECT_EQ(slave.HoldingRegister(40), 1);
  EXPECT_EQ(slave.HoldingRegister(162), 123);
  EXPECT_EQ(slave.HoldingRegister(163), 1163);
}

TEST_F(TcpSession, GroupReadsArriveAsTheSlaveCountsThem) {
  ModbusTcpSlaveSim slave;
  ASSERT_TRUE(slave.ok());
  Connect(slave.port());
  VariableTable t;
  for (int a : {10, 11, 12, 14}) t.Append(a, modbus::kHoldingRegisters, "");
  session_.ReadTable(&t);
  EXPECT_EQ(Describe(slave.Requests()), "f3@10x3 f3@14x1 ");
  EXPECT_EQ(Values(t), (std::vector<std::string>{"1010", "1011", "1012", "1014"}));
  EXPECT_EQ(GroupCells(t), (std::vector<std::string>{"1", "1", "1", ""}));
  EXPECT_EQ(t.ReadMark(0), 3);
  EXPECT_EQ(t.ReadMark(3), 1);
  EXPECT_EQ(session_.panel[modbus::kPanelCounters], "Запросов: 2  Ответов: 2");
  EXPECT_EQ(session_.panel[modbus::kPanelCycle], "Чтение: 1");
  EXPECT_EQ(session_.panel[modbus::kPanelExchange].rfind("Время чтения: ", 0), 0u);

  // 70 consecutive registers: 64 and 6; 100 coils: one request (2000 bits
  // per group over TCP); discrete inputs and input registers by their own
  // functions.
  slave.ClearRequests();
  t.Clear();
  t.AddRange(0, 70, modbus::kHoldingRegisters, "");
  t.AddRange(0, 100, modbus::kCoils, "");
  t.AddRange(3, 2, modbus::kDiscreteInputs, "");
  t.AddRange(5, 1, modbus::kInputRegisters, "");
  session_.ReadTable(&t);
  EXPECT_EQ(Describe(slave.Requests()), "f3@0x64 f3@64x6 f1@0x100 f2@3x2 f4@5x1 ");
  EXPECT_EQ(t.Row(69).value, "1069");
  EXPECT_EQ(t.Row(70).value, "1");
  EXPECT_EQ(t.Row(71).value, "0");
  EXPECT_EQ(t.Row(170).value, "1");
  EXPECT_EQ(t.Row(171).value, "0");
  EXPECT_EQ(t.Row(172).value, "2005");
  EXPECT_EQ(t.Row(65).group, "2");
  EXPECT_EQ(t.Row(72).group, "3");

  // Without group reading every variable is its own request.
  slave.ClearRequests();
  t.Clear();
  t.AddRange(20, 3, modbus::kInputRegisters, "");
  session_.group_read = false;
  session_.ReadTable(&t);
  EXPECT_EQ(Describe(slave.Requests()), "f4@20x1 f4@21x1 f4@22x1 ");
  EXPECT_EQ(GroupCells(t), (std::vector<std::string>{"", "", ""}));
}

// The slave's silent fault: the request arrives and is counted, no answer
// comes, and the table says so; without the fault the same read is answered.
TEST_F(TcpSession, ASilentSlaveTakesTheRequestAndLeavesItUnanswered) {
  ModbusTcpSlaveSim slave;
  ASSERT_TRUE(slave.ok());
  slave.SetFault(ModbusTcpSlaveSim::Fault::kSilent);
  Connect(slave.port());
  session_.timeout = 300;
  VariableTable t;
  t.Append(7, modbus::kHoldingRegisters, "");
  session_.ReadTable(&t);
  EXPECT_EQ(Describe(slave.Requests()), "f3@7x1 ");
  EXPECT_EQ(t.Row(0).value, "No answer");
  EXPECT_EQ(t.ReadMark(0), -1);

  slave.SetFault(ModbusTcpSlaveSim::Fault::kNone);
  session_.timeout = static_cast<int32_t>(sim::kLoadedMachineAnswerMs);
  session_.ReadTable(&t);
  EXPECT_EQ(t.Row(0).value, "1007");
}

// The late answer of a group that timed out comes while the next group's
// request waits for its own; Modbus TCP answers carry our transaction
// number 0 whatever they answer, so on the same connection it would pass
// for the next group's of the same length (register 7's value shown as
// register 20's). In session mode the next request goes on a new
// connection; with "Постоянное подключение" the connection stays and the
// next request waits until nothing has come for one answer time, dropping
// the late answer.
TEST_F(TcpSession, TheLateAnswerOfATimedOutGroupPassesForNoLaterGroup) {
  for (const bool stays : {false, true}) {
    ModbusTcpSlaveSim slave;
    ASSERT_TRUE(slave.ok());
    Connect(slave.port());
    session_.link_const = stays;
    session_.timeout = 1000;
    slave.DelayNextAnswerUs(1500000);
    VariableTable t;
    t.Append(7, modbus::kHoldingRegisters, "");
    t.Append(20, modbus::kHoldingRegisters, "");
    session_.ReadTable(&t);
    EXPECT_EQ(Describe(slave.Requests()), "f3@7x1 f3@20x1 ") << stays;
    EXPECT_EQ(Values(t), (std::vector<std::string>{"No answer", "1020"})) << stays;
    EXPECT_EQ(slave.Connections(), stays ? 1u : 2u) << stays;
    session_.ReadTable(&t);
    EXPECT_EQ(Values(t), (std::vector<std::string>{"1007", "1020"})) << stays;
  }
}

TEST_F(TcpSession, AVariableOutsideTheMapMarksItsWholeGroup) {
  ModbusTcpSlaveSim slave;
  Connect(slave.port());
  VariableTable t;
  t.AddRange(198, 3, modbus::kHoldingRegisters, "");  // 200 is outside the map
  t.Append(5, modbus::kHoldingRegisters, "");
  session_.ReadTable(&t);
  EXPECT_EQ(Describe(slave.Requests()), "f3@198x3 f3@5x1 ");
  EXPECT_EQ(Values(t),
            (std::vector<std::string>{"Illegal Data Address", "Illegal Data Address", "Illegal Data Address", "1005"}));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(t.ReadMark(i), -1);
    EXPECT_EQ(t.Row(i).group, "1");
  }
  EXPECT_EQ(session_.answers, 2) << "an exception answer counts as an answer";
}

TEST_F(TcpSession, TheJournalNamesRequestsBytesAndExceptions) {
  ModbusTcpSlaveSim slave;
  Connect(slave.port());
  testsupport::TempDir dir;
  SERIAL_LOG journal(dir.File("Modbus.log"));
  ASSERT_TRUE(journal.open());
  session_.journal = &journal;
  VariableTable t;
  t.AddRange(10, 3, modbus::kHoldingRegisters, "");
  t.Append(250, modbus::kInputRegisters, "");
  session_.ReadTable(&t);
  journal.close();
  const std::string text = testsupport::ReadFileBytes(dir.File("Modbus.log"));
  EXPECT_NE(text.find("Чтение HoldingRegisters (3):  Адрес=10 Количество=3"), std::string::npos) << text;
  EXPECT_NE(text.find(" Посылаем байт: 12, ждем ответа длиной 15 байт"), std::string::npos) << text;
  EXPECT_NE(text.find("Чтение InputRegisters (4):  Адрес=250 Количество=1"), std::string::npos) << text;
  EXPECT_NE(text.find(" Произошла ошибка. Код: 2"), std::string::npos) << text;
  EXPECT_NE(text.find(SERIAL_LOG::OutByteItem(0x03, false)), std::string::npos) << text;
}

TEST_F(TcpSession, OffsetAddressesAndAnAddressBelowZero) {
  ModbusTcpSlaveSim slave;
  Connect(slave.port());
  VariableTable t;
  t.offset = true;
  t.Append(1, modbus::kHoldingRegisters, "");
  t.Append(0, modbus::kHoldingRegisters, "");
  session_.ReadTable(&t);
  EXPECT_EQ(Describe(slave.Requests()), "f3@0x1 ");
  EXPECT_EQ(Values(t), (std::vector<std::string>{"1000", "Ошибочный адрес..."}));
}

TEST_F(TcpSession, SessionModeOpensOneConnectionPerRefresh) {
  ModbusTcpSlaveSim slave;
  Connect(slave.port());
  VariableTable t;
  t.Append(1, modbus::kHoldingRegisters, "");
  t.Append(7, modbus::kHoldingRegisters, "");
  session_.ReadTable(&t);
  session_.ReadTable(&t);
  EXPECT_EQ(slave.Connections(), 2u);
  session_.link_const = true;
  session_.ReadTable(&t);
  session_.ReadTable(&t);
  EXPECT_EQ(slave.Connections(), 3u) << "a permanent link stays open";
  session_.ChooseSessionLink();
  EXPECT_FALSE(connection_->port()->IsOpen());
}

TEST_F(TcpSession, WritesReachTheSlave) {
  ModbusTcpSlaveSim slave;
  Connect(slave.port());
  EXPECT_TRUE(session_.WriteSingleRegister(3, 0xBEEF));
  EXPECT_TRUE(session_.WriteCoil(1, true));
  EXPECT_TRUE(session_.WriteCoil(2, false));
  EXPECT_TRUE(session_.WriteRegisterPair(10, 1, 2));
  EXPECT_TRUE(session_.WriteRegisters(20, {7, 8, 9}));
  EXPECT_EQ(slave.HoldingRegister(3), 0xBEEF);
  EXPECT_TRUE(slave.Coil(1));
  EXPECT_FALSE(slave.Coil(2));
  EXPECT_EQ(slave.HoldingRegister(10), 1);
  EXPECT_EQ(slave.HoldingRegister(11), 2);
  EXPECT_EQ(slave.HoldingRegister(20), 7);
  EXPECT_EQ(slave.HoldingRegister(22), 9);
  EXPECT_EQ(slave.HoldingRegister(23), 1023);
  EXPECT_EQ(Describe(slave.Requests()), "f6@3x48879 f5@1x65280 f5@2x0 f16@10x2 f16@20x3 ");
}

// A peer that answers each request with the bytes a function makes of it.
class ScriptedPeer {
 public:
  explicit ScriptedPeer(std::function<Bytes(const Bytes&)> answer)
      : server_([answer](size_t, const Bytes& request) { return std::vector<Bytes>{answer(request)}; }) {}
  uint16_t port() const { return server_.port(); }
  testsupport::LoopbackTcpServer& server() { return server_; }

 private:
  testsupport::LoopbackTcpServer server_;
};

Bytes Exception(const Bytes& request, uint8_t code) {
  return {request[0], request[1], 0, 0, 0, 3, request[6], static_cast<uint8_t>(request[7] | 0x80), code};
}

TEST_F(TcpSession, ExceptionAnswersOfEveryCodeNameTheirError) {
  struct Case {
    uint8_t code;
    const char* text;
    int answers;
  };
  const Case cases[] = {{1, "Illegal Function", 1},   {2, "Illegal Data Address", 1}, {3, "Illegal Data Value", 1},
                        {4, "Server Failure", 1},     {5, "Acknowledge", 1},          {6, "Server  Busy", 1},
                        {10, "Gateway problem", 1},   {11, "Failed to respond", 0},   {77, "Error code: 77", 1}};
  for (const Case& c : cases) {
    ScriptedPeer peer([&c](const Bytes& request) { return Exception(request, c.code); });
    ModbusSession session;
    auto connection = std::make_unique<TRawRS232Connection>(kPortRawTcp, "127.0.0.1", peer.port());
    session.connection = connection.get();
    session.tcp = true;
    VariableTable t;
    t.AddRange(0, 3, modbus::kHoldingRegisters, "");
    session.ReadTable(&t);
    EXPECT_EQ(Values(t), (std::vector<std::string>(3, c.text))) << int(c.code);
    EXPECT_EQ(t.ReadMark(2), -1);
    EXPECT_EQ(session.answers, c.answers) << int(c.code);
  }
}

TEST_F(TcpSession, BrokenAnswersLeaveTheTableReadable) {
  struct Case {
    const char* name;
    std::function<Bytes(const Bytes&)> answer;
    const char* value;
    const char* panel;  // expected start of panel 2 after the exchange (before the read time), or null
    bool waited_out = false;  // nothing or too little comes: the wait runs out
  };
  const Case cases[] = {
      {"one byte too many",
       [](const Bytes& r) { return Bytes{r[0], r[1], 0, 0, 0, 5, 1, 3, 2, 0, 1, 0xEE}; }, "No answer",
       "Получено байт: 12 вместо 11"},
      {"wrong function", [](const Bytes& r) { return Bytes{r[0], r[1], 0, 0, 0, 5, 1, 4, 2, 0, 1}; }, "Ошибка", nullptr},
      {"wrong protocol id", [](const Bytes& r) { return Bytes{r[0], r[1], 0, 1, 0, 5, 1, 3, 2, 0, 1}; }, "Ошибка",
       nullptr},
      {"short answer", [](const Bytes& r) { return Bytes{r[0], r[1], 0, 0, 0, 5, 1, 3}; }, "No answer", nullptr, true},
      {"silence", [](const Bytes&) { return Bytes{}; }, "No answer", nullptr, true},
      {"other transaction id is still taken", [](const Bytes&) { return Bytes{0x55, 0x66, 0, 0, 0, 5, 9, 3, 2, 0, 42}; },
       "42", nullptr},
  };
  for (const Case& c : cases) {
    ScriptedPeer peer(c.answer);
    ModbusSession session;
    auto connection = std::make_unique<TRawRS232Connection>(kPortRawTcp, "127.0.0.1", peer.port());
    session.connection = connection.get();
    session.tcp = true;
    // An answer that comes must come inside the wait to be told as it is:
    // only silence and an answer cut short are waited out, and sooner.
    session.timeout = c.waited_out ? 200 : static_cast<int32_t>(sim::kLoadedMachineAnswerMs);
    std::vector<std::string> panels;
    session.on_status = [&panels](int32_t panel, const std::string& text) {
      if (panel == modbus::kPanelExchange) panels.push_back(text);
    };
    VariableTable t;
    t.Append(4, modbus::kHoldingRegisters, "d");
    session.ReadTable(&t);
    ASSERT_EQ(t.Count(), 1) << c.name;
    EXPECT_EQ(t.Row(0).value, c.value) << c.name;
    EXPECT_EQ(t.Row(0).description, "d");
    if (c.panel) {
      ASSERT_GE(panels.size(), 2u) << c.name;
      EXPECT_EQ(panels[panels.size() - 2], c.panel) << c.name;
    }
  }
}

// The slave's answers spoilt on their way: a read, an exception and a
// write answer with their function byte changed (an exception stays one, of
// another function), and a read answer cut short. None is taken: no value,
// no exception of the slave, no write reported done.
TEST_F(TcpSession, SpoiltAnswersOfTheSlaveAreNotTaken) {
  using Fault = ModbusTcpSlaveSim::Fault;
  struct Case {
    const char* name;
    Fault fault;
    int address;  // 200 is outside the map: exception 2
    const char* value;
  };
  const Case reads[] = {
      {"read answer of another function", Fault::kGarbled, 7, "Ошибка"},
      {"exception of another function", Fault::kGarbled, 200, "No answer"},
      {"read answer cut short", Fault::kShort, 7, "No answer"},
      {"exception cut short", Fault::kShort, 200, "No answer"},
  };
  for (const Case& c : reads) {
    SCOPED_TRACE(c.name);
    ModbusTcpSlaveSim slave;
    ASSERT_TRUE(slave.ok());
    Connect(slave.port());
    slave.SetFault(c.fault);
    VariableTable t;
    t.Append(c.address, modbus::kHoldingRegisters, "");
    const int32_t answers = session_.answers;
    session_.ReadTable(&t);
    EXPECT_EQ(Describe(slave.Requests()), "f3@" + std::to_string(c.address) + "x1 ");
    EXPECT_EQ(t.Row(0).value, c.value);
    EXPECT_EQ(session_.answers, answers) << "no answer counted";
    // The same read whole.
    slave.SetFault(Fault::kNone);
    session_.ReadTable(&t);
    EXPECT_EQ(t.Row(0).value, c.address == 200 ? "Illegal Data Address" : "1007");
  }

  ModbusTcpSlaveSim slave;
  ASSERT_TRUE(slave.ok());
  Connect(slave.port());
  slave.SetFault(Fault::kGarbled);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Ошибка в ответе ...", IDOK);
  dialogs.Expect("Ошибка в ответе ...", IDOK);
  session_.timeout = 3000;  // the spoilt answer must come in time on a loaded machine
  EXPECT_FALSE(session_.WriteSingleRegister(5, 77));
  EXPECT_FALSE(session_.WriteRegisters(8, {1, 2}));
  EXPECT_EQ(dialogs.Shown().size(), 2u);
  EXPECT_EQ(slave.HoldingRegister(5), 77) << "the write did reach the slave; only its answer was spoilt";
}

TEST_F(TcpSession, ASlaveThatClosesTheConnection) {
  testsupport::LoopbackTcpServer server([](size_t, const Bytes&) { return std::vector<Bytes>{}; });
  server.SetOnAccept(testsupport::LoopbackTcpServer::OnAccept::kClose);
  Connect(server.port());
  VariableTable t;
  t.Append(1, modbus::kHoldingRegisters, "");
  session_.ReadTable(&t);
  EXPECT_EQ(t.Row(0).value, "No answer");
  EXPECT_EQ(t.ReadMark(0), -1);
}

TEST_F(TcpSession, ChannelThatDoesNotOpenStopsTheOperation) {
  int port = 0;
  {
    testsupport::LoopbackTcpServer gone;
    port = gone.port();
  }
  Connect(static_cast<uint16_t>(port));
  VariableTable t;
  t.Append(1, modbus::kHoldingRegisters, "");
  session_.ReadTable(&t);
  EXPECT_EQ(session_.panel[modbus::kPanelExchange], "Порт: Ошибка инициализации...");
  EXPECT_EQ(t.Row(0).value, "");
  EXPECT_EQ(session_.requests, 0);
  EXPECT_FALSE(session_.WriteSingleRegister(1, 1)) << "no box: the panel says it";
}

TEST_F(TcpSession, FailedWritesShowTheirBoxes) {
  // A peer that echoes function 16 with a wrong quantity and ignores others.
  ScriptedPeer peer([](const Bytes& r) {
    if (r[7] == 16) return Bytes{r[0], r[1], 0, 0, 0, 6, 1, 16, r[8], r[9], 0, static_cast<uint8_t>(r[11] + 1)};
    return Bytes{};
  });
  Connect(peer.port());
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Ошибка в ответе ...", IDOK);
  dialogs.Expect("Не удалось записать ...", IDOK);
  dialogs.Expect("Не удалось записать ...", IDOK);
  session_.timeout = 3000;  // the wrong echo must come in time on a loaded machine
  EXPECT_FALSE(session_.WriteRegisters(5, {1, 2}));
  session_.timeout = 100;  // the rest go unanswered
  EXPECT_FALSE(session_.WriteSingleRegister(5, 1));
  EXPECT_FALSE(session_.WriteCoil(5, true));
  ASSERT_EQ(dialogs.Shown().size(), 3u);
  EXPECT_EQ(dialogs.Shown()[1].caption, "ВНИМАНИЕ");
  EXPECT_EQ(dialogs.Shown()[1].flags & MB_ICONWARNING, unsigned(MB_ICONWARNING));
  EXPECT_TRUE(session_.WriteRegisters(5, {})) << "an empty list sends nothing";
}

// Every write of the window against a peer that answers a write with an
// intact echo of something else: another register, another value or count,
// or the late answer of the write before. Each such write fails with a box.
TEST_F(TcpSession, AnAnswerThatNamesAnotherWriteFailsTheWrite) {
  enum class Echo { kOtherRegister, kOtherValueOrCount, kOfWriteBefore };
  struct Write {
    const char* name;
    std::function<bool(ModbusSession&)> write;
    std::function<bool(ModbusSession&)> before;  // the same function, other register and value
  };
  const Write writes[] = {
      {"register", [](ModbusSession& s) { return s.WriteSingleRegister(3, 0x1234); },
       [](ModbusSession& s) { return s.WriteSingleRegister(4, 0x0101); }},
      {"coil on", [](ModbusSession& s) { return s.WriteCoil(1, true); },
       [](ModbusSession& s) { return s.WriteCoil(2, false); }},
      {"coil off", [](ModbusSession& s) { return s.WriteCoil(2, false); },
       [](ModbusSession& s) { return s.WriteCoil(1, true); }},
      {"register pair", [](ModbusSession& s) { return s.WriteRegisterPair(10, 1, 2); },
       [](ModbusSession& s) { return s.WriteRegisterPair(12, 3, 4); }},
      {"registers", [](ModbusSession& s) { return s.WriteRegisters(20, {7, 8, 9}); },
       [](ModbusSession& s) { return s.WriteRegisters(30, {7, 8}); }},
  };
  for (const Echo echo : {Echo::kOtherRegister, Echo::kOtherValueOrCount, Echo::kOfWriteBefore}) {
    for (const Write& w : writes) {
      SCOPED_TRACE(std::string(w.name) + " " + std::to_string(static_cast<int>(echo)));
      auto faulty = std::make_shared<std::atomic<bool>>(false);
      auto before = std::make_shared<Bytes>();
      ScriptedPeer peer([faulty, before, echo](const Bytes& r) {
        Bytes own(r.begin(), r.begin() + 12);
        own[5] = 6;
        Bytes answer = own;
        if (*faulty) {
          if (echo == Echo::kOtherRegister) answer[9] = static_cast<uint8_t>(answer[9] + 1);
          if (echo == Echo::kOtherValueOrCount && answer[7] == 16) answer[11] = static_cast<uint8_t>(answer[11] - 1);
          if (echo == Echo::kOtherValueOrCount && answer[7] != 16) answer[10] ^= 0xFF;
          if (echo == Echo::kOfWriteBefore) answer = *before;
        }
        *before = own;
        return answer;
      });
      ModbusSession session;
      auto connection = std::make_unique<TRawRS232Connection>(kPortRawTcp, "127.0.0.1", peer.port());
      session.connection = connection.get();
      session.tcp = true;
      session.slave = 1;
      session.timeout = 3000;
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("Ошибка в ответе ...", IDOK);
      ASSERT_TRUE(w.before(session));
      ASSERT_TRUE(w.write(session)) << "its own echo";
      ASSERT_TRUE(w.before(session));
      faulty->store(true);
      EXPECT_FALSE(w.write(session)) << "an answer of another write taken for this one's";
      EXPECT_EQ(dialogs.Shown().size(), 1u);
    }
  }
}

TEST_F(TcpSession, WriteFramesAreTheDocumentedOnes) {
  testsupport::LoopbackTcpServer server([](size_t, const Bytes& r) {
    Bytes echo(r.begin(), r.begin() + 12);
    echo.resize(12);
    echo[5] = 6;
    return std::vector<Bytes>{echo};
  });
  Connect(server.port());
  session_.slave = 0x11;
  session_.link_const = true;
  ASSERT_TRUE(session_.WriteRegisterPair(0x0102, 0x0A0B, 0x0C0D));
  ASSERT_TRUE(server.WaitForBytes(0, 17, testsupport::kHungTestMs));
  EXPECT_EQ(server.ReceivedFrom(0),
            (Bytes{0, 0, 0, 0, 0, 0x0B, 0x11, 0x10, 1, 2, 0, 2, 4, 0x0A, 0x0B, 0x0C, 0x0D}));
  ASSERT_TRUE(session_.WriteCoil(7, true));
  ASSERT_TRUE(server.WaitForBytes(0, 29, testsupport::kHungTestMs));
  const Bytes all = server.ReceivedFrom(0);
  EXPECT_EQ(Bytes(all.begin() + 17, all.end()), (Bytes{0, 0, 0, 0, 0, 6, 0x11, 5, 0, 7, 0xFF, 0}));
}

// libmodbus's debug output for one request: the bytes it prints as "[XX]".
Bytes LibmodbusDebugRequest(uint16_t port, int function, int address, int count) {
  testsupport::TempDir dir;
  const std::string path = dir.File("debug.txt");
  std::fflush(stdout);
  const int saved = dup(1);
  FILE* out = std::fopen(path.c_str(), "w");
  dup2(fileno(out), 1);
  modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
  modbus_set_debug(ctx, 1);
  modbus_set_slave(ctx, 1);
  modbus_set_response_timeout(ctx, 0, 100000);
  if (modbus_connect(ctx) == 0) {
    testsupport::LibmodbusRead(ctx, function, address, count);
  }
  modbus_close(ctx);
  modbus_free(ctx);
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::fclose(out);
  const std::string text = testsupport::ReadFileBytes(path);
  // The first line of bracketed bytes is the request.
  const std::string line = text.substr(text.find('['), text.find('\n', text.find('[')) - text.find('['));
  Bytes bytes;
  const std::regex byte_re("\\[([0-9A-Fa-f]{2})\\]");
  for (auto it = std::sregex_iterator(line.begin(), line.end(), byte_re); it != std::sregex_iterator(); ++it) {
    bytes.push_back(static_cast<uint8_t>(std::stoi((*it)[1].str(), nullptr, 16)));
  }
  return bytes;
}

TEST(TcpFramesAgainstLibmodbus, ReadRequestsEqualLibmodbusBytes) {
  testsupport::LoopbackTcpServer silent([](size_t, const Bytes&) { return std::vector<Bytes>{}; });
  struct Case {
    uint8_t function;
    uint16_t address;
    uint16_t count;
  };
  const Case cases[] = {{1, 0, 100}, {2, 0x1234, 16}, {3, 10, 3}, {4, 0xFFF0, 64}, {3, 0, 125}};
  size_t connection = 0;
  for (const Case& c : cases) {
    const Bytes theirs = LibmodbusDebugRequest(silent.port(), c.function, c.address, c.count);
    ASSERT_TRUE(silent.WaitForBytes(connection, 12, testsupport::kHungTestMs));
    EXPECT_EQ(silent.ReceivedFrom(connection), theirs) << "the debug output is what went on the wire";
    ++connection;
    uint8_t ours[12];
    BuildModbusTcpRequest(ours, c.function, c.address, c.count);
    ours[6] = 1;
    ASSERT_EQ(theirs.size(), 12u);
    // libmodbus numbers its transactions; ours are always 0, which no
    // answer check looks at.
    EXPECT_EQ(Bytes(ours + 2, ours + 12), Bytes(theirs.begin() + 2, theirs.end())) << int(c.function);
    EXPECT_EQ(ours[0], 0);
    EXPECT_EQ(ours[1], 0);
  }
}

}  // namespace
