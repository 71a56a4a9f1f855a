// The Modbus RTU master on a bare serial line (connection kind 100) against
// a real Modbus RTU slave: Debian's pymodbus answering on a pseudo-terminal
// (tests/link/modbus_rtu_slave.py). The journal of the exchanges is checked
// for its two columns. Then every write of the master against a simulated
// module that answers a write with an intact echo of something else: the
// write fails.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "link/raw_serial_connection.h"
#include "link/serial_log.h"
#include "link/serial_modbus.h"
#include "platform/serial_device.h"
#include "platform/ticks.h"
#include "sim/controller_sim.h"
#include "sim/io_module_sim.h"
#include "support/event_pump.h"
#include "support/meter_line_test.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

constexpr int kSlaveCom = 41;

std::string SourceDir() {
  const char* dir = std::getenv("ORMIX_SOURCE_DIR");
  return dir != nullptr ? dir : ".";
}

// The pymodbus slave on its own pseudo-terminal, reached as COM41.
class PymodbusSlave {
 public:
  explicit PymodbusSlave(const std::vector<std::string>& extra_args = {}) {
    link_ = dir_.File("slave-tty");
    std::vector<std::string> argv = {"/usr/bin/python3", SourceDir() + "/tests/link/modbus_rtu_slave.py", "--link",
                                     link_};
    argv.insert(argv.end(), extra_args.begin(), extra_args.end());
    pid_ = testsupport::SpawnProgram(argv, dir_.File("slave.out"));
    struct stat info {};
    ready_ = testsupport::WaitUntil([&] { return ::stat(link_.c_str(), &info) == 0; });
    saved_map_ = sys::GetComPortMap();
    auto map = saved_map_;
    map[kSlaveCom] = link_;
    sys::SetComPortMap(map);
  }
  ~PymodbusSlave() {
    sys::SetComPortMap(saved_map_);
    if (pid_ > 0) testsupport::StopProgram(pid_);
  }
  bool ready() const { return ready_; }
  std::string Output() const { return testsupport::ReadFileBytes(dir_.File("slave.out")); }

 private:
  testsupport::TempDir dir_;
  std::string link_;
  pid_t pid_ = -1;
  bool ready_ = false;
  std::map<int, std::string> saved_map_;
};

class ModbusAgainstPymodbus : public ::testing::Test {
 protected:
  void Start(const std::vector<std::string>& args = {}) {
    slave_ = std::make_unique<PymodbusSlave>(args);
    ASSERT_TRUE(slave_->ready()) << slave_->Output();
    connection_ = std::make_unique<TRawRS232Connection>();
    ASSERT_TRUE(connection_->Open());
    ASSERT_TRUE(connection_->Connect());
    ASSERT_TRUE(connection_->AdapterOpen(kSlaveCom, 7, 0, 0, 0)) << connection_->GetLastErrorText();
  }

  std::unique_ptr<PymodbusSlave> slave_;
  std::unique_ptr<TRawRS232Connection> connection_;
};

TEST_F(ModbusAgainstPymodbus, RegistersCoilsExceptionsAndIdentification) {
  Start();
  testsupport::TempDir dir;
  SERIAL_LOG journal(dir.File("modbus.log"));
  ASSERT_TRUE(journal.open());
  COM_MODBUS mb(1, 2000, connection_.get());
  mb.journal = &journal;

  uint16_t words[10] = {};
  ASSERT_TRUE(mb.read_holding_registers(0, 10, words)) << mb.get_error_text() << slave_->Output();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(words[i], 1000 + i) << i;

  uint16_t inputs[3] = {};
  ASSERT_TRUE(mb.read_input_registers(4, 3, inputs)) << mb.get_error_text();
  EXPECT_EQ(inputs[0], 2004);
  EXPECT_EQ(inputs[2], 2006);

  uint8_t bits[10] = {};
  ASSERT_TRUE(mb.read_coils(0, 10, bits)) << mb.get_error_text();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(bits[i], i % 2 == 0 ? 1 : 0) << i;
  ASSERT_TRUE(mb.read_discrete_inputs(0, 7, bits)) << mb.get_error_text();
  for (int i = 0; i < 7; ++i) EXPECT_EQ(bits[i], i % 3 == 0 ? 1 : 0) << i;

  // Writes, read back.
  ASSERT_TRUE(mb.write_single_register(5, 0xBEEF)) << mb.get_error_text();
  const uint16_t values[3] = {11, 12, 13};
  ASSERT_TRUE(mb.write_multulze_registers(7, 3, values)) << mb.get_error_text();
  ASSERT_TRUE(mb.write_single_coil(1, true)) << mb.get_error_text();
  ASSERT_TRUE(mb.read_holding_registers(5, 5, words));
  EXPECT_EQ(words[0], 0xBEEF);
  EXPECT_EQ(words[1], 1006);
  EXPECT_EQ(words[2], 11);
  EXPECT_EQ(words[4], 13);
  ASSERT_TRUE(mb.read_coils(1, 1, bits));
  EXPECT_EQ(bits[0], 1);

  // An unmapped address.
  EXPECT_FALSE(mb.read_holding_registers(100, 2, words));
  EXPECT_EQ(mb.error_code, modbuserr::kException);
  EXPECT_EQ(mb.exception_code, 2);
  EXPECT_EQ(mb.get_error_text(), "ILLEGAL DATA ADDRESS");

  // Device identification, basic objects.
  const int32_t length = mb.read_device_id_object(1, 0);
  ASSERT_GT(length, 7) << mb.get_error_text();
  std::string text, vendor, product, version;
  ParseModbusDeviceId(&text, mb.answer, length, &vendor, &product, &version);
  EXPECT_EQ(vendor, "Debian pymodbus");
  EXPECT_EQ(product, "PTY-SLAVE");
  EXPECT_EQ(version, "3.0");
  EXPECT_EQ(text, "Функция 43:\nVendorName: Debian pymodbus\nProductCode: PTY-SLAVE\nVersion: 3.0");

  // A slave that is not there.
  COM_MODBUS absent(9, 300, connection_.get());
  EXPECT_FALSE(absent.read_holding_registers(0, 1, words));
  EXPECT_EQ(absent.error_code, modbuserr::kNoAnswer);
  journal.close();

  // The journal: every line carries the time prefix; the request of the
  // first read sits in the left column, its answer in the right one.
  const std::string file = testsupport::ReadFileBytes(dir.File("modbus.log"));
  const std::regex line_form("^[0-2][0-9]:[0-5][0-9]:[0-6][0-9]:[0-9]{4}:  (.*)$");
  std::vector<std::string> items;
  size_t at = 0;
  while (at < file.size()) {
    const size_t end = file.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    const std::string line = file.substr(at, end - at);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, line_form)) << line;
    items.push_back(match[1]);
    at = end + 2;
  }
  ASSERT_GT(items.size(), 40u);
  EXPECT_EQ(items[0], "Сброс буферов приема/передачи...");
  EXPECT_EQ(items[1], "Посылаем запрос длиной: 8, ждем в ответ 25 байтов...");
  EXPECT_EQ(items[2], "Передача блока...");
  const char* const request[8] = {"01", "03", "00", "00", "00", "0A", "C5", "CD"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(items[3 + i], std::string(" ") + request[i] + "   >  ");
  EXPECT_EQ(items[11], "Прием блока...");
  EXPECT_EQ(items[12], "Получено...");
  EXPECT_EQ(items[13], "      <  01");
  EXPECT_EQ(items[14], "      <  03");
  EXPECT_EQ(items[17], "      <  14");   // byte count 20
  EXPECT_EQ(items[18], "      <  03");   // 1000 = 03 E8
  EXPECT_EQ(items[19], "      <  E8");
  EXPECT_EQ(items[15], "Прием блока...");
  EXPECT_EQ(items[17 + 23], "Получен правильный ответ...");
}

TEST_F(ModbusAgainstPymodbus, AnswerFromAnotherSlaveIsRefused) {
  Start({"--unit", "1", "--answer-unit", "3"});
  COM_MODBUS mb(1, 2000, connection_.get());
  uint16_t words[10] = {0};
  EXPECT_FALSE(mb.read_holding_registers(0, 10, words));
  EXPECT_EQ(mb.error_code, modbuserr::kWrongSlave);
  EXPECT_EQ(mb.get_error_text(), "Ошибка значения Slave");
  EXPECT_EQ(words[0], 0);

  // A master for any address takes the same answer (the request itself
  // addresses slave 1: the slave serves no other address).
  COM_MODBUS any(COM_MODBUS::kAnySlave, 2000, connection_.get());
  uint8_t request[COM_MODBUS::kBufferSize] = {1, 3, 0, 0, 0, 2};
  ASSERT_TRUE(any.transact(request, 6, any.answer, 3 + 4)) << any.get_error_text();
  EXPECT_EQ(any.answer[0], 3);
  EXPECT_EQ((any.answer[3] << 8) | any.answer[4], 1000);
}

// --- The answers of writes ------------------------------------------------

constexpr int kEchoCom = 57;
using sim::EchoFault;

// One write of the master: `first` is the write under test, `before` an
// earlier write of the same function to other registers with other values.
struct WriteFunction {
  const char* name;
  std::function<bool(COM_MODBUS&)> first;
  std::function<bool(COM_MODBUS&)> before;
};

void PrintTo(const WriteFunction& write, std::ostream* os) { *os << write.name; }

const uint16_t kWritten[3] = {0x1234, 0x0042, 0x7F00};
const uint16_t kWrittenBefore[2] = {0x0101, 0x0202};

const WriteFunction kWriteFunctions[] = {
    {"Coil", [](COM_MODBUS& m) { return m.write_single_coil(3, true); },
     [](COM_MODBUS& m) { return m.write_single_coil(4, false); }},
    {"CoilOff", [](COM_MODBUS& m) { return m.write_single_coil(4, false); },
     [](COM_MODBUS& m) { return m.write_single_coil(3, true); }},
    {"Register", [](COM_MODBUS& m) { return m.write_single_register(20, 0x1234); },
     [](COM_MODBUS& m) { return m.write_single_register(21, 0x0101); }},
    {"Registers", [](COM_MODBUS& m) { return m.write_multulze_registers(20, 3, kWritten); },
     [](COM_MODBUS& m) { return m.write_multulze_registers(23, 2, kWrittenBefore); }},
};

struct EchoCase {
  const char* name;
  EchoFault fault;
};

const EchoCase kEchoCases[] = {
    {"OtherRegister", EchoFault::kOtherRegister},
    {"OtherValueOrCount", EchoFault::kOtherValue},
    {"LateAnswerOfWriteBefore", EchoFault::kOfWriteBefore},
};

void PrintTo(const EchoCase& echo, std::ostream* os) { *os << echo.name; }

class WriteAnswerTest
    : public testsupport::MeterLineTest<sim::IoModuleLine, kEchoCom>,
      public ::testing::WithParamInterface<std::tuple<WriteFunction, EchoCase>> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MeterLineTest::SetUp());
    WithMeter([](sim::IoModuleLine& m) {
      m.address = 7;
      for (uint16_t r = 20; r <= 25; ++r) m.SetHolding(r, 0);
      m.SetCoil(3, false);
      m.SetCoil(4, true);
    });
    ASSERT_TRUE(connection_.AdapterOpen(kEchoCom, 7, 0, 0, 0)) << connection_.GetLastErrorText();
  }
  void SetFault(EchoFault fault) {
    WithMeter([fault](sim::IoModuleLine& m) { m.echo_fault = fault; });
  }
};

TEST_P(WriteAnswerTest, EchoOfAnotherWriteFailsTheWrite) {
  const auto& [write, echo] = GetParam();
  COM_MODBUS master(7, static_cast<int32_t>(sim::kLoadedMachineAnswerMs), &connection_);
  // The same write answered with its own echo is done.
  ASSERT_TRUE(write.before(master)) << master.get_error_text();
  ASSERT_TRUE(write.first(master)) << master.get_error_text();
  EXPECT_EQ(master.error_code, modbuserr::kOk);

  ASSERT_TRUE(write.before(master)) << master.get_error_text();
  SetFault(echo.fault);
  EXPECT_FALSE(write.first(master)) << "an echo of something else taken as this write's answer";
  EXPECT_EQ(master.error_code, modbuserr::kMismatch);
  EXPECT_EQ(master.get_error_text(), "Ответ не соответствует запросу");
}

INSTANTIATE_TEST_SUITE_P(EveryWrite, WriteAnswerTest,
                         ::testing::Combine(::testing::ValuesIn(kWriteFunctions), ::testing::ValuesIn(kEchoCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });


// --- A late answer of the write before ----------------------------------

constexpr int kLateCom = 58;

class LateWriteAnswerTest : public testsupport::MeterLineTest<sim::IoModuleLine, kLateCom> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MeterLineTest::SetUp());
    WithMeter([](sim::IoModuleLine& m) {
      m.address = 7;
      for (uint16_t r = 20; r <= 25; ++r) m.SetHolding(r, 0);
    });
    ASSERT_TRUE(connection_.AdapterOpen(kLateCom, 7, 0, 0, 0)) << connection_.GetLastErrorText();
  }
};

// A function 16 answer names only start and count: the answer of a write
// that came after its time-out is that of any later write to the same
// registers. The module is busy with the first write for one and a half
// answer times and answers it then; the second write is carried out but its
// answer is lost. The second write must fail for want of its own answer,
// whether the same master sends it (a repeat) or a master of its own (the
// windows build one for each operation), also one with a shorter answer
// time: the late answer fell into the quiet the line was given first, one
// answer time of the failed write, and was dropped.
TEST_F(LateWriteAnswerTest, LateAnswerOfTheWriteBeforeDoesNotPassForTheNextWrite) {
  constexpr int32_t kAnswerMs = static_cast<int32_t>(sim::kLoadedMachineAnswerMs);
  const uint16_t first[3] = {0x1111, 0x2222, 0x3333};
  const uint16_t second[3] = {0x4444, 0x5555, 0x6666};
  struct NextMaster {
    const char* name;
    bool own;
    int32_t answer_ms;
  };
  const NextMaster kNext[] = {{"the same master", false, kAnswerMs},
                              {"a master of its own", true, kAnswerMs},
                              {"a master of its own with a shorter answer time", true, 2 * kAnswerMs / 5}};
  for (const NextMaster& row : kNext) {
    SCOPED_TRACE(row.name);
    WithMeter([](sim::IoModuleLine& m) {
      m.FaultOnce(20, 1, sim::IoModuleLine::Fault::kLate, 3 * kAnswerMs / 2);
      m.FaultOnce(20, 2, sim::IoModuleLine::Fault::kSilent);
    });
    COM_MODBUS master(7, kAnswerMs, &connection_);
    EXPECT_FALSE(master.write_multulze_registers(20, 3, first));
    EXPECT_EQ(master.error_code, modbuserr::kNoAnswer);
    COM_MODBUS other(7, row.answer_ms, &connection_);
    COM_MODBUS& next = row.own ? other : master;
    EXPECT_FALSE(next.write_multulze_registers(20, 3, second))
        << "the late answer of the write before was taken for this write's";
    EXPECT_EQ(next.error_code, modbuserr::kNoAnswer);
    // Both writes were carried out. The line is let fall quiet only after
    // a failed try: the write after one answered in time does not wait.
    EXPECT_EQ(WithMeter([](sim::IoModuleLine& m) { return m.Holding(21); }), 0x5555);
    EXPECT_TRUE(next.write_multulze_registers(23, 2, first)) << next.get_error_text();
    const uint64_t start = sys::GetTickCount64();
    EXPECT_TRUE(next.write_multulze_registers(20, 3, first)) << next.get_error_text();
    EXPECT_LT(sys::GetTickCount64() - start, static_cast<uint64_t>(row.answer_ms));
  }
}

// A read's answer names neither its start nor the try it answers: the late
// answer of a read would pass for a read of as many other registers. That
// read waits until the line has been quiet for the failed read's answer
// time, and, its own answer lost, fails instead of showing the registers
// of the read before. The same read repeated at once takes the late answer
// as its own, without waiting: it asks what the late answer tells.
TEST_F(LateWriteAnswerTest, LateAnswerOfAReadPassesForNoOtherReadAndARepeatDoesNotWait) {
  constexpr int32_t kAnswerMs = static_cast<int32_t>(sim::kLoadedMachineAnswerMs);
  using Fault = sim::IoModuleLine::Fault;
  WithMeter([](sim::IoModuleLine& m) {
    for (uint16_t r = 20; r <= 25; ++r) m.SetHolding(r, static_cast<uint16_t>(0x100 * r));
    m.FaultOnceRead(20, 1, Fault::kLate, 3 * kAnswerMs / 2);
    m.FaultOnceRead(23, 1, Fault::kSilent);
    m.FaultOnceRead(20, 2, Fault::kLate, 3 * kAnswerMs / 2);
  });
  COM_MODBUS master(7, kAnswerMs, &connection_);
  uint16_t words[3] = {};
  EXPECT_FALSE(master.read_holding_registers(20, 3, words));
  EXPECT_EQ(master.error_code, modbuserr::kNoAnswer);
  COM_MODBUS other(7, kAnswerMs, &connection_);
  EXPECT_FALSE(other.read_holding_registers(23, 3, words))
      << "registers 23..25 read as " << words[0] << " " << words[1] << " " << words[2];
  EXPECT_EQ(other.error_code, modbuserr::kNoAnswer);

  EXPECT_FALSE(master.read_holding_registers(20, 3, words));
  const uint64_t start = sys::GetTickCount64();
  ASSERT_TRUE(master.read_holding_registers(20, 3, words)) << master.get_error_text();
  EXPECT_LT(sys::GetTickCount64() - start, static_cast<uint64_t>(kAnswerMs));
  EXPECT_EQ(words[0], 0x1400);
  EXPECT_EQ(words[2], 0x1600);
  ASSERT_TRUE(other.read_holding_registers(23, 3, words)) << other.get_error_text();
  EXPECT_EQ(words[0], 0x1700);
  EXPECT_EQ(words[2], 0x1900);
}

// A master that allows late answers (for a device busy with its memory)
// tells the answers apart by what they show of their request. The module
// is busy with a write for longer than the time-out and answers it late,
// then the next write it heard meanwhile: that write drops the late echo of
// the other register and takes its own. A write lost on the line is
// settled by the next request's own answer (the module answers in order):
// the same write sent again then goes at once, with no wait for a late
// answer that will never come.
TEST_F(LateWriteAnswerTest, AMasterAllowingLateAnswersDropsTheLateOneAndSettlesALostOne) {
  constexpr int32_t kAnswerMs = static_cast<int32_t>(sim::kLoadedMachineAnswerMs) / 4;
  COM_MODBUS master(7, kAnswerMs, &connection_);
  master.late_answer_ms = 4 * kAnswerMs;

  // Late by three answer times: more than the quiet a master that allows
  // no late answers gives the line after an unanswered try.
  WithMeter([](sim::IoModuleLine& m) { m.FaultOnce(20, 1, sim::IoModuleLine::Fault::kLate, 3 * kAnswerMs); });
  EXPECT_FALSE(master.write_single_register(20, 0x1111));
  EXPECT_EQ(master.error_code, modbuserr::kNoAnswer);
  EXPECT_TRUE(master.write_single_register(21, 0x2222)) << master.get_error_text();
  EXPECT_EQ(WithMeter([](sim::IoModuleLine& m) { return m.Holding(20); }), 0x1111);
  EXPECT_EQ(WithMeter([](sim::IoModuleLine& m) { return m.Holding(21); }), 0x2222);

  WithMeter([](sim::IoModuleLine& m) { m.lose_every = 1; });
  EXPECT_FALSE(master.write_single_register(22, 0x3333));
  EXPECT_EQ(master.error_code, modbuserr::kNoAnswer);
  WithMeter([](sim::IoModuleLine& m) { m.lose_every = 0; });
  // Neither write waits: the echo of the lost one could not pass for the
  // first, and the first's own answer settles the lost one.
  const uint64_t start = sys::GetTickCount64();
  EXPECT_TRUE(master.write_single_register(23, 0x4444)) << master.get_error_text();
  EXPECT_TRUE(master.write_single_register(22, 0x3333)) << master.get_error_text();
  EXPECT_LT(sys::GetTickCount64() - start, static_cast<uint64_t>(kAnswerMs));
  EXPECT_EQ(WithMeter([](sim::IoModuleLine& m) { return m.Holding(22); }), 0x3333);
}

// A master that allows late answers adapts its wait to a device on a line
// that loses requests: the first lost write costs the whole time-out; once
// the module has answered a few writes at once after it, the next lost
// write is given up well before (at a third of the time-out, the least);
// the late answer of a write (after that shorter wait) is still taken for
// what it is, and the next write gets its own; and that late answer widens
// the wait again to the whole time-out.
TEST_F(LateWriteAnswerTest, AMasterAllowingLateAnswersAdaptsItsWaitToTheDevice) {
  constexpr int32_t kAnswerMs = static_cast<int32_t>(sim::kLoadedMachineAnswerMs);
  COM_MODBUS master(7, kAnswerMs, &connection_);
  master.late_answer_ms = kAnswerMs;
  const auto lost_write_ms = [&](uint16_t value) {
    WithMeter([](sim::IoModuleLine& m) { m.lose_every = 1; });
    const uint64_t start = sys::GetTickCount64();
    EXPECT_FALSE(master.write_single_register(24, value));
    const uint64_t spent = sys::GetTickCount64() - start;
    EXPECT_EQ(master.error_code, modbuserr::kNoAnswer);
    WithMeter([](sim::IoModuleLine& m) { m.lose_every = 0; });
    return spent;
  };
  for (uint16_t i = 0; i < 10; ++i)
    ASSERT_TRUE(master.write_single_register(static_cast<uint16_t>(20 + i % 3), i)) << master.get_error_text();
  EXPECT_GE(lost_write_ms(0x0101), static_cast<uint64_t>(kAnswerMs));
  for (uint16_t i = 0; i < 10; ++i)
    ASSERT_TRUE(master.write_single_register(static_cast<uint16_t>(20 + i % 3), i)) << master.get_error_text();
  const uint64_t adapted = lost_write_ms(0x1111);
  EXPECT_GE(adapted, static_cast<uint64_t>(kAnswerMs / 3));
  EXPECT_LT(adapted, static_cast<uint64_t>(kAnswerMs));

  // The next answer settles the lost write. One answered after the shorter
  // wait: the next write drops it and takes its own.
  ASSERT_TRUE(master.write_single_register(20, 0x5555)) << master.get_error_text();
  WithMeter([](sim::IoModuleLine& m) { m.FaultOnce(21, 1, sim::IoModuleLine::Fault::kLate, kAnswerMs); });
  EXPECT_FALSE(master.write_single_register(21, 0x2222));
  EXPECT_TRUE(master.write_single_register(22, 0x3333)) << master.get_error_text();
  EXPECT_EQ(WithMeter([](sim::IoModuleLine& m) { return m.Holding(21); }), 0x2222);
  EXPECT_EQ(WithMeter([](sim::IoModuleLine& m) { return m.Holding(22); }), 0x3333);
  EXPECT_GE(lost_write_ms(0x4444), static_cast<uint64_t>(kAnswerMs));
}

}  // namespace
