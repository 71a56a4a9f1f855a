// The register and slave scans over Modbus TCP on loopback against the
// libmodbus slave: what is listed, the full and hexadecimal forms, and a
// stop that ends a scan of a silent slave within one time-out.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "link/raw_serial_connection.h"
#include "link/remote_com.h"
#include "modbus/modbus_tcp_frames.h"
#include "modbus/register_search.h"
#include "sim/controller_sim.h"
#include "sim/modbus_tcp_slave_sim.h"
#include "support/event_pump.h"

namespace {

using Report = modbus::TFindModbusRegThread::Report;

struct SearchLog {
  std::mutex mutex;
  std::vector<std::string> memo;
  std::vector<std::string> slaves;
  std::string result;
  std::atomic<int> steps{0};

  modbus::TFindModbusRegThread::Sink Sink() {
    return [this](Report report, const std::string& text, int32_t) {
      std::lock_guard<std::mutex> lock(mutex);
      if (report == Report::kMemoLine) memo.push_back(text);
      if (report == Report::kSlaveLine) slaves.push_back(text);
      if (report == Report::kResultText) result = text;
      if (report == Report::kProgress) ++steps;
    };
  }
};

modbus::SearchSettings TcpSearch(TZVDConnection* connection, int32_t first, int32_t last, uint8_t function) {
  modbus::SearchSettings s;
  s.tcp = true;
  s.connection = connection;
  s.first = first;
  s.last = last;
  s.function = function;
  // Each address answers (a value or a refusal) on the wall clock: the
  // wait rides out a loaded machine.
  s.timeout = static_cast<int32_t>(sim::kLoadedMachineAnswerMs);
  return s;
}

TEST(TcpRegisterSearch, ListsTheRegistersThatAnswer) {
  sim::ModbusTcpSlaveSim slave;
  ASSERT_TRUE(slave.ok());
  TRawRS232Connection connection(kPortRawTcp, "127.0.0.1", slave.port());
  // Input registers 0..99 answer: 90..105 finds ten.
  SearchLog log;
  modbus::TFindModbusRegThread worker(TcpSearch(&connection, 90, 105, 4), log.Sink());
  worker.Start();
  worker.Wait();
  EXPECT_EQ(log.memo.size(), 10u);
  EXPECT_EQ(log.memo.front(), "90:    2090");
  EXPECT_EQ(log.result, "Найдено регистров: 10");
  EXPECT_EQ(worker.Found().size(), 10u);
  EXPECT_EQ(log.steps.load(), 16);
  EXPECT_EQ(slave.Requests().size(), 16u);

  // Hexadecimal, with the addresses that gave no value.
  modbus::SearchSettings s = TcpSearch(&connection, 198, 200, 3);
  s.hex = true;
  s.full = true;
  SearchLog hex;
  modbus::TFindModbusRegThread second(s, hex.Sink());
  second.Execute();
  EXPECT_EQ(hex.memo, (std::vector<std::string>{"00C6:     4AE", "00C7:     4AF", "00C8:Ошибка: Illegal Data Address"}));

  // Coils: one bit per request.
  SearchLog bits;
  modbus::TFindModbusRegThread third(TcpSearch(&connection, 4, 5, 1), bits.Sink());
  third.Execute();
  EXPECT_EQ(bits.memo, (std::vector<std::string>{"4:       1", "5:       0"}));
}

// An answer that came after its request's time-out still waits in the port
// when the search starts: it is put aside, not taken for the first register.
TEST(TcpRegisterSearch, ALateAnswerIsNotTakenForTheNextRegister) {
  sim::ModbusTcpSlaveSim slave;
  ASSERT_TRUE(slave.ok());
  TRawRS232Connection connection(kPortRawTcp, "127.0.0.1", slave.port());
  ASSERT_TRUE(connection.AdapterOpen(0, 0, 0, 0, 0));
  uint8_t request[12];
  BuildModbusTcpRequest(request, 4, 50, 1);
  request[6] = 1;
  ASSERT_TRUE(connection.AdapterWrite(request, 12));
  int32_t waiting = 0;
  testsupport::WaitUntil([&] {
    if (!connection.AdapterGetInQueue(&waiting) || waiting >= 11) return true;
    connection.AdapterWaitInput(100);
    return false;
  });
  ASSERT_EQ(waiting, 11);
  SearchLog log;
  modbus::TFindModbusRegThread worker(TcpSearch(&connection, 90, 91, 4), log.Sink());
  worker.Execute();
  EXPECT_EQ(log.memo, (std::vector<std::string>{"90:    2090", "91:    2091"}));
}

TEST(TcpRegisterSearch, StopEndsWithinOneTimeOut) {
  sim::ModbusTcpSlaveSim slave;
  ASSERT_TRUE(slave.ok());
  slave.SetFault(sim::ModbusTcpSlaveSim::Fault::kSilent);
  TRawRS232Connection connection(kPortRawTcp, "127.0.0.1", slave.port());
  SearchLog log;
  // 1000 silent addresses would take 300 s.
  modbus::SearchSettings s = TcpSearch(&connection, 0, 999, 3);
  s.timeout = 300;
  modbus::TFindModbusRegThread worker(s, log.Sink());
  worker.Start();
  while (slave.Requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto asked = std::chrono::steady_clock::now();
  worker.Terminate();
  worker.Wait();
  const auto waited = std::chrono::steady_clock::now() - asked;
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 5000);
  EXPECT_TRUE(worker.Finished());
  EXPECT_LE(slave.Requests().size(), 2u);
}

TEST(TcpSlaveSearch, EverySlaveOfTheServerAnswers) {
  sim::ModbusTcpSlaveSim slave;
  ASSERT_TRUE(slave.ok());
  TRawRS232Connection connection(kPortRawTcp, "127.0.0.1", slave.port());
  modbus::SearchSettings s = TcpSearch(&connection, 7, 7, 3);
  s.slave_mode = true;
  s.register_address = 5;
  SearchLog log;
  modbus::TFindModbusRegThread worker(s, log.Sink());
  worker.Execute();
  EXPECT_EQ(log.slaves, (std::vector<std::string>{"Найден Slave 7"}));
  ASSERT_EQ(slave.Requests().size(), 1u);
  EXPECT_EQ(slave.Requests()[0].unit, 7);
  // A register outside the map: the slave is there and refuses the read.
  s.register_address = 500;
  SearchLog refused;
  modbus::TFindModbusRegThread again(s, refused.Sink());
  again.Execute();
  EXPECT_EQ(refused.slaves, (std::vector<std::string>{"Найден Slave 7: Illegal Data Address"}));
}

}  // namespace
