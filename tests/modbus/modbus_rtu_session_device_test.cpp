// Polling and writing over Modbus RTU through a socat pseudo-terminal pair,
// with Debian pymodbus's own serial server on the far end
// (tests/sim/modbus_rtu_server.py), which dumps its datastore after every
// write. Failure modes of the RTU path come from an in-memory port, and a
// write answered with the echo of another write from the simulated module.

#include <gtest/gtest.h>

#include <modbus/modbus.h>

#include <sys/stat.h>
#include <termios.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "foundation/checksums.h"
#include "foundation/fast_ini_file.h"
#include "link/serial_modbus.h"
#include "libmodbus_read.h"
#include "link/raw_serial_connection.h"
#include "modbus/modbus_session.h"
#include "modbus/register_search.h"
#include "platform/serial_device.h"
#include "platform/ticks.h"
#include "sim/controller_sim.h"
#include "sim/io_module_sim.h"
#include "support/byte_printers.h"
#include "support/fake_com.h"
#include "support/meter_line_test.h"
#include "support/pty_pair.h"
#include "support/run_program.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/event_pump.h"

namespace {

using modbus::ModbusSession;
using modbus::VariableTable;
using testsupport::Bytes;

constexpr int kCom = 43;

std::string SourceDir() {
  const char* dir = std::getenv("ORMIX_SOURCE_DIR");
  return dir != nullptr ? dir : ".";
}

bool WaitForPath(const std::string& path) {
  struct stat info {};
  return testsupport::WaitUntil([&] { return ::stat(path.c_str(), &info) == 0; });
}

// socat's pty pair; pymodbus serves one end, COM43 is the other.
class PymodbusSerialServer {
 public:
  explicit PymodbusSerialServer(const std::vector<int>& units = {}) {
    ours_ = dir_.File("ours");
    const std::string theirs = dir_.File("theirs");
    dump_ = dir_.File("store.json");
    socat_ = testsupport::SpawnProgram({"/usr/bin/socat", "pty,raw,echo=0,link=" + ours_,
                                        "pty,raw,echo=0,link=" + theirs},
                                       dir_.File("socat.out"));
    if (!WaitForPath(ours_) || !WaitForPath(theirs)) return;
    std::vector<std::string> command = {"/usr/bin/python3", SourceDir() + "/tests/sim/modbus_rtu_server.py",
                                        "--port", theirs, "--dump", dump_};
    for (int unit : units) {
      command.push_back("--unit");
      command.push_back(std::to_string(unit));
    }
    server_ = testsupport::SpawnProgram(command, dir_.File("server.out"));
    ready_ = WaitForPath(dump_);
    saved_map_ = sys::GetComPortMap();
    auto map = saved_map_;
    map[kCom] = ours_;
    sys::SetComPortMap(map);
  }
  ~PymodbusSerialServer() {
    sys::SetComPortMap(saved_map_);
    if (server_ > 0) testsupport::StopProgram(server_);
    if (socat_ > 0) testsupport::StopProgram(socat_);
  }
  bool ready() const { return ready_; }
  std::string Output() const { return testsupport::ReadFileBytes(dir_.File("server.out")); }
  const std::string& our_end() const { return ours_; }

  // An array of the last dump ("co" or "hr").
  std::vector<int> Store(const std::string& name) const {
    const std::string text = testsupport::ReadFileBytes(dump_);
    std::smatch m;
    std::vector<int> out;
    if (!std::regex_search(text, m, std::regex("\"" + name + "\": \\[([^\\]]*)\\]"))) return out;
    const std::string list = m[1].str();
    const std::regex number("-?[0-9]+");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), number); it != std::sregex_iterator(); ++it) {
      out.push_back(std::stoi(it->str()));
    }
    return out;
  }

 private:
  testsupport::TempDir dir_;
  std::string ours_;
  std::string dump_;
  pid_t socat_ = -1;
  pid_t server_ = -1;
  bool ready_ = false;
  std::map<int, std::string> saved_map_;
};

// The server opens its end a moment after it is started: asks `slave` for a
// register until it answers and gives the last error code.
// The server answers the probes it took before it was ready too, and on a
// loaded machine those answers can come after a test's first request was
// sent: the line is then left to be quiet for a second.
int32_t WaitUntilServing(TRawRS232Connection& connection, uint8_t slave) {
  COM_MODBUS probe(slave, 500, &connection);
  testsupport::WaitUntil([&] {
    if (probe.read_holding_registers(0, 1, nullptr)) return true;
    sys::Sleep(50);
    return false;
  });
  uint64_t quiet_from = sys::GetTickCount64();
  while (sys::GetTickCount64() - quiet_from < 1000) {
    int32_t queued = 0;
    if (connection.AdapterGetInQueue(&queued) && queued > 0) {
      connection.AdapterPurge();
      quiet_from = sys::GetTickCount64();
    }
    sys::Sleep(20);
  }
  return probe.error_code;
}

class RtuSession : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<PymodbusSerialServer>();
    ASSERT_TRUE(server_->ready()) << server_->Output();
    session_.connection = &connection_;
    session_.port_address = kCom;
    session_.timeout = 2000;  // pymodbus is slow on a loaded machine
    ASSERT_TRUE(session_.OpenChannel());
    ASSERT_EQ(WaitUntilServing(connection_, 1), modbuserr::kOk) << server_->Output();
  }

  std::unique_ptr<PymodbusSerialServer> server_;
  TRawRS232Connection connection_;
  ModbusSession session_;
};

TEST_F(RtuSession, ReadsCoilsInputsAndRegisters) {
  VariableTable t;
  t.AddRange(0, 5, modbus::kCoils, "");
  t.AddRange(2, 3, modbus::kInputRegisters, "");
  t.AddRange(3, 2, modbus::kDiscreteInputs, "");
  t.Append(4, modbus::kHoldingRegisters, "");
  session_.ReadTable(&t);
  std::vector<std::string> values;
  for (const auto& row : t.Rows()) values.push_back(row.value);
  EXPECT_EQ(values, (std::vector<std::string>{"1", "0", "1", "0", "1", "2002", "2003", "2004", "1", "0", "1004"}));
  EXPECT_EQ(t.Row(0).group, "1");
  EXPECT_EQ(t.Row(5).group, "2");
  EXPECT_EQ(t.Row(10).group, "");
  EXPECT_EQ(t.ReadMark(5), 3);
  EXPECT_EQ(session_.answers, 4);
  EXPECT_EQ(session_.panel[modbus::kPanelPort], "BR: 19200  PA: None SB: 1");
}

TEST_F(RtuSession, ExceptionAnswersAndSilenceMarkRowsDifferently) {
  VariableTable t;
  t.AddRange(40, 2, modbus::kHoldingRegisters, "");  // outside the server's map
  session_.ReadTable(&t);
  EXPECT_EQ(t.Row(0).value, COM_MODBUS::ExceptionName(2));
  EXPECT_EQ(t.Row(1).value, COM_MODBUS::ExceptionName(2));
  EXPECT_EQ(t.ReadMark(1), -1);
  session_.slave = 9;  // nobody answers
  session_.timeout = 100;
  session_.ReadTable(&t);
  EXPECT_EQ(t.Row(0).value, "Нет ответа");
  EXPECT_EQ(t.ReadMark(0), 0);
}

TEST_F(RtuSession, WritesOfFunctions5_6And16ReachTheDatastore) {
  EXPECT_TRUE(session_.WriteCoil(1, true));  // "7" sets: any value but 0
  EXPECT_TRUE(session_.WriteCoil(2, false));
  EXPECT_TRUE(session_.WriteSingleRegister(3, 0xBEEF));
  EXPECT_TRUE(session_.WriteRegisterPair(5, 11, 12));

  // The memo of the multi write: 1, 0x10, an empty line (which ends the
  // list) and 5.
  std::vector<std::string> texts;
  const std::vector<uint16_t> values = modbus::ParseMultiWriteLines({" 1 ", "0x10", "", "5"}, &texts);
  EXPECT_EQ(values, (std::vector<uint16_t>{1, 16}));
  EXPECT_TRUE(session_.WriteRegisters(20, values));

  const std::vector<int> coils = server_->Store("co");
  const std::vector<int> hr = server_->Store("hr");
  ASSERT_EQ(coils.size(), 32u);
  ASSERT_EQ(hr.size(), 32u);
  EXPECT_EQ(coils[1], 1);
  EXPECT_EQ(coils[2], 0);
  EXPECT_EQ(hr[3], 0xBEEF);
  EXPECT_EQ(hr[5], 11);
  EXPECT_EQ(hr[6], 12);
  EXPECT_EQ(hr[20], 1);
  EXPECT_EQ(hr[21], 16);
  EXPECT_EQ(hr[22], 1022) << "the line after the empty one is not sent";

  // What the dialog keeps in "params.ini".
  testsupport::TempDir dir;
  const std::string path = dir.File("params.ini");
  {
    TFastIniFile ini(path);
    modbus::StoreMultiWrite(ini, 20, texts);
    ASSERT_TRUE(ini.Save());
  }
  const std::string bytes = testsupport::ReadFileBytes(path);
  EXPECT_NE(bytes.find("[MODBUS_MULTI]"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("Adr=20"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("Val0=1\r\n"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("Val1=0x0010\r\n"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("Val2=\r\n"), std::string::npos) << bytes;
  TFastIniFile again(path);
  std::optional<uint16_t> address;
  EXPECT_EQ(modbus::LoadMultiWriteLines(again, &address), (std::vector<std::string>{"1", "0x0010"}));
  EXPECT_EQ(address, uint16_t{20});
}

// The multi write's memo of more values than one write carries is refused
// whole, never cut to its first 123; a line that is no value is named
// wherever it stands, and the lines after an empty one are not the list's.
TEST(MultiWriteMemo, MoreThan123ValuesAreRefused) {
  const auto memo = [](int n) {
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) lines.push_back(std::to_string(i));
    return lines;
  };
  std::vector<std::string> with_slip = memo(130);
  with_slip[125] = "7x";
  std::vector<std::string> ended = memo(123);
  ended.push_back("");
  ended.push_back("5");
  const struct {
    const char* name;
    std::vector<std::string> lines;
    size_t count;
    bool too_many;
    std::string refused;
  } cases[] = {
      {"123", memo(123), 123, false, ""},
      {"124", memo(124), 0, true, ""},
      {"300", memo(300), 0, true, ""},
      {"a slip past 123", with_slip, 0, false, "7x"},
      {"123 and an empty line", ended, 123, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> texts = {"old"};
    std::string refused;
    bool too_many = !c.too_many;
    const std::vector<uint16_t> values = modbus::ParseMultiWriteLines(c.lines, &texts, &refused, &too_many);
    EXPECT_EQ(values.size(), c.count);
    EXPECT_EQ(texts.size(), c.count);
    EXPECT_EQ(too_many, c.too_many);
    EXPECT_EQ(refused, c.refused);
    if (c.count) EXPECT_EQ(values.back(), 122);
  }
}

TEST_F(RtuSession, AStoredSpeedTheMenuDoesNotHaveOpensAt19200) {
  session_.baud = 56000;
  session_.parity = 9;
  VariableTable t;
  t.Append(0, modbus::kHoldingRegisters, "");
  session_.ReadTable(&t);
  EXPECT_EQ(t.Row(0).value, "1000");
  EXPECT_EQ(session_.baud, 56000) << "the stored speed stays";
  EXPECT_EQ(session_.parity, 0);
  const int fd = ::open(server_->our_end().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  termios tio{};
  ASSERT_EQ(tcgetattr(fd, &tio), 0);
  ::close(fd);
  EXPECT_EQ(cfgetospeed(&tio), B19200);
}

// RTU answers the pymodbus server never gives: a wrong CRC, a short answer,
// another function.
TEST(RtuSessionFailures, BrokenAnswersGiveTheMastersTexts) {
  struct Case {
    const char* name;
    std::function<Bytes(const Bytes&)> answer;
    std::string text;
    int mark;
  };
  auto with_crc = [](Bytes frame) {
    const uint16_t crc = ModbusCrc16(frame.data(), frame.size());
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    return frame;
  };
  const Case cases[] = {
      {"good", [&](const Bytes&) { return with_crc({1, 3, 2, 0x12, 0x34}); }, "4660", 1},
      {"wrong crc", [](const Bytes&) { return Bytes{1, 3, 2, 0x12, 0x34, 0, 0}; }, "Ошибка CRC", 0},
      {"short", [](const Bytes&) { return Bytes{1, 3, 2}; }, "", 0},
      {"exception 4", [&](const Bytes&) { return with_crc({1, 0x83, 4}); }, COM_MODBUS::ExceptionName(4), -1},
      {"silence", [](const Bytes&) { return Bytes{}; }, "Нет ответа", 0},
  };
  for (const Case& c : cases) {
    auto port = std::make_unique<testsupport::FakeCom>();
    port->SetResponder(c.answer);
    TRawRS232Connection connection(0, std::move(port));
    ModbusSession session;
    session.connection = &connection;
    session.timeout = 50;
    VariableTable t;
    t.Append(7, modbus::kHoldingRegisters, "");
    session.ReadTable(&t);
    if (!c.text.empty()) {
      EXPECT_EQ(t.Row(0).value, c.text) << c.name;
    }
    EXPECT_FALSE(t.Row(0).value.empty()) << c.name;
    EXPECT_EQ(t.ReadMark(0), c.mark) << c.name;
  }
}

// Over RTU a long run of registers is read in groups of 64.
TEST(RtuSessionFailures, LongRunsAreSplitIntoGroupsOf64) {
  std::vector<std::pair<int, int>> requests;
  auto port = std::make_unique<testsupport::FakeCom>();
  port->SetResponder([&requests](const Bytes& request) {
    if (request.size() < 8) return Bytes{};
    const int start = request[2] << 8 | request[3];
    const int count = request[4] << 8 | request[5];
    requests.emplace_back(start, count);
    Bytes answer = {request[0], request[1], static_cast<uint8_t>(2 * count)};
    for (int k = 0; k < count; ++k) {
      answer.push_back(0);
      answer.push_back(static_cast<uint8_t>(start + k));
    }
    const uint16_t crc = ModbusCrc16(answer.data(), answer.size());
    answer.push_back(static_cast<uint8_t>(crc & 0xFF));
    answer.push_back(static_cast<uint8_t>(crc >> 8));
    return answer;
  });
  TRawRS232Connection connection(0, std::move(port));
  ModbusSession session;
  session.connection = &connection;
  VariableTable t;
  t.AddRange(0, 70, modbus::kHoldingRegisters, "");
  session.ReadTable(&t);
  EXPECT_EQ(requests, (std::vector<std::pair<int, int>>{{0, 64}, {64, 6}}));
  EXPECT_EQ(t.Row(69).value, "69");
  EXPECT_EQ(t.Row(69).group, "2");
  EXPECT_EQ(session.answers, 2);
}

}  // namespace

namespace {

// What libmodbus's RTU client puts on a line for a read (it opens the pty
// itself and sets it up; the far end keeps what arrives).
Bytes LibmodbusRtuRequest(testsupport::PtyPair& pty, int function, int address, int count) {
  pty.ClearReceived();
  modbus_t* ctx = modbus_new_rtu(pty.SlavePath().c_str(), 19200, 'N', 8, 1);
  modbus_set_slave(ctx, 7);
  modbus_set_response_timeout(ctx, 0, 50000);
  if (modbus_connect(ctx) == 0) {
    testsupport::LibmodbusRead(ctx, function, address, count);
    modbus_close(ctx);
  }
  modbus_free(ctx);
  pty.WaitReceived(8, testsupport::kHungTestMs);
  return pty.Received();
}

TEST(RtuFramesAgainstLibmodbus, ReadRequestsEqualLibmodbusBytes) {
  testsupport::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  pty.StartSilent();
  pty.MapAsCom(48);
  struct Case {
    int32_t type;
    uint16_t address;
    uint16_t count;
  };
  // Over RTU a group holds at most 64 items of any type.
  const Case cases[] = {{modbus::kCoils, 0, 64},
                        {modbus::kDiscreteInputs, 0x1234, 16},
                        {modbus::kHoldingRegisters, 10, 3},
                        {modbus::kInputRegisters, 0xFFC0, 64}};
  for (const Case& c : cases) {
    const Bytes theirs = LibmodbusRtuRequest(pty, modbus::ReadFunction(c.type), c.address, c.count);
    ASSERT_EQ(theirs.size(), 8u);
    pty.ClearReceived();
    TRawRS232Connection connection;
    ModbusSession session;
    session.connection = &connection;
    session.port_address = 48;
    session.slave = 7;
    session.timeout = 20;
    VariableTable t;
    t.AddRange(c.address, c.count, c.type, "");
    session.ReadTable(&t);
    ASSERT_TRUE(pty.WaitReceived(8, testsupport::kHungTestMs));
    EXPECT_EQ(pty.Received(), theirs) << "type " << c.type;
  }
}

// The slave search over RTU against a pymodbus server serving slaves 1 and
// 7: the two are listed, nothing else.
TEST(RtuSlaveSearch, FindsTheServedSlaves) {
  PymodbusSerialServer server({1, 7});
  ASSERT_TRUE(server.ready()) << server.Output();
  TRawRS232Connection connection;
  ModbusSession opener;
  opener.connection = &connection;
  opener.port_address = kCom;
  ASSERT_TRUE(opener.OpenChannel());
  ASSERT_EQ(WaitUntilServing(connection, 7), modbuserr::kOk) << server.Output();

  modbus::SearchSettings s;
  s.slave_mode = true;
  s.first = 0;
  s.last = 9;
  s.timeout = 1000;  // pymodbus answers late on a loaded machine
  s.function = 3;
  s.connection = &connection;
  s.port_address = kCom;
  std::vector<std::string> lines;
  modbus::TFindModbusRegThread worker(
      s, [&lines](modbus::TFindModbusRegThread::Report report, const std::string& text, int32_t) {
        if (report == modbus::TFindModbusRegThread::Report::kSlaveLine) lines.push_back(text);
      });
  worker.Execute();
  EXPECT_EQ(lines, (std::vector<std::string>{"Найден Slave 1", "Найден Slave 7"}));
  EXPECT_TRUE(worker.Finished());
}

// Every write of the window against a module that answers a write with
// the echo of another one: the next register, another value or count, or
// the late answer of the write before. The write fails with its box.
constexpr int kEchoCom = 58;

class RtuWriteAnswer : public testsupport::MeterLineTest<sim::IoModuleLine, kEchoCom> {};

TEST_F(RtuWriteAnswer, AnAnswerOfAnotherWriteFailsTheWrite) {
  WithMeter([](sim::IoModuleLine& m) {
    m.address = 1;
    for (uint16_t r = 0; r <= 40; ++r) m.SetHolding(r, 0);
    m.SetCoil(1, false);
    m.SetCoil(2, true);
  });
  ModbusSession session;
  session.connection = &connection_;
  session.port_address = kEchoCom;
  session.slave = 1;
  session.timeout = static_cast<int32_t>(sim::kLoadedMachineAnswerMs);
  struct Write {
    const char* name;
    const char* box;
    std::function<bool()> write;
    std::function<bool()> before;  // the same function, other registers and values
  };
  const Write writes[] = {
      {"register", "Не удалось записать командой 6 ...", [&] { return session.WriteSingleRegister(3, 0x1234); },
       [&] { return session.WriteSingleRegister(4, 0x0101); }},
      {"coil on", "Не удалось записать функция 5 ...", [&] { return session.WriteCoil(1, true); },
       [&] { return session.WriteCoil(2, false); }},
      {"coil off", "Не удалось записать функция 5 ...", [&] { return session.WriteCoil(2, false); },
       [&] { return session.WriteCoil(1, true); }},
      {"register pair", "Не удалось записать командой 16 ...", [&] { return session.WriteRegisterPair(10, 1, 2); },
       [&] { return session.WriteRegisterPair(12, 3, 4); }},
      {"registers", "Не удалось записать командой 16 ...", [&] { return session.WriteRegisters(20, {7, 8, 9}); },
       [&] { return session.WriteRegisters(30, {7, 8}); }},
  };
  for (const sim::EchoFault echo :
       {sim::EchoFault::kOtherRegister, sim::EchoFault::kOtherValue, sim::EchoFault::kOfWriteBefore}) {
    for (const Write& w : writes) {
      SCOPED_TRACE(std::string(w.name) + " " + std::to_string(static_cast<int>(echo)));
      WithMeter([](sim::IoModuleLine& m) { m.echo_fault = sim::EchoFault::kNone; });
      ASSERT_TRUE(w.write()) << "its own echo";
      ASSERT_TRUE(w.before());
      WithMeter([echo](sim::IoModuleLine& m) { m.echo_fault = echo; });
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect(w.box, IDOK);
      EXPECT_FALSE(w.write()) << "an answer of another write taken for this one's";
      EXPECT_EQ(dialogs.Shown().size(), 1u);
    }
  }
}

}  // namespace
