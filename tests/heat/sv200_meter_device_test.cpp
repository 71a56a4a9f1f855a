// СВ-200 and ВТ-200: the Modbus frames (their CRCs checked against
// python3-crcmod), the exchange against Debian pymodbus's serial server on a
// socat pseudo-terminal pair, the value texts and tables, and the record
// selections against the meter simulator with its busy answers and faults.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "heat/sv200_meter.h"
#include "platform/serial_device.h"
#include "platform/ticks.h"
#include "registry_meter_line.h"
#include "sim/sv200_meter_sim.h"
#include "support/event_pump.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/temp_dir.h"

namespace {

using Sv200Line = heattest::RegistryMeterLine<device_SV200, sim::Sv200Meter>;
using Vt200Line = heattest::RegistryMeterLine<device_VT200, sim::Sv200Meter>;

std::string Sv200SourceDir() {
  const char* dir = std::getenv("ORMIX_SOURCE_DIR");
  return dir != nullptr ? dir : ".";
}

bool Sv200WaitForPath(const std::string& path) {
  struct stat info {};
  return testsupport::WaitUntil([&] { return ::stat(path.c_str(), &info) == 0; });
}

// The CRC of the bytes as python3-crcmod's predefined "modbus" computes it.
int CrcmodModbus(const std::vector<uint8_t>& bytes, const std::string& out_file) {
  std::string hex;
  for (uint8_t b : bytes) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  const std::string program = "import crcmod.predefined as p; print(p.mkCrcFun('modbus')(bytes.fromhex('" + hex + "')))";
  if (!testsupport::RunProgram({"/usr/bin/python3", "-c", program}, out_file)) return -1;
  return std::atoi(testsupport::ReadFileBytes(out_file).c_str());
}

TEST(Sv200Meter, FramesMatchCrcmod) {
  testsupport::TempDir dir;
  const std::vector<uint8_t> link = heat::Sv200Frame(1, 4, std::vector<uint8_t>{0, 4, 0, 4});
  EXPECT_EQ(link, (std::vector<uint8_t>{0x01, 0x04, 0x00, 0x04, 0x00, 0x04, 0xB0, 0x08}));
  const std::vector<uint8_t> select = heat::Sv200Frame(1, 6, std::vector<uint8_t>{0x11, 0x00, 0x00, 0x05});
  EXPECT_EQ(select, (std::vector<uint8_t>{0x01, 0x06, 0x11, 0x00, 0x00, 0x05, 0x4C, 0xF5}));
  int n = 0;
  for (const auto* frame : {&link, &select}) {
    const int crc = CrcmodModbus(std::vector<uint8_t>(frame->begin(), frame->end() - 2),
                                 dir.File("crc" + std::to_string(++n) + ".out"));
    EXPECT_EQ(crc, (*frame)[frame->size() - 2] | (*frame)[frame->size() - 1] << 8);
  }
}

// socat's pty pair; pymodbus serves one end as the flow meter, COM<n> is
// the other.
class Sv200PymodbusSlave {
 public:
  explicit Sv200PymodbusSlave(int com) : com_(com) {
    ours_ = dir_.File("ours");
    const std::string theirs = dir_.File("theirs");
    dump_ = dir_.File("sel.json");
    socat_ = testsupport::SpawnProgram(
        {"/usr/bin/socat", "pty,raw,echo=0,link=" + ours_, "pty,raw,echo=0,link=" + theirs}, dir_.File("socat.out"));
    if (!Sv200WaitForPath(ours_) || !Sv200WaitForPath(theirs)) return;
    server_ = testsupport::SpawnProgram({"/usr/bin/python3", Sv200SourceDir() + "/tests/sim/sv200_pymodbus_server.py",
                                         "--port", theirs, "--dump", dump_},
                                        dir_.File("server.out"));
    ready_ = Sv200WaitForPath(dump_);
    saved_map_ = sys::GetComPortMap();
    auto map = saved_map_;
    map[com_] = ours_;
    sys::SetComPortMap(map);
  }
  ~Sv200PymodbusSlave() {
    sys::SetComPortMap(saved_map_);
    if (server_ > 0) testsupport::StopProgram(server_);
    if (socat_ > 0) testsupport::StopProgram(socat_);
  }
  bool ready() const { return ready_; }
  std::string Output() const { return testsupport::ReadFileBytes(dir_.File("server.out")); }
  std::string Selection() const { return testsupport::ReadFileBytes(dump_); }

 private:
  int com_;
  testsupport::TempDir dir_;
  std::string ours_, dump_;
  pid_t socat_ = -1, server_ = -1;
  bool ready_ = false;
  std::map<int, std::string> saved_map_;
};

TEST(Sv200Meter, LinkTestAndRecordSelectionAgainstPymodbus) {
  Sv200PymodbusSlave slave(84);
  ASSERT_TRUE(slave.ready()) << slave.Output();
  device_SV200 meter;
  testsupport::TempDir dir;
  meter.set_name("sv");
  meter.set_dir(dir.path());
  meter.set_conn("com84");
  meter.set_addr("1");
  std::string error;
  std::unique_ptr<device_transceiver> t(meter.create_transceiver(&error));
  ASSERT_TRUE(t) << error;
  // The server opens its end a moment after it starts.
  int32_t status = kStatusNoAnswer;
  std::string text;
  testsupport::WaitUntil([&] {
    if ((status = meter.test_link(t.get(), &text)) == kStatusAnswered) return true;
    sys::Sleep(50);
    return false;
  });
  ASSERT_EQ(status, kStatusAnswered) << text << slave.Output();
  uint16_t registers[17] = {};
  ASSERT_EQ(meter.read_archive_record(t.get(), 5, registers, nullptr), 0) << meter.error_text;
  EXPECT_EQ(slave.Selection(), "{\"sel\": [5, 0]}");
  // Registers 0x1100.. of the server hold their low address byte.
  EXPECT_EQ(registers[0], 0x00);
  EXPECT_EQ(registers[16], 0x10);
  // A read beyond the server's registers is its exception: a failure
  // without a text of its own.
  meter.error_text.clear();
  uint16_t beyond[4] = {};
  EXPECT_EQ(meter.read_input_registers(t.get(), 0x2000, 4, beyond), -1);
  EXPECT_EQ(meter.error_text, "");
}

TEST(Sv200Meter, ValueTexts) {
  EXPECT_EQ(heat::Sv200TypeText(0xB2), "двухканальный, ДУ=20-200мм c часовым, суточным и месячным архивом, "
                                       "c поддержкой токового или частотного выхода");
  EXPECT_EQ(heat::Sv200TypeText(0x40), " c часовым архивом");
  EXPECT_EQ(heat::Sv200ErrorText(0), "все ок");
  EXPECT_EQ(heat::Sv200ErrorText(6), "сбой EEPROM, нет сигнала ПЭП-1");
  EXPECT_EQ(heat::Sv200HoursText(100, 0x0A0B), "100:10:11");
  EXPECT_EQ(heat::Sv200DateTimeText(0x0703, 0x180C, 0x1E05), "07/03/2024 12:30:05");
  EXPECT_EQ(heat::Sv200FloatText(0x0000, 0x4020), "2.5");
  EXPECT_EQ(heat::Sv200ExceptionText(6), "ILLEGAL FUNCTION");
  EXPECT_EQ(heat::Sv200ExceptionText(4), "SLAVE DEVICE FAILURE");
}

TEST(Vt200Meter, ValueTextsAndTables) {
  ASSERT_EQ(heat::Vt200CurrentParams().size(), 43u);
  ASSERT_EQ(heat::Vt200ArchiveParams().size(), 31u);
  EXPECT_EQ(heat::Vt200TypeText(0x34), "Измерение тепла по четырем контурам");
  EXPECT_EQ(heat::Vt200TypeText(0x36), "Неизвестный прибор (36)");
  EXPECT_EQ(heat::Vt200ErrorText(0x0081, 0x0004),
            "расход теплоносителя меньше нижнего значения, разряд батареи, датчик давления Р3 неисправен");
  EXPECT_EQ(heat::Vt200ErrorText(0xFF00, 0xFF00), "все ок");
  EXPECT_EQ(heat::Vt200HoursText(0x0005, 0x0F1E), "5.5");
  EXPECT_EQ(heat::Vt200FloatText(0x4120, 0x0000), "10");
  EXPECT_EQ(heat::FormatFloatTrimmed(2.5), "2.5");
  EXPECT_EQ(heat::FormatFloatTrimmed(1234.0), "1234");
  EXPECT_EQ(heat::FormatFloatTrimmed(-0.001), "0");
  // Exact halves of the last decimal round away from zero.
  for (const auto& [value, text] : {std::pair{0.125, "0.13"}, {-0.125, "-0.13"}, {2.675, "2.68"}, {0.005, "0.01"}})
    EXPECT_EQ(heat::FormatFloatTrimmed(value), text) << value;
  EXPECT_EQ(heat::Vt200DateText(0x0703, 0x0018), "07.03.2024");
  EXPECT_EQ(heat::Vt200DateText(0x0713, 0x0018), "");  // month 19
  EXPECT_EQ(heat::Vt200DateTimeText(0x0703, 0x180C, 0x1E05), "07.03.2024 12:30:05");
  const auto bytes = heat::Vt200DateBytes(QDate(2024, 3, 7));
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), (std::vector<uint8_t>{0x07, 0x03, 0x18, 0x00}));
}

TEST(Vt200Meter, DateSelectionSendsItsBytesAndReadsTheRecord) {
  Vt200Line line(85, "1", true);
  ASSERT_TRUE(line.ok()) << line.error;
  {
    auto lock = line.sim.Lock();
    std::vector<uint16_t> record(62, 0);
    record[0] = 0x0703;
    record[1] = 0x0018;
    record[2] = 0x4120;  // 10 Gcal
    line.sim.records[0x070318] = record;
    line.sim.busy_selections = 3;
  }
  uint16_t block[62] = {};
  ASSERT_EQ(line.device->read_archive_date(line.transceiver.get(), QDate(2024, 3, 7), block, nullptr), 0)
      << line.device->error_text;
  EXPECT_EQ(block[2], 0x4120);
  auto lock = line.sim.Lock();
  EXPECT_EQ(line.sim.selections, 1);
  // Three busy answers, then the selection and the read.
  ASSERT_EQ(line.sim.heard.size(), 5u);
  const std::vector<uint8_t>& selection = line.sim.heard[3];
  EXPECT_EQ(std::vector<uint8_t>(selection.begin(), selection.begin() + 11),
            (std::vector<uint8_t>{0x01, 0x10, 0x11, 0x00, 0x00, 0x02, 0x04, 0x07, 0x03, 0x18, 0x00}));
}

// A record number the selection register cannot hold is refused before
// anything goes to the meter (never its low 16 bits, another record).
TEST(Sv200Meter, RecordNumberBeyondTheRegisterIsRefused) {
  Sv200Line line(78, "1");
  ASSERT_TRUE(line.ok()) << line.error;
  const struct {
    int index;
    const char* text;
  } refused[] = {{65536, "Запись №65536: Значение «65536» не принято: введите число от 0 до 65535"},
                 {70000, "Запись №70000: Значение «70000» не принято: введите число от 0 до 65535"},
                 {-1, "Запись №-1: Значение «-1» не принято: введите число от 0 до 65535"}};
  for (const auto& r : refused) {
    uint16_t block[17] = {};
    EXPECT_EQ(line.device->read_archive_record(line.transceiver.get(), r.index, block, nullptr), -1) << r.index;
    EXPECT_EQ(line.device->error_text, r.text);
  }
  {
    auto lock = line.sim.Lock();
    EXPECT_EQ(line.sim.requests, 0);
  }
  uint16_t block[17] = {};
  EXPECT_EQ(line.device->read_archive_record(line.transceiver.get(), 65535, block, nullptr), 0)
      << line.device->error_text;
}

// A date whose year the selection's year byte cannot hold is refused
// before anything goes to the meter; the first and last years it holds go
// out as 0 and 255.
TEST(Vt200Meter, DateOutsideTheYearByteIsRefused) {
  Vt200Line line(77, "1", true);
  ASSERT_TRUE(line.ok()) << line.error;
  const struct {
    QDate date;
    const char* text;
  } refused[] = {{QDate(1999, 12, 31), "Год: Значение «1999» не принято: введите число от 2000 до 2255"},
                 {QDate(2256, 1, 1), "Год: Значение «2256» не принято: введите число от 2000 до 2255"}};
  for (const auto& r : refused) {
    uint16_t block[62] = {};
    EXPECT_EQ(line.device->read_archive_date(line.transceiver.get(), r.date, block, nullptr), -1);
    EXPECT_EQ(line.device->error_text, r.text);
  }
  {
    auto lock = line.sim.Lock();
    EXPECT_EQ(line.sim.requests, 0);
  }
  EXPECT_EQ(heat::Vt200DateBytes(QDate(2000, 1, 1))[2], 0);
  EXPECT_EQ(heat::Vt200DateBytes(QDate(2255, 12, 31))[2], 255);
}

TEST(Sv200Meter, BusyLoopIsBoundedAndEndsWhenAsked) {
  Sv200Line line(86, "1");
  ASSERT_TRUE(line.ok()) << line.error;
  {
    auto lock = line.sim.Lock();
    line.sim.busy_selections = -1;
  }
  uint16_t block[17] = {};
  EXPECT_EQ(line.device->read_archive_record(line.transceiver.get(), 5, block, nullptr), -1);
  EXPECT_EQ(line.device->error_text, "Прибор занят");
  {
    auto lock = line.sim.Lock();
    EXPECT_EQ(line.sim.requests, heat::kSv200BusyRepeats);
  }
  std::atomic<bool> stop{false};
  std::thread asker([&] {
    sys::Sleep(100);
    stop = true;
  });
  const uint64_t start = sys::GetTickCount64();
  EXPECT_EQ(line.device->read_archive_record(line.transceiver.get(), 5, block, &stop), -1);
  asker.join();
  EXPECT_LT(sys::GetTickCount64() - start, 20000u);
}

TEST(Sv200Meter, AnswerFaultsGiveTheirTexts) {
  using Fault = sim::Sv200Meter::Fault;
  struct Case {
    Fault fault;
    const char* text;  // null: the transceiver's own text
  };
  const Case cases[] = {{Fault::kWrongChecksum, "Неправильная контрольная сумма"},
                        {Fault::kWrongAddress, "Неправильный ответ от прибора"},
                        {Fault::kGarbled, nullptr},  // an answer that never completes
                        {Fault::kShort, nullptr},
                        {Fault::kSilent, nullptr}};
  Sv200Line line(87, "1");
  ASSERT_TRUE(line.ok()) << line.error;
  line.device->answer_ms = 400;
  for (const Case& c : cases) {
    {
      auto lock = line.sim.Lock();
      line.sim.fault = c.fault;
      line.sim.fault_count = 1;
    }
    uint16_t regs[20] = {};
    EXPECT_EQ(line.device->read_input_registers(line.transceiver.get(), 0, 20, regs), -1);
    if (c.text) {
      EXPECT_EQ(line.device->error_text, c.text);
    } else {
      EXPECT_FALSE(line.device->error_text.empty());
    }
    // A failed record selection keeps the exchange's own text.
    {
      auto lock = line.sim.Lock();
      line.sim.fault_count = 1;
    }
    EXPECT_EQ(line.device->read_archive_record(line.transceiver.get(), 2, regs, nullptr), -1);
    EXPECT_FALSE(line.device->error_text.empty());
    ASSERT_EQ(line.device->read_input_registers(line.transceiver.get(), 0, 20, regs), 0) << line.device->error_text;
    EXPECT_EQ(regs[2], 4321);
  }
  device_SV200 meter;
  meter.set_addr("248");
  EXPECT_EQ(meter.get_addr().error, "Адрес должен быть десятичным числом от 1 до 247\r\n");
  meter.set_addr("0");
  EXPECT_FALSE(meter.get_addr().valid);
}

// An exception answer is checked as a data answer is: a garbled one (its
// CRC wrong, its code 0, cut short, from another address) is no answer
// at all, and never a success over an empty register block (the answer
// 01 84 00 with a wrong CRC read as all registers 0).
TEST(Sv200Meter, GarbledExceptionAnswerIsNoReading) {
  using Fault = sim::Sv200Meter::Fault;
  struct Case {
    int code;
    Fault fault;
    const char* text;  // null: the transceiver's own text (the answer never completed)
  };
  const Case cases[] = {{0, Fault::kWrongChecksum, "Неправильная контрольная сумма"},
                        {0, Fault::kNone, "Неправильный ответ от прибора"},
                        {2, Fault::kWrongChecksum, "Неправильная контрольная сумма"},
                        {2, Fault::kWrongAddress, "Неправильный ответ от прибора"},
                        {2, Fault::kShort, nullptr}};
  Sv200Line line(98, "1");
  ASSERT_TRUE(line.ok()) << line.error;
  line.device->answer_ms = 400;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(static_cast<int>(c.fault)));
    {
      auto lock = line.sim.Lock();
      line.sim.exception_answer = c.code;
      line.sim.fault = c.fault;
      line.sim.fault_count = -1;
    }
    uint16_t regs[20];
    std::fill(std::begin(regs), std::end(regs), 0xBEEF);
    line.device->error_text.clear();
    EXPECT_EQ(line.device->read_input_registers(line.transceiver.get(), 0, 20, regs), -1);
    if (c.text) EXPECT_EQ(line.device->error_text, c.text);
    EXPECT_EQ(regs[0], 0xBEEF) << "nothing of the answer is taken as registers";
    std::string text;
    EXPECT_EQ(line.device->test_link(line.transceiver.get(), &text), kStatusNoAnswer) << "the meter does not answer";
    EXPECT_FALSE(text.empty());
  }
  {
    auto lock = line.sim.Lock();
    line.sim.exception_answer = -1;
    line.sim.fault = Fault::kNone;
  }
  uint16_t regs[20] = {};
  ASSERT_EQ(line.device->read_input_registers(line.transceiver.get(), 0, 20, regs), 0) << line.device->error_text;
  EXPECT_EQ(regs[2], 4321);
}

// A record selection answered with the echo of another write (the next
// register, another value or count, the late answer of the selection
// before) selected nothing this read may rely on: the record is not read.
TEST(Sv200Meter, SelectionAnsweredForAnotherWriteReadsNoRecord) {
  struct Row {
    bool vt200;
    sim::EchoFault echo;
  };
  // The ВТ-200 selects by one function-16 write to the same two registers
  // every time: its answers differ in nothing but start and count.
  const Row rows[] = {{false, sim::EchoFault::kOtherRegister}, {false, sim::EchoFault::kOtherValue},
                      {false, sim::EchoFault::kOfWriteBefore}, {true, sim::EchoFault::kOtherRegister},
                      {true, sim::EchoFault::kOtherValue}};
  int com = 88;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.vt200) + " " + std::to_string(static_cast<int>(row.echo)));
    Vt200Line line(com++, "1", row.vt200);
    ASSERT_TRUE(line.ok()) << line.error;
    {
      auto lock = line.sim.Lock();
      line.sim.records[1] = std::vector<uint16_t>(17, 1);
      line.sim.records[2] = std::vector<uint16_t>(17, 2);
      line.sim.records[0x070318] = std::vector<uint16_t>(62, 7);
      line.sim.records[0x080318] = std::vector<uint16_t>(62, 8);
    }
    const auto select = [&](int n, uint16_t* out) {
      return row.vt200 ? line.device->read_archive_date(line.transceiver.get(), QDate(2024, 3, 6 + n), out, nullptr)
                       : line.device->read_archive_record(line.transceiver.get(), n, out, nullptr);
    };
    uint16_t block[62] = {};
    ASSERT_EQ(select(2, block), 0) << line.device->error_text;
    ASSERT_EQ(block[0], row.vt200 ? 8 : 2);
    ASSERT_EQ(select(1, block), 0) << line.device->error_text;
    {
      auto lock = line.sim.Lock();
      line.sim.echo_fault = row.echo;
    }
    EXPECT_EQ(select(2, block), -1) << "a selection not confirmed";
    EXPECT_EQ(line.device->error_text, "Ответ не соответствует запросу");
  }
}

}  // namespace
